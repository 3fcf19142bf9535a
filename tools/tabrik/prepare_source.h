// The source of prepare read as text: the file, block by block, decoded from its character set
// to UTF-8 and cut into records by its dialect. Part of the tool; calls file_names,
// prepare_charset, sniff_dialect and the C++ threads. Each pass over the source opens it anew, so that a file of
// any size streams through in the memory of a few blocks.
#pragma once
#include <cstdint>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <string_view>
#include <string>
#include <vector>

#include "prepare_charset.h"
#include "tabrik/host.h"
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
  // UTF-8 is cut as it stands, unchecked: a byte that is not UTF-8 can stand only inside a
  // field, where the field's own conversion finds it. Other sets are decoded first.
  SourceText(const std::string& path, const SourceReading& reading);
  ~SourceText();
  SourceText(const SourceText&) = delete;
  SourceText& operator=(const SourceText&) = delete;

  // Reads the next block and gives its records to taker; false at the end of the text, when
  // taker stopped, or on a failure (then error() says what it was).
  bool step(RecordTaker& taker);

  const std::string& error() const { return error_; }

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

// The records of the source that hold text, one at a time, each field with text already in
// the output's character set, as the module is given it and as it must read it back. They are
// cut and encoded on a thread of their own while the module writes or reads on the calling one:
// packed into a few blocks of about a megabyte that go round between the two threads, so that
// memory stays the same for any file. The module is never called from the cutting thread.
class SourceRecords {
 public:
  SourceRecords(const std::string& path, const SourceReading& reading, const TextCharset& output);
  ~SourceRecords();
  SourceRecords(const SourceRecords&) = delete;
  SourceRecords& operator=(const SourceRecords&) = delete;

  struct Record {
    LineNumber line = 0;
    std::size_t width = 0;  // the fields of the source's record, empty ones too
    RecordView fields;      // those with text, numbered from 1, each followed by a zero byte
  };
  // The next record, valid until the next call; false at the end or on a failure (error() not
  // empty): a byte that is not text, a character that the output cannot hold, a zero byte, a
  // record of more fields than the module takes. With UTF-8 in and out, the fields are handed
  // over unchecked (checkUtf8 checks them).
  bool next(Record& record);
  // Once next() gave false.
  const std::string& error() const { return error_; }
  // Whether a record's fields are UTF-8 where both the source and the output are; false with
  // the failure said in error.
  static bool checkUtf8(const Record& record, const TextCharset& charset, std::string& error);

 private:
  struct Kept {
    LineNumber line;
    std::size_t width, firstField, count;
  };
  struct Block : RecordTaker {
    const TextCharset* output = nullptr;
    TextBytes bytes;
    std::string encoded;
    // Until the block is whole, each field's bytes hold its offset in bytes.
    Appended<FieldView> fields;
    Appended<Kept> kept;
    std::string problem;
    bool take(const ParsedRecord& record) override;
    // Cuts the next block of the file into this one; false at the end or on a failure.
    bool fill(SourceText& text);
  };
  void cut();

  SourceText text_;
  static constexpr std::size_t BLOCKS = 3;
  Block blocks_[BLOCKS];
  // Guarded by mutex_: the blocks cut and not yet taken, from first_, whether the cutting has
  // ended or is to stop, and the failure that ended it.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t first_ = 0, full_ = 0;
  bool cutDone_ = false, stop_ = false;
  std::string cutError_;
  // The consumer's: the block being taken and the next record in it.
  Block* taking_ = nullptr;
  std::size_t nextKept_ = 0;
  std::string error_;
  std::thread cutter_;
};

}  // namespace tabrik::tool
