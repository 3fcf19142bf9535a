// The source's blocks, decoded and cut into records.
#include "prepare_source.h"

#include <emmintrin.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "file_names.h"

namespace tabrik::tool {

namespace {

constexpr std::size_t BLOCK = 1 << 20;

// Separate bits, so that one result can report both: a field with a zero byte and an é gives 1 | 2
// = 3.
constexpr unsigned FOUND_ZERO = 1, FOUND_HIGH = 2;

constexpr char NOT_UTF8[] = " is not text in UTF-8; --from-encoding NAME reads the file in another character set";

// Whether the bytes hold a zero byte, and one from 0x80 up; sixteen at a time, the last of
// them too where sixteen bytes can be read from there before readable ends.
inline unsigned zeroOrHigh(const char* bytes, std::size_t size, const char* readable) {
  // Findings are gathered as masks and judged only at the end; no early exit, since both questions
  // need the whole field.
  unsigned zero = 0, high = 0;
  std::size_t at = 0;
  for (; at + 16 <= size; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    zero |= unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128())));
    // The mask takes the top bit of each byte, which is set exactly for 0x80 and up, so no
    // comparison is needed.
    high |= unsigned(_mm_movemask_epi8(block));
  }
  if (at < size && readable - (bytes + at) >= 16) {
    // The load reaches past the field, so what lies beyond it is masked off: with size 20 and at
    // 16, lanes is binary 1111 and keeps the four bytes that belong.
    const unsigned lanes = (1u << (size - at)) - 1;
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    zero |= unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128()))) & lanes;
    high |= unsigned(_mm_movemask_epi8(block)) & lanes;
    at = size;
  }
  // Reached with bytes left only when fewer than sixteen can be read before readable ends.
  for (; at < size; ++at) {
    zero |= bytes[at] == 0;
    high |= static_cast<unsigned char>(bytes[at]) >= 0x80;
  }
  return (zero ? FOUND_ZERO : 0) | (high ? FOUND_HIGH : 0);
}

std::string hexByte(unsigned char byte) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[byte >> 4] + digits[byte & 15];
}

}  // namespace

// Keeps a reference to reading, which must outlive this object. A file that cannot be opened
// leaves error_ set, and the first step() then returns false.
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
  // What raw_ still holds is the tail that the last step could not consume, such as a character
  // split between two blocks; the new bytes go right after it.
  const std::size_t kept = raw_.size();
  raw_.resize(kept + BLOCK);
  const std::size_t got = std::fread(&raw_[kept], 1, BLOCK, file_);
  raw_.resize(kept + got);
  if (got == 0 && std::ferror(file_)) {
    error_ = "cannot be read";
    return false;
  }
  // A file whose size is an exact multiple of BLOCK may not show its end with its last full read;
  // the next step then gets 0 bytes and ends the text.
  const bool last = got == 0 || std::feof(file_);
  std::size_t from = 0;
  if (markLeft_) {
    from = std::min(markLeft_, raw_.size());
    markLeft_ -= from;
  }
  std::size_t consumed = 0, bad = 0;
  const TextCharset& charset = *reading_.charset;
  const char* text = raw_.data() + from;
  std::size_t size = 0;
  bool valid = true;
  if (charset.isUtf8()) {
    // Only what is consumed here is cut and later erased from raw_; the rest waits for the next
    // block.
    size = consumed = charset.wholeUtf8(text, raw_.size() - from, last);
  } else {
    text_.clear();
    valid = charset.toUtf8(text, raw_.size() - from, last, text_, consumed, bad);
    text = text_.data();
    size = text_.size();
  }
  if (!valid) {
    // bytesRead_ counts the bytes dropped from raw_ by earlier steps, the mark included, so with
    // 1048576 of them, from 0 and bad 10 the offset is 1048586.
    const std::uint64_t offset = bytesRead_ + from + bad;
    // The records before the byte are cut, so that the line where it stands is known.
    reader_.read(text, size, taker);
    error_ = "the byte " + hexByte(static_cast<unsigned char>(raw_[from + bad])) + " at offset " +
             std::to_string(offset) + " (line " + std::to_string(reader_.line()) + ") is not text in " +
             charset.name() + "; --from-encoding NAME reads the file in another character set";
    return false;
  }
  const bool go = reader_.read(text, size, taker);
  bytesRead_ += from + consumed;
  raw_.erase(0, from + consumed);
  if (!go) return false;
  if (last) {
    ended_ = true;
    reader_.finish(taker);
    return false;
  }
  return true;
}

