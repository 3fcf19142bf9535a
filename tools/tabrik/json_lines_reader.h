// Records from JSON Lines, as export reads them from standard input: each line an array of
// strings (fields 1, 2, ...) or an object whose keys are field numbers, after the names line
// of import, if any; empty lines are passed over. The input is read in blocks, and each record is handed out as views of buffers that the
// next record reuses. A line that is not such a record throws InputError with what is wrong
// and where.
#pragma once
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "tabrik/host.h"

namespace tabrik::tool {

class Encoding;

struct InputError {
  std::string message;
};

class JsonLinesReader {
 public:
  // blockSize: how much is read from in at once (a longer line grows the block).
  JsonLinesReader(std::istream& in, const Encoding& encoding, std::size_t blockSize = 1 << 20);
  ~JsonLinesReader();
  JsonLinesReader(const JsonLinesReader&) = delete;
  JsonLinesReader& operator=(const JsonLinesReader&) = delete;

  // The next record, valid until the next call; false at the end of the input.
  bool next(RecordView& record);
  // Whether the record that next gave last is the names line that import writes first (an
  // object of "names", an array of strings, and "width", the columns of the records), given as
  // fields 1, 2, ...; and the width that it gives, at least the number of names.
  bool namesLine() const { return namesLine_; }
  std::size_t namesWidth() const { return namesWidth_; }
  // How many bytes of the input the records handed out so far took, their line ends with them.
  std::uint64_t consumed() const { return read_ - (end_ - begin_); }

 private:
  struct Parser;
  struct Shortcut;

  bool nextLine(char*& line, std::size_t& size);
  void diagnose(const std::string& line, const std::string& where);
  bool namesOf(const std::string& line);

  std::istream& in_;
  const Encoding& encoding_;
  std::vector<char> block_;
  std::size_t begin_ = 0, end_ = 0, searched_ = 0;
  bool ended_ = false;
  std::uint64_t read_ = 0;  // bytes read from in_
  std::size_t lineNumber_ = 0;
  std::size_t firstLine_ = 1;  // the number of the first line that is not empty
  bool namesLine_ = false;
  std::size_t namesWidth_ = 0;
  std::unique_ptr<Parser> parser_;
  std::unique_ptr<Shortcut> shortcut_;
};

}  // namespace tabrik::tool
