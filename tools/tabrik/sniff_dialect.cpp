// The dialect reader and the choice of a dialect by the regularity of the sample's rows.
#include "sniff_dialect.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace tabrik::tool {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A number as spreadsheets write them: a sign, a currency or a percent sign, digits grouped by
// threes with one kind of separator, a decimal point or comma, an exponent.
bool isNumber(std::string_view text) {
  text = trimmed(text);
  for (std::string_view affix : {"$", "\xE2\x82\xAC", "\xC2\xA3", "%", "z\xC5\x82", "K\xC4\x8D", "\xE2\x82\xBD", "\xC2\xA5"}) {
    if (startsWith(text, affix)) text.remove_prefix(affix.size());
    if (endsWith(text, affix)) text.remove_suffix(affix.size());
    text = trimmed(text);
  }
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  // The exponent.
  for (std::size_t at = 1; at + 1 < text.size(); ++at) {
    if (text[at] != 'e' && text[at] != 'E') continue;
    std::string_view exponent = text.substr(at + 1);
    if (exponent.front() == '-' || exponent.front() == '+') exponent.remove_prefix(1);
    if (exponent.empty() || !std::all_of(exponent.begin(), exponent.end(), isDigit)) return false;
    text = text.substr(0, at);
    break;
  }
  if (text.empty()) return false;
  // Digit groups and the separators between them; a no-break space (C2 A0) is one separator.
  std::vector<std::size_t> groups;
  std::vector<std::string_view> separators;
  std::size_t digits = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (isDigit(text[at])) {
      ++digits;
      ++at;
      continue;
    }
    std::size_t length = 1;
    if (text.compare(at, 2, "\xC2\xA0") == 0) length = 2;
    else if (text[at] != '.' && text[at] != ',' && text[at] != ' ' && text[at] != '\'') return false;
    groups.push_back(digits);
    separators.push_back(text.substr(at, length));
    digits = 0;
    at += length;
  }
  groups.push_back(digits);
  if (separators.empty()) return true;
  // A decimal separator alone: "3,50", ".5", "12.".
  if (separators.size() == 1 && (separators[0] == "." || separators[0] == ",")) return groups[0] + groups[1] > 0;
  // Grouping, perhaps with a decimal separator of another kind after it.
  std::size_t grouped = separators.size();
  if ((separators.back() == "." || separators.back() == ",") && separators.back() != separators.front()) --grouped;
  if (groups[0] < 1 || groups[0] > 3) return false;
  for (std::size_t index = 0; index < grouped; ++index)
    if (separators[index] != separators[0] || groups[index + 1] != 3) return false;
  return grouped == separators.size() || groups.back() > 0;
}

// A date, a time, or both: digit groups between date and time separators.
bool isDateOrTime(std::string_view text) {
  text = trimmed(text);
  for (std::string_view meridiem : {"AM", "PM", "am", "pm"})
    if (endsWith(text, meridiem)) text = trimmed(text.substr(0, text.size() - 2));
  if (text.empty() || text.size() > 32 || !isDigit(text.front()) || !isDigit(text.back())) return false;
  int groups = 1, colons = 0, dateSeparators = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (isDigit(c)) continue;
    if (c == ':') ++colons;
    else if (c == '-' || c == '/' || c == '.') ++dateSeparators;
    else if (c != ' ' && c != 'T') return false;
    if (!isDigit(text[at - 1])) return false;
    ++groups;
  }
  return groups >= 2 && (colons >= 1 || dateSeparators >= 2);
}

bool isAddress(std::string_view text) {
  if (text.find(' ') != std::string_view::npos) return false;
  if (startsWith(text, "http://") || startsWith(text, "https://") || startsWith(text, "ftp://") ||
      startsWith(text, "www.") || startsWith(text, "mailto:"))
    return true;
  const std::size_t at = text.find('@');
  return at != std::string_view::npos && at > 0 && text.find('.', at) != std::string_view::npos;
}

