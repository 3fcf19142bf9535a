// Delimited text engine: the field map.
#include "fieldmap.h"

#include <cstring>

#include "fastfields.h"

namespace {

// A function of its own for each format, whichever caller the link puts it in.
template <class Format>
__attribute__((noinline)) void countFields(DelimitedFile* file, FieldReader* fields, Format format) {
  FieldStats* stats = &file->fieldStats;
  for (;;) {
    // Counted wide and held at the largest 16-bit count: a wrapped count would tell the host of
    // fewer fields than the widest record has.
    int32_t counted = 0;
    uint32_t sum = 0;
    uint32_t length;
    Status status;
    // Only the lengths count here, and the pass reads to the end of the data.
    while ((status = fields->template next<false>(format, &length)) == STATUS_OK) {
      sum += length;
      if (length > stats->longestField) stats->longestField = length;
      ++counted;
    }
    if (status != STATUS_END_OF_RECORD) break;
    int16_t fields = int16_t(counted < INT16_MAX ? counted : INT16_MAX);
    if (fields > stats->maxFields) stats->maxFields = fields;
    stats->minFields = stats->minFields == 0 || fields < stats->minFields ? fields : stats->minFields;
    if (sum > stats->longestRecord) stats->longestRecord = sum;
    if (sum != 0) stats->recordCount += 1;
  }
}

}  // namespace

void computeFieldStats(DelimitedFile* file) {
  std::memset(&file->fieldStats, 0, sizeof file->fieldStats);
  TextStream* stream = &file->stream;
  rewindStream(stream);
  FieldReader fields(file);
  inFieldFormat(file, [&](auto format) { countFields(file, &fields, format); });
  fields.commit();
  rewindStream(stream);
}
