// The dialect of delimited text that the module may not read as it stands: its delimiter, its
// quotation mark and how a quotation mark stands inside a quoted field, found from a sample by
// how consistent the rows come out, and the reader that cuts the whole text by it. Part of the
// tool, for prepare; works on UTF-8 text and calls nothing but the C++ library.
//
// The choice follows the idea of scoring each candidate reading by the regularity of its rows
// (how many rows share each width, wider widths counting more) times the share of its cells that
// look like data of a known kind (a number, a date, a word, a quoted text, an empty cell); a
// reading that splits numbers at their decimal commas or leaves other delimiters inside its
// cells loses on both.
#pragma once
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabrik::tool {

struct Dialect {
  char delimiter = ',';
  char quote = '"';  // 0: no quoting; a quotation mark is text
  char escape = 0;   // '\\': a backslash takes the next character as text; 0: inner quotes doubled
  bool operator==(const Dialect& other) const {
    return delimiter == other.delimiter && quote == other.quote && escape == other.escape;
  }
};

// "semicolon", "tab", "comma", or the character itself.
std::string delimiterName(char delimiter);
// "double quotes, doubled inside", "single quotes, backslash escapes", "none".
std::string quotingName(const Dialect& dialect);

// Lines are counted in 32 bits, as the module counts its records (files up to 4 GiB): a 64-bit
// counter of a 32-bit build is updated by halves and read whole, a load that the processor
// cannot forward from the two stores, once for every record.
using LineNumber = std::uint32_t;

// Line ends met outside quoted fields.
struct LineEndCounts {
  std::uint64_t crLf = 0, lf = 0, cr = 0;
  // "CR LF", "LF", "CR", "mixed (…)" or "none".
  std::string describe() const;
};

// Bytes appended without the checks of a string's growth: the fields of records as they are
// cut, each followed by a zero byte. SLACK bytes past the last can always be read.
class TextBytes {
 public:
  static constexpr std::size_t SLACK = 16;

  // textEnd: where the text's buffer ends; a short run with 16 bytes readable from its start
  // is copied in one move.
  void append(const char* text, std::size_t size, const char* textEnd) {
    if (used_ + size + SLACK >= data_.size()) grow(size + SLACK);
    char* to = data_.data() + used_;
    if (size <= 16 && textEnd - text >= 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(text)));
    else
      std::memcpy(to, text, size);
    used_ += size;
  }
  void push(char c) {
    if (used_ + 1 + SLACK >= data_.size()) grow(1 + SLACK);
    data_[used_++] = c;
  }
  std::size_t size() const { return used_; }
  const char* data() const { return data_.data(); }
  char back() const { return data_[used_ - 1]; }
  void clear() { used_ = 0; }

 private:
  void grow(std::size_t more) { data_.resize(std::max<std::size_t>(2 * data_.size(), used_ + more + 4096)); }
  std::vector<char> data_;
  std::size_t used_ = 0;
};

// Items appended without a call for each: the room grows by doubling, out of line.
template <typename Item>
class Appended {
 public:
  // The next item, set in place by the caller.
  Item& add() {
    if (used_ == items_.size()) items_.resize(std::max<std::size_t>(2 * items_.size(), 1024));
    return items_[used_++];
  }
  void push(const Item& item) { add() = item; }
  std::size_t size() const { return used_; }
  bool empty() const { return used_ == 0; }
  const Item* data() const { return items_.data(); }
  Item* data() { return items_.data(); }
  const Item& operator[](std::size_t index) const { return items_[index]; }
  Item& back() { return items_[used_ - 1]; }
  const Item& back() const { return items_[used_ - 1]; }
  void clear() { used_ = 0; }

 private:
  std::vector<Item> items_;
  std::size_t used_ = 0;
};

// One record as the reader cut it: its fields' bytes one after the other, each followed by a
// zero byte, where each ends, and the line on which it began (from 1).
struct ParsedRecord {
  const char* bytes = nullptr;
  std::size_t byteCount = 0;
  const Appended<std::uint32_t>* ends = nullptr;
  // Per field: 0 not quoted, 1 quoted and closed before its delimiter or line end, 2 quoted
  // otherwise (text after the closing mark, or never closed).
  const Appended<unsigned char>* quoted = nullptr;
  LineNumber line = 0;