// Words and sentences: letters of any script, digits, blanks and punctuation that no candidate
// uses as a delimiter, but for a comma, semicolon or colon followed by a blank, as in prose
// ("Kowalski, Jan", "Uwaga: pilne"), which no program writes after its delimiter.
bool isWords(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (static_cast<unsigned char>(c) >= 0x80 || isAsciiLetter(c) || isDigit(c)) continue;
    switch (c) {
      case ',': case ';': case ':':
        if (at + 1 < text.size() && text[at + 1] == ' ') break;
        return false;
      case '\t': case '|': case '^': case '~': case '\\': case '\r': case '\n':
        return false;
      default:
        if (static_cast<unsigned char>(c) < 0x20) return false;
    }
  }
  return true;
}

bool isTyped(std::string_view cell, bool quoted) {
  return cell.empty() || quoted || isNumber(cell) || isDateOrTime(cell) || isAddress(cell) || isWords(cell);
}

const char CANDIDATE_DELIMITERS[] = {',', ';', '\t', '|', ':', '^', '~'};

// How much less likely a rare delimiter is than the common ones, all else equal.
double priorOf(char delimiter) {
  switch (delimiter) {
    case ',': case ';': case '\t': return 1.0;
    case '|': return 0.98;
    default: return 0.9;
  }
}

// The figures of one reading of the sample.
class Scoring : public RecordTaker {
 public:
  explicit Scoring(char delimiter) : delimiter_(delimiter) {}

  bool take(const ParsedRecord& record) override {
    Row row;
    row.hash = 1469598103934665603ull;
    for (std::size_t index = 0; index < record.size(); ++index) {
      for (char c : record.field(index)) row.hash = (row.hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
      row.hash = (row.hash ^ 0x100) * 1099511628211ull;
    }
    row.text = record.hasText();
    row.width = record.size();
    // A number split at its decimal comma, "3,50" read as 3 and 50, is no data of either kind,
    // unless the first record is cut in two by a comma that is neither decimal nor prose
    // (pandas' ",count" over its index: "0,10").
    if (delimiter_ == ',' && record.size() == 2) {
      row.splitNumber = isDigit(record.field(0).empty() ? ' ' : record.field(0).back()) &&
                        isNumber(std::string(record.field(0)) + "," + std::string(record.field(1)));
      row.cutInTwo = !row.splitNumber && !startsWith(record.field(1), " ");
    }
    for (std::size_t index = 0; index < record.size(); ++index) {
      const unsigned char quoting = (*record.quoted)[index];
      if (quoting == 1) ++row.closedQuotes;
      if (quoting == 2) ++row.brokenQuotes;
      if (isTyped(record.field(index), quoting == 1)) ++row.typed;
    }
    rows_.push_back(row);
    return true;
  }

  // The pattern score times the type score; the hash of the records, to tell readings apart;
  // whether every quoted field closed right before its delimiter or line end, and some did;
  // whether some did not.
  void result(bool whole, double& score, std::uint64_t& hash, bool& quotedCleanly, bool& quotedBrokenly,
              std::size_t& widest) const {
    std::size_t used = rows_.size();
    if (!whole && used > 1) --used;  // the last row may be cut by the sample's end
    std::map<std::size_t, std::size_t> widths;
    std::size_t rows = 0, firstWidth = 0, cells = 0, typed = 0, closed = 0, broken = 0;
    bool commaHeader = false;
    hash = 0;
    for (std::size_t index = 0; index < used; ++index) {
      const Row& row = rows_[index];
      hash = (hash * 31) ^ row.hash;
      closed += row.closedQuotes;
      broken += row.brokenQuotes;
      if (!row.text) continue;
      if (!rows++) {
        firstWidth = row.width;
        commaHeader = row.cutInTwo;
      }
      ++widths[row.width];
      cells += row.width;
      if (!row.splitNumber || commaHeader) typed += row.typed;
    }
    // A delimiter that leaves the first record and most others whole is text in the few that it
    // splits ("Uwaga: pilne" in a list of terms): the reading of one column wins. A header holds
    // the delimiter of a table whose rows are cut short.
    const auto one = widths.find(1);
    const std::size_t ones = one == widths.end() ? 0 : one->second;
    double pattern = 0;
    for (const auto& [width, count] : widths)
      pattern += double(count) * (width > 1 ? double(width - 1) / double(width) : 0.1);
    if (!widths.empty()) pattern /= double(widths.size());
    const double types = cells ? double(typed) / double(cells) : 0;
    const bool splitsFew = firstWidth == 1 && 2 * ones > rows && widths.size() > 1;
    score = splitsFew ? -1 : pattern * std::max(types, 1e-3) * priorOf(delimiter_);
    quotedCleanly = closed > 0 && broken == 0;
    quotedBrokenly = broken > 0;
    widest = widths.empty() ? 0 : widths.rbegin()->first;
  }

 private:
  struct Row {
    std::uint64_t hash = 0;
    std::size_t width = 0, typed = 0, closedQuotes = 0, brokenQuotes = 0;
    bool text = false, splitNumber = false, cutInTwo = false;
  };
  char delimiter_;
  std::vector<Row> rows_;
};

// The first byte at or after at that is one of four (or the end): sixteen bytes at a time.
inline const char* findSpecial(const char* at, const char* end, const char (&needles)[4][16], const bool* table) {
  const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(needles[0]));
  const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(needles[1]));
  const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(needles[2]));
  const __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(needles[3]));
  for (; end - at >= 16; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, a), _mm_cmpeq_epi8(block, b)),
                                     _mm_or_si128(_mm_cmpeq_epi8(block, c), _mm_cmpeq_epi8(block, d)));
    if (const int mask = _mm_movemask_epi8(hit)) return at + __builtin_ctz(unsigned(mask));
  }
  while (at < end && !table[static_cast<unsigned char>(*at)]) ++at;
  return at;
}

}  // namespace

