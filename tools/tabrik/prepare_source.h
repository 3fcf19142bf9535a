// The source of prepare read as text: the file, block by block, decoded from its character set
// to UTF-8 and cut into records by its dialect. Part of the tool; calls file_names,
// prepare_charset and sniff_dialect. Each pass over the source opens it anew, so that a file of
// any size streams through in the memory of a few blocks.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "prepare_charset.h"
#include "sniff_dialect.h"

namespace tabrik::tool {

// How the source is read: its set, the bytes of its byte order mark, its dialect, and the bytes
// of text of a sep= line.
struct SourceReading {
  const TextCharset* charset = nullptr;
  std::size_t markBytes = 0;
  Dialect dialect;
  std::size_t sepLineBytes = 0;
};

class SourceText {
 public:
  SourceText(const std::string& path, const SourceReading& reading);
  ~SourceText();
  SourceText(const SourceText&) = delete;
  SourceText& operator=(const SourceText&) = delete;

  // Reads the next block and gives its records to taker; false at the end of the text, when
  // taker stopped, or on a failure (then error() says what it was).
  bool step(RecordTaker& taker);
  // All the records, one block after the other; false on a failure or when taker stopped.
  bool readAll(RecordTaker& taker);

  const std::string& error() const { return error_; }
  const DialectReader& reader() const { return reader_; }
  std::uint64_t bytesRead() const { return bytesRead_; }

 private:
  std::FILE* file_ = nullptr;
  const SourceReading& reading_;
  DialectReader reader_;
  std::string raw_, text_;
  std::size_t markLeft_;
  std::uint64_t bytesRead_ = 0;
  bool ended_ = false;
  std::string error_;
};

// The records of the source that hold text, one at a time, for the comparison with what the
// module reads back.
class SourceRecords : private RecordTaker {
 public:
  SourceRecords(const std::string& path, const SourceReading& reading) : text_(path, reading) {}

  struct Record {
    std::uint64_t line = 0;
    std::vector<std::string> fields;
  };
  // The next record, or null at the end or on a failure (error() not empty).
  const Record* next();
  const std::string& error() const { return text_.error(); }

 private:
  bool take(const ParsedRecord& record) override;

  SourceText text_;
  std::deque<Record> queue_;
  Record current_;
  bool ended_ = false;
};

}  // namespace tabrik::tool