bool SourceRecords::Block::take(const ParsedRecord& record) {
  // Skipped without stopping the reader; false is kept for failures, with problem saying which.
  if (!record.hasText()) return true;
  auto line = [&] { return "line " + std::to_string(record.line); };
  // The limit also keeps index + 1 within the int16_t that numbers a field below.
  if (record.size() > 32767) {
    problem = line() + " has " + std::to_string(record.size()) + " fields, more than the 32767 that the module takes";
    return false;
  }
  Kept& keeping = kept.add();
  keeping.line = record.line;
  // Empty fields count here but get no view: a record a,,b has width 3 and count 2, its views
  // numbered 1 and 3.
  keeping.width = record.size();
  keeping.firstField = fields.size();
  keeping.count = 0;
  const bool asIs = output->isUtf8();
  const char* const recordEnd = record.bytes + record.byteCount;
  const char* const readable = recordEnd + TextBytes::SLACK;
  for (std::size_t index = 0; index < record.size(); ++index) {
    const std::string_view field = record.field(index);
    if (field.empty()) continue;
    const unsigned found = zeroOrHigh(field.data(), field.size(), readable);
    if (found & FOUND_ZERO) {
      problem = line() + ", field " + std::to_string(index + 1) + " holds a zero byte, which the module cannot write";
      return false;
    }
    const std::size_t start = bytes.size();
    // Copying a field of bytes below 0x80 unchanged relies on the output set writing those bytes
    // as themselves.
    if (asIs || !(found & FOUND_HIGH)) {
      // Its zero byte too.
      bytes.append(field.data(), field.size() + 1, readable);
    } else {
      encoded.clear();
      char32_t unwritable = 0;
      if (!output->fromUtf8(field.data(), field.size(), encoded, unwritable)) {
        unsigned char byte = 0;
        problem = line() + ", field " + std::to_string(index + 1) +
                  (undecodedByte(unwritable, byte)
                       ? ": the byte " + hexByte(byte) + NOT_UTF8
                       : ": the character " + characterName(unwritable) + " cannot be written in " + output->name() +
                             "; --encoding utf-8 writes every character");
        return false;
      }
      encoded += '\0';
      bytes.append(encoded.data(), encoded.size(), encoded.data() + encoded.size());
    }
    // Set in place: a record built aside and copied would be loaded whole right after its
    // parts were stored, which the processor cannot forward.
    FieldView& view = fields.add();
    view.number = int16_t(index + 1);
    // Without the closing zero byte: a field started at 10 that brings bytes to 15 has size 4.
    view.size = uint32_t(bytes.size() - start - 1);
    // An offset for now, since bytes may move as it grows; fill() turns it into an address.
    view.bytes = reinterpret_cast<const char*>(start);
    ++keeping.count;
  }
  return true;
}

// Clearing first ends the life of every view handed out from this block. The offsets are resolved
// even when the step returns false, because the block may still hold records to give.
bool SourceRecords::Block::fill(SourceText& text) {
  bytes.clear();
  fields.clear();
  kept.clear();
  const bool more = text.step(*this);
  // The fields point into the block's bytes once these have stopped growing.
  for (std::size_t index = 0; index < fields.size(); ++index)
    fields.data()[index].bytes = bytes.data() + reinterpret_cast<std::uintptr_t>(fields[index].bytes);
  return more;
}

bool SourceRecords::checkUtf8(const Record& record, const TextCharset& charset, std::string& error) {
  for (const FieldView& field : record.fields) {
    std::size_t bad = 0;
    if (charset.validUtf8(field.bytes, field.size, bad)) continue;
    error = "line " + std::to_string(record.line) + ", field " + std::to_string(field.number) + ": the byte " +
            hexByte(static_cast<unsigned char>(field.bytes[bad])) + NOT_UTF8;
    return false;
  }
  return true;
}

SourceRecords::SourceRecords(const std::string& path, const SourceReading& reading, const TextCharset& output)
    : text_(path, reading) {
  // Set before the thread starts, since take() reads it there without a lock.
  for (Block& block : blocks_) block.output = &output;
  try {
    cutter_ = std::thread([this] { cut(); });
  } catch (const std::system_error&) {
    // No thread to be had: the records are cut as they are asked for.
  }
}

SourceRecords::~SourceRecords() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The thread looks at stop_ only between blocks, so the join below may wait for one fill to
    // end.
    stop_ = true;
  }
  changed_.notify_all();
  if (cutter_.joinable()) cutter_.join();
}

// The cutting thread: fills each free block with the records of the next block of the file.
void SourceRecords::cut() {
  for (std::size_t index = 0;; ++index) {
    Block& block = blocks_[index % BLOCKS];
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || full_ < BLOCKS; });
      if (stop_) return;
    }
    // Done without the lock: full_ does not count this block yet, so the consumer leaves it alone.
    const bool more = block.fill(text_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++full_;
      // Set under the same lock as full_, so the consumer never sees the end without the last
      // block.
      cutDone_ = !more;
      if (!more) cutError_ = block.problem.empty() ? text_.error() : block.problem;
    }
    changed_.notify_all();
    if (!more) return;
  }
}

bool SourceRecords::next(Record& record) {
  // A loop, because a block can come out with no records at all.
  while (!taking_ || nextKept_ == taking_->kept.size()) {
    if (!cutter_.joinable()) {
      // Cut here, one block at a time, into the first.
      if (cutDone_) return false;
      cutDone_ = !blocks_[0].fill(text_);
      if (cutDone_) error_ = blocks_[0].problem.empty() ? text_.error() : blocks_[0].problem;
      taking_ = &blocks_[0];
      nextKept_ = 0;
      continue;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (taking_) {
      // The block taken is free again.
      taking_ = nullptr;
      first_ = (first_ + 1) % BLOCKS;
      // Only now can the cutter reuse the block. With three full, it waits; freeing block 0 makes
      // full_ 2 and first_ 1, and its index 3 falls on block 0 again.
      --full_;
      changed_.notify_all();
    }
    changed_.wait(lock, [&] { return full_ > 0 || cutDone_; });
    // Tested instead of cutDone_, so that blocks cut before the end or a failure are still given
    // out before the error is reported.
    if (full_ == 0) {
      error_ = cutError_;
      return false;
    }
    taking_ = &blocks_[first_];
    nextKept_ = 0;
  }
  const Kept& kept = taking_->kept[nextKept_++];
  record.line = kept.line;
  record.width = kept.width;
  record.fields = RecordView{taking_->fields.data() + kept.firstField, kept.count};
  return true;
}

}  // namespace tabrik::tool