std::string delimiterName(char delimiter) {
  switch (delimiter) {
    case ',': return "comma";
    case ';': return "semicolon";
    case '\t': return "tab";
    case '|': return "pipe";
    case ':': return "colon";
    case ' ': return "blank";
    default: return std::string("'") + delimiter + "'";
  }
}

std::string quotingName(const Dialect& dialect) {
  if (!dialect.quote) return "none";
  std::string name = dialect.quote == '"' ? "double quotes" : dialect.quote == '\'' ? "single quotes"
                                                                                       : std::string("'") + dialect.quote + "'";
  return name + (dialect.escape ? ", backslash escapes" : ", doubled inside");
}

std::string LineEndCounts::describe() const {
  const int kinds = (crLf > 0) + (lf > 0) + (cr > 0);
  if (kinds == 0) return "none";
  if (kinds == 1) return crLf ? "CR LF" : lf ? "LF" : "CR";
  std::string mixed = "mixed (";
  auto add = [&](std::uint64_t count, const char* name) {
    if (!count) return;
    if (mixed.back() != '(') mixed += ", ";
    mixed += std::to_string(count) + " " + name;
  };
  add(crLf, "CR LF");
  add(lf, "LF");
  add(cr, "CR");
  return mixed + ")";
}

DialectReader::DialectReader(Dialect dialect, bool flagQuoting) : dialect_(dialect), flagQuoting_(flagQuoting) {
  for (bool* table : {special_, specialQuoted_}) {
    table[static_cast<unsigned char>('\r')] = true;
    table[static_cast<unsigned char>('\n')] = true;
    if (dialect_.escape) table[static_cast<unsigned char>(dialect_.escape)] = true;
  }
  special_[static_cast<unsigned char>(dialect_.delimiter)] = true;
  // Without an escape character a CR stands in its place among the four.
  const char escape = dialect_.escape ? dialect_.escape : '\r';
  const char plain[4] = {dialect_.delimiter, '\r', '\n', escape};
  const char quoted[4] = {dialect_.quote ? dialect_.quote : '\r', '\r', '\n', escape};
  for (int index = 0; index < 4; ++index) {
    std::memset(plainEnds_[index], plain[index], 16);
    std::memset(quotedEnds_[index], quoted[index], 16);
  }
  if (dialect_.quote) specialQuoted_[static_cast<unsigned char>(dialect_.quote)] = true;
}

bool DialectReader::endRecord(RecordTaker& taker) {
  ParsedRecord record;
  record.bytes = bytes_.data();
  record.byteCount = bytes_.size();
  record.ends = &ends_;
  record.quoted = &quoted_;
  record.line = recordLine_;
  const bool go = taker.take(record);
  bytes_.clear();
  ends_.clear();
  quoted_.clear();
  return go;
}