  std::size_t size() const { return ends->size(); }
  std::string_view field(std::size_t index) const {
    const std::uint32_t begin = index ? (*ends)[index - 1] + 1 : 0;
    return std::string_view(bytes + begin, (*ends)[index] - begin);
  }
  // Whether some field holds text: the module passes over records without any.
  bool hasText() const { return byteCount > ends->size(); }
};

class RecordTaker {
 public:
  // False stops the reading.
  virtual bool take(const ParsedRecord& record) = 0;

 protected:
  ~RecordTaker() = default;
};

// Cuts UTF-8 text into records by a dialect, block after block, so that a file of any size
// streams through. Outside quotes CR LF, LF and CR each end a record; inside them a line end is
// text. A quotation mark opens a quoted field only as the field's first character; inside, a
// doubled one is one quotation mark, and one followed by anything but the delimiter, a line end
// or another closes the quoted part, the rest of the field being taken as it stands.
class DialectReader {
 public:
  // flagQuoting: the record says of each field how it was quoted (ParsedRecord::quoted).
  explicit DialectReader(Dialect dialect, bool flagQuoting = false);

  // The first skip bytes of the text are passed over as a line of their own (a sep= line).
  void skipFirst(std::size_t skip) { skip_ = skip; }
  // Takes the next block; false when the taker stopped the reading.
  bool read(const char* text, std::size_t size, RecordTaker& taker);
  // The end of the text: the last record, if it had no line end.
  bool finish(RecordTaker& taker);

  const LineEndCounts& lineEnds() const { return lineEnds_; }
  // The line that the reading has reached, from 1.
  LineNumber line() const { return line_; }

 private:
  enum class State { fieldStart, unquoted, quoted, quoteInQuoted, escaped, afterCr };

  void endField() {
    ends_.push(std::uint32_t(bytes_.size()));
    bytes_.push('\0');
    if (flagQuoting_) quoted_.push(fieldQuoted_);
    fieldQuoted_ = 0;
  }
  // Where the field being cut begins in bytes_.
  std::size_t fieldStart() const { return ends_.empty() ? 0 : ends_.back() + 1; }
  bool endRecord(RecordTaker& taker);
  bool lineEnd(char c, RecordTaker& taker);

  Dialect dialect_;
  bool special_[256] = {};  // bytes that end a plain run outside quotes
  bool specialQuoted_[256] = {};
  State state_ = State::fieldStart;
  State escapedFrom_ = State::unquoted;
  std::size_t skip_ = 0;
  bool flagQuoting_;
  // The four bytes that end a run outside quotes and inside them, each repeated sixteen times.
  alignas(16) char plainEnds_[4][16];
  alignas(16) char quotedEnds_[4][16];
  TextBytes bytes_;
  Appended<std::uint32_t> ends_;
  Appended<unsigned char> quoted_;
  LineNumber line_ = 1;
  unsigned char fieldQuoted_ = 0;
  LineEndCounts lineEnds_;
  LineNumber recordLine_ = 1;
};

struct DialectChoice {
  Dialect dialect;
  bool sepLine = false;        // the text began with Excel's "sep=X" line, which is passed over
  std::size_t sepLineBytes = 0;
  // A reading that scored close to the chosen one and cuts the sample otherwise.
  std::optional<Dialect> close;
  // The two readings scored the same: the choice is the user's.
  bool tied = false;
  double score = 0, closeScore = 0;
  LineEndCounts lineEnds;  // as found in the sample
  std::size_t widest = 0;  // the most fields of a record of the sample
};

// Chooses the dialect of the sample, the start of the text (whole: the sample is all of it, so
// its last record is whole too). forcedDelimiter, when not 0, is the only delimiter tried.
DialectChoice sniffDialect(std::string_view sample, bool whole, char forcedDelimiter);

}  // namespace tabrik::tool
