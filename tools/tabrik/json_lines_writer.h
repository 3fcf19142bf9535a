// Records as JSON Lines: the names as one array of strings, then each record as an object whose
// keys are its field numbers. Each text is decoded from its character set and escaped on the
// way into the output block, a run of plain ASCII at a time.
#pragma once
#include <string>
#include <vector>

#include "block_output.h"
#include "tabrik/host.h"

namespace tabrik::tool {

class Encoding;

class JsonLinesWriter {
 public:
  JsonLinesWriter(BlockOutput& out, const Encoding& encoding) : out_(out), encoding_(encoding) {}

  void names(const std::vector<std::string>& names);
  void record(const RecordView& record);

 private:
  void string(std::string& text, const char* bytes, std::size_t size);

  BlockOutput& out_;
  const Encoding& encoding_;
};

}  // namespace tabrik::tool
