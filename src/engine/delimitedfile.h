// Delimited text engine: what the engine works on, handed to it whole: the stream over one file
// (or a block of memory) with the code page that it reads in, the text of the field being read,
// the format's delimiter, the header and continuous-reading flags and the statistics of the
// records. The interface embeds one in each instance; tests and fuzzing make their own. Calls
// nothing.
#pragma once
#include "../portability/growbuffer.h"
#include "textstream.h"

// The statistics of a file's records, which the field map gathers.
struct FieldStats {
  uint32_t recordCount;
  uint32_t longestField;
  uint32_t longestRecord;
  int16_t maxFields;
  int16_t minFields;
};

struct DelimitedFile {
  TextStream stream;
  GrowBuffer fieldText;
  FieldStats fieldStats;
  uint16_t commaFlag;     // 1: a comma separates fields, else a tab
  uint16_t hasHeaderRow;  // the first line holds names, not a record
  uint16_t continuous;    // reading the next record after the last starts again at the first
};

constexpr uint32_t FIELD_TEXT_CAPACITY = 32000;
