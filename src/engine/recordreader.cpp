// Delimited text engine: the record reader's moves.
//
// Sequential reading goes by the field scanner's records. The other modes go by lines: they pass
// over lines with skipLine, which knows nothing of quotation marks, after a rewind unless they
// move forward. The header row is passed over as the record that it is, in every mode.
#include "recordreader.h"

namespace {

void skipHeaderIfAny(DelimitedFile* file) {
  if (file->hasHeaderRow) skipHeader(file);
}

// A negative count never reaches 0, so the skipping runs to the end of the data.
void skipLines(TextStream* stream, int32_t count) {
  // Stops early when the data runs out, without telling the caller, whose readRecord then starts
  // from wherever the stream was left.
  while (count != 0) {
    if (skipLine(stream) != STATUS_OK) return;
    --count;
  }
}

}  // namespace

bool placeForMove(DelimitedFile* file, RecordMove move, int32_t target, int32_t* recordNumber) {
  TextStream* stream = &file->stream;
  switch (move) {
    case RecordMove::First:
      rewindStream(stream);
      skipHeaderIfAny(file);
      *recordNumber = 1;
      return true;
    case RecordMove::Previous: {
      const int32_t previous = stream->recordNumber - 1;
      rewindStream(stream);
      skipHeaderIfAny(file);
      if (previous - 1 < 0) return false;
      skipLines(stream, previous - 1);
      *recordNumber = previous;
      return true;
    }
    case RecordMove::Last: {
      const int32_t last = int32_t(file->fieldStats.recordCount) - 1;
      rewindStream(stream);
      skipHeaderIfAny(file);
      const int32_t lines = file->hasHeaderRow ? last - 1 : last;
      if (lines < 0) return false;
      skipLines(stream, lines);
      *recordNumber = file->hasHeaderRow ? last : last + 1;
      return true;
    }
    case RecordMove::GoTo: {
      const int32_t next = stream->recordNumber + 1;
      int32_t lines = 0;
      if (next < target) {
        lines = target - next;
      } else if (next > target) {
        rewindStream(stream);
        skipHeaderIfAny(file);
        lines = target - 1;
      }
      skipLines(stream, lines);
      *recordNumber = target;
      return true;
    }
  }
  return false;
}
