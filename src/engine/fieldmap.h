// Delimited text engine: the field map: statistics of a file's records, the names of its header
// line and the header row that it writes. The host's map records are the interface's; the names
// go to a sink and come from a source of the caller's. Calls the field scanner, the text stream
// and the record writer's quoting.
#pragma once
#include <cstring>

#include "delimitedfile.h"
#include "fieldscanner.h"
#include "recordwriter.h"
#include "textstream.h"

// The names of the first line, each to sink(number, name) while its text (up to a zero) lies in
// the field buffer; gives their count.
template <class Sink>
int16_t readHeaderNames(DelimitedFile* file, Sink& sink) {
  rewindStream(&file->stream);
  int16_t count = 0;
  for (;;) {
    uint32_t length;
    if (readField(file, &length) != STATUS_OK) return count;
    ++count;
    sink(count, reinterpret_cast<const char*>(file->fieldText.data));
  }
}

// The file's statistics, from its start to its end; leaves the stream rewound.
void computeFieldStats(DelimitedFile* file);

// Writes the header row, its names taken from the source until the end of the row:
//   Status next()           the next name (0), the end of the row (502), or anything else,
//                           which ends it with nothing more written
//   int32_t number() const  the name's column, from 1
//   const char* name() const
template <class Source>
Status writeHeaderRow(DelimitedFile* file, Source& source) {
  TextStream* stream = &file->stream;
  const bool comma = file->commaFlag == 1;
  const uint8_t delimiter = comma ? ',' : '\t';
  int32_t columns = 0;  // wider than the field numbers, as in a record
  for (;;) {
    const Status status = source.next();
    if (status == STATUS_END_OF_RECORD && columns > 0) {
      putChar(stream, '\r');
      putChar(stream, '\n');
    }
    if (status != STATUS_OK) return STATUS_OK;
    while (columns + 1 < source.number()) {
      if (columns > 0) putChar(stream, delimiter);
      ++columns;
    }
    if (columns > 0) putChar(stream, delimiter);
    const char* const name = source.name();
    putFieldText(stream, name,
                 comma || needsQuotes(stream->codePage, name, uint32_t(std::strlen(name))) == 1);
    ++columns;
  }
}