bool DialectReader::lineEnd(char c, RecordTaker& taker) {
  endField();
  const bool go = endRecord(taker);
  recordLine_ = ++line_;
  if (c == '\r') {
    state_ = State::afterCr;
  } else {
    ++lineEnds_.lf;
    state_ = State::fieldStart;
  }
  return go;
}

bool DialectReader::read(const char* text, std::size_t size, RecordTaker& taker) {
  const char* at = text;
  const char* const end = text + size;
  if (skip_) {
    const std::size_t passed = std::min(skip_, size);
    at += passed;
    skip_ -= passed;
    if (!skip_) recordLine_ = line_ = 2;
  }
  while (at < end) {
    switch (state_) {
      case State::afterCr:
        if (*at == '\n') {
          ++at;
          ++lineEnds_.crLf;
        } else {
          ++lineEnds_.cr;
        }
        state_ = State::fieldStart;
        continue;
      case State::fieldStart:
        if (dialect_.quote && *at == dialect_.quote) {
          ++at;
          state_ = State::quoted;
          fieldQuoted_ = 1;
          continue;
        }
        state_ = State::unquoted;
        [[fallthrough]];
      case State::unquoted: {
        const char* run = at;
        at = findSpecial(at, end, plainEnds_, special_);
        bytes_.append(run, std::size_t(at - run), end);
        if (at == end) return true;
        const char c = *at++;
        if (c == dialect_.delimiter) {
          endField();
          state_ = State::fieldStart;
        } else if (c == '\r' || c == '\n') {
          if (!lineEnd(c, taker)) return false;
        } else {
          escapedFrom_ = State::unquoted;
          state_ = State::escaped;
        }
        continue;
      }
      case State::quoted: {
        const char* run = at;
        at = findSpecial(at, end, quotedEnds_, specialQuoted_);
        bytes_.append(run, std::size_t(at - run), end);
        if (at == end) return true;
        const char c = *at++;
        if (c == '\n' || c == '\r') {
          // A line end inside a quoted field is text; CR LF counts as one line.
          if (!(c == '\n' && bytes_.size() > fieldStart() && bytes_.back() == '\r')) ++line_;
          bytes_.push(c);
        } else if (c == dialect_.quote) {
          state_ = State::quoteInQuoted;
        } else {
          escapedFrom_ = State::quoted;
          state_ = State::escaped;
        }
        continue;
      }
      case State::quoteInQuoted: {
        const char c = *at++;
        if (c == dialect_.quote) {
          bytes_.push(c);
          state_ = State::quoted;
        } else if (c == dialect_.delimiter) {
          endField();
          state_ = State::fieldStart;
        } else if (c == '\r' || c == '\n') {
          if (!lineEnd(c, taker)) return false;
        } else {
          // Text after the closing quotation mark belongs to the field as it stands.
          fieldQuoted_ = 2;
          bytes_.push(c);
          state_ = State::unquoted;
        }
        continue;
      }
      case State::escaped: {
        const char c = *at++;
        if (c == '\n' || (c == '\r')) ++line_;
        bytes_.push(c);
        state_ = escapedFrom_;
        continue;
      }
    }
  }
  return true;
}

bool DialectReader::finish(RecordTaker& taker) {
  switch (state_) {
    case State::afterCr:
      ++lineEnds_.cr;
      state_ = State::fieldStart;
      return true;
    case State::fieldStart:
      if (ends_.empty()) return true;
      break;
    case State::escaped:
      bytes_.push(dialect_.escape);
      break;
    case State::quoted:
      fieldQuoted_ = 2;  // never closed
      break;
    default:
      break;
  }
  state_ = State::fieldStart;
  endField();
  return endRecord(taker);
}

