// Figures of the records as the host receives them: a record's width is the number of its last
// non-empty field, and its length the sum of its fields' bytes.
#pragma once
#include <cstddef>
#include <string>

#include "tabrik/host.h"

namespace tabrik::tool {

class Encoding;

struct RecordFigures : RecordReceiver {
  std::size_t records = 0;
  int widest = 0, narrowest = 0;
  std::size_t widestAt = 0, narrowestAt = 0;
  std::size_t longestField = 0, longestFieldAt = 0;
  int longestFieldNumber = 0;
  std::size_t longestRecord = 0, longestRecordAt = 0;

  bool receive(const RecordView& record) override;
};

// What stats prints: the format, the field map and the figures.
std::string describe(const FieldMap& map, const RecordFigures& figures, const Encoding& encoding);

}  // namespace tabrik::tool
