// The source's blocks, decoded and cut into records.
#include "prepare_source.h"

#include <cerrno>
#include <cstring>

#include "file_names.h"

namespace tabrik::tool {

namespace {

constexpr std::size_t BLOCK = 1 << 20;

std::string hexByte(unsigned char byte) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[byte >> 4] + digits[byte & 15];
}

}  // namespace

SourceText::SourceText(const std::string& path, const SourceReading& reading)
    : reading_(reading), reader_(reading.dialect), markLeft_(reading.markBytes) {
  file_ = openFile(path, "rb");
  if (!file_) error_ = std::string("cannot be read: ") + std::strerror(errno);
  reader_.skipFirst(reading.sepLineBytes);
}

SourceText::~SourceText() {
  if (file_) std::fclose(file_);
}

bool SourceText::step(RecordTaker& taker) {
  if (!file_ || ended_) return false;
  const std::size_t kept = raw_.size();
  raw_.resize(kept + BLOCK);
  const std::size_t got = std::fread(&raw_[kept], 1, BLOCK, file_);
  raw_.resize(kept + got);
  if (got == 0 && std::ferror(file_)) {
    error_ = "cannot be read";
    return false;
  }
  const bool last = got == 0 || std::feof(file_);
  std::size_t from = 0;
  if (markLeft_) {
    from = std::min(markLeft_, raw_.size());
    markLeft_ -= from;
  }
  text_.clear();
  std::size_t consumed = 0, bad = 0;
  if (!reading_.charset->toUtf8(raw_.data() + from, raw_.size() - from, last, text_, consumed, bad)) {
    const std::uint64_t offset = bytesRead_ + from + bad;
    // The records before the byte are cut, so that the line where it stands is known.
    reader_.read(text_.data(), text_.size(), taker);
    error_ = "the byte " + hexByte(static_cast<unsigned char>(raw_[from + bad])) + " at offset " +
             std::to_string(offset) + " (line " + std::to_string(reader_.line()) + ") is not text in " +
             reading_.charset->name() + "; --from-encoding NAME reads the file in another character set";
    return false;
  }
  bytesRead_ += from + consumed;
  raw_.erase(0, from + consumed);
  if (!reader_.read(text_.data(), text_.size(), taker)) return false;
  if (last) {
    ended_ = true;
    reader_.finish(taker);
    return false;
  }
  return true;
}

bool SourceText::readAll(RecordTaker& taker) {
  while (step(taker)) {
  }
  return ended_ && error_.empty();
}

bool SourceRecords::take(const ParsedRecord& record) {
  if (!record.hasText()) return true;
  queue_.emplace_back();
  Record& kept = queue_.back();
  kept.line = record.line;
  kept.fields.resize(record.size());
  for (std::size_t index = 0; index < record.size(); ++index) kept.fields[index] = record.field(index);
  return true;
}

const SourceRecords::Record* SourceRecords::next() {
  while (queue_.empty()) {
    if (ended_) return nullptr;
    if (!text_.step(*this)) ended_ = true;
    if (!text_.error().empty()) return nullptr;
  }
  current_ = std::move(queue_.front());
  queue_.pop_front();
  return &current_;
}

}  // namespace tabrik::tool
