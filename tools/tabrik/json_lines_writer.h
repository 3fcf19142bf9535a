// Records as JSON Lines: the names line, an object of the names (an array of strings) and the
// width of the records (a number: the columns of the field map, so that export can give every
// record its width back), then each record as an object whose keys are its field numbers. Each text is decoded from its character set and escaped on the
// way into the output block, sixteen bytes at a time, in room sized for the worst case.
#pragma once
#include <string>
#include <vector>

#include "block_output.h"
#include "tabrik/host.h"

namespace tabrik::tool {

class Encoding;

// How the names line begins; a record's keys are field numbers, so no record begins so.
constexpr char NAMES_OPENING[] = "{\"names\":[";

// On cache lines of its own, as BlockOutput.
class alignas(64) JsonLinesWriter {
 public:
  JsonLinesWriter(BlockOutput& out, const Encoding& encoding);

  // The names line: the names, then the width of the records, which may be more.
  void names(const std::vector<std::string>& names, std::size_t width);
  // A record as an import delivers it, with FIELD_PADDING bytes readable after each field.
  void record(const RecordView& record);

 private:
  // Writes the opening of field number at at, and gives where it ends.
  static char* opening(char* at, int number);

  // The openings of the first fields, made once.
  static constexpr std::size_t OPENINGS = 256;
  struct Opening {
    char text[16];
    std::size_t size;
  };

  BlockOutput& out_;
  const Encoding& encoding_;
  Opening openings_[OPENINGS] = {};
};

}  // namespace tabrik::tool