DialectChoice sniffDialect(std::string_view sample, bool whole, char forcedDelimiter) {
  DialectChoice choice;
  // Excel's first line "sep=;" names the delimiter and is no record.
  if (startsWith(sample, "sep=") && sample.size() >= 5) {
    std::size_t after = 5;
    if (after == sample.size() || sample[after] == '\r' || sample[after] == '\n') {
      if (after < sample.size() && sample[after] == '\r') ++after;
      if (after < sample.size() && sample[after] == '\n') ++after;
      choice.sepLine = true;
      choice.sepLineBytes = after;
      if (!forcedDelimiter) forcedDelimiter = sample[4];
    }
  }
  const std::string_view text = sample.substr(choice.sepLineBytes);

  std::vector<char> delimiters;
  if (forcedDelimiter) {
    delimiters.push_back(forcedDelimiter);
  } else {
    for (char delimiter : CANDIDATE_DELIMITERS)
      if (text.find(delimiter) != std::string_view::npos) delimiters.push_back(delimiter);
    // One delimiter that the text does not hold: the reading of one column.
    for (char delimiter : CANDIDATE_DELIMITERS)
      if (text.find(delimiter) == std::string_view::npos) {
        delimiters.push_back(delimiter);
        break;
      }
  }
  // The usual quoting first, so that it wins where the others read the same.
  std::vector<Dialect> candidates;
  const bool backslashes = text.find('\\') != std::string_view::npos;
  const bool apostrophes = text.find('\'') != std::string_view::npos;
  // Backslashes that all come in pairs or before a quotation mark are escapes, as a database's
  // export writes them ("C:\\Temp", "say \"hi\""): that reading first, where both read the same.
  bool escapesOnly = backslashes;
  for (std::size_t at = text.find('\\'); escapesOnly && at != std::string_view::npos; at = text.find('\\', at + 2))
    escapesOnly = at + 1 < text.size() && (text[at + 1] == '\\' || text[at + 1] == '"');
  for (char delimiter : delimiters) {
    if (escapesOnly) candidates.push_back({delimiter, '"', '\\'});
    candidates.push_back({delimiter, '"', 0});
    if (backslashes && !escapesOnly) candidates.push_back({delimiter, '"', '\\'});
    if (apostrophes) candidates.push_back({delimiter, '\'', 0});
    candidates.push_back({delimiter, 0, 0});
  }

  struct Reading {
    Dialect dialect;
    double score = 0;
    std::uint64_t hash = 0;
    bool quotedCleanly = false, quotedBrokenly = false;
    std::size_t widest = 0;
    LineEndCounts lineEnds;
  };
  std::vector<Reading> readings;
  for (const Dialect& dialect : candidates) {
    Scoring scoring(dialect.delimiter);
    DialectReader reader(dialect, true);
    reader.read(text.data(), text.size(), scoring);
    if (whole) reader.finish(scoring);
    Reading reading;
    reading.dialect = dialect;
    scoring.result(whole, reading.score, reading.hash, reading.quotedCleanly, reading.quotedBrokenly, reading.widest);
    // Quoting other than the usual wins only by scoring clearly better, and so do backslash
    // escapes where some backslash stands before a character that needs none.
    if (dialect.quote != '"' || (dialect.escape && !escapesOnly)) reading.score *= 0.9;
    reading.lineEnds = reader.lineEnds();
    readings.push_back(reading);
  }
  // Double quotes that open fields and close right before their delimiters throughout are
  // quoting: a reading that takes them as text is not a candidate.
  // The other way round, a field that opens with a quotation mark and goes on after its closing
  // one ("Best" offer) is written by no program that quotes: the marks are text.
  for (Reading& reading : readings) {
    if (reading.dialect.quote && reading.quotedBrokenly) reading.score = -1;
    if (reading.dialect.quote == '"') continue;
    for (const Reading& quoted : readings)
      if (quoted.dialect.delimiter == reading.dialect.delimiter && quoted.dialect.quote == '"' && quoted.quotedCleanly)
        reading.score = -1;
  }
  // The best reading; of equal ones, the first.
  const Reading* best = &readings.front();
  for (const Reading& reading : readings)
    if (reading.score > best->score) best = &reading;
  choice.dialect = best->dialect;
  choice.score = best->score;
  choice.lineEnds = best->lineEnds;
  choice.widest = best->widest;
  // The best reading by another delimiter that cuts the sample otherwise.
  const Reading* other = nullptr;
  for (const Reading& reading : readings)
    if (reading.dialect.delimiter != best->dialect.delimiter && reading.hash != best->hash &&
        (!other || reading.score > other->score))
      other = &reading;
  if (other && other->score >= best->score * 0.9) {
    choice.close = other->dialect;
    choice.closeScore = other->score;
    choice.tied = other->score >= best->score * (1 - 1e-9);
  }
  return choice;
}

}  // namespace tabrik::tool
