// The findings: the start of the file for its marks and its Unicode forms, a sample of its first
// records for their delimiters and line ends, and the whole of it for the quotation state at its
// end and the lead bytes.
#include "diagnosis.h"

#include <algorithm>
#include <cstdio>

#include "file_names.h"
#include "line_ends.h"

namespace tabrik::tool {

namespace {

constexpr std::size_t SAMPLE = 64 * 1024;
constexpr std::size_t SAMPLED_LINES = 50;

// UTF-32 by its mark, or without one by three zero bytes in most units of four: ASCII text in
// UTF-32 has them in each of its characters. Looked for before UTF-16, whose little-endian mark
// begins the little-endian one of UTF-32.
const char* utf32Order(const std::string& start) {
  if (start.compare(0, 4, std::string("\xFF\xFE\0\0", 4)) == 0) return "little-endian";
  if (start.compare(0, 4, std::string("\0\0\xFE\xFF", 4)) == 0) return "big-endian";
  const std::size_t units = std::min<std::size_t>(start.size(), 4096) / 4;
  if (units < 2) return nullptr;
  std::size_t little = 0, big = 0;
  for (std::size_t unit = 0; unit < units; ++unit) {
    const char* bytes = start.data() + 4 * unit;
    little += bytes[0] != '\0' && bytes[1] == '\0' && bytes[2] == '\0' && bytes[3] == '\0';
    big += bytes[0] == '\0' && bytes[1] == '\0' && bytes[2] == '\0' && bytes[3] != '\0';
  }
  if (little * 10 >= units * 4) return "little-endian";
  if (big * 10 >= units * 4) return "big-endian";
  return nullptr;
}

// UTF-16 by its mark, or without one by zero bytes in every other place: ASCII text in UTF-16
// has a zero byte in each of its characters, text of one byte a character almost none.
const char* utf16Order(const std::string& start) {
  if (start.compare(0, 2, "\xFF\xFE") == 0) return "little-endian";
  if (start.compare(0, 2, "\xFE\xFF") == 0) return "big-endian";
  const std::size_t pairs = std::min<std::size_t>(start.size(), 4096) / 2;
  if (pairs < 4) return nullptr;
  std::size_t evenZeros = 0, oddZeros = 0;
  for (std::size_t pair = 0; pair < pairs; ++pair) {
    evenZeros += start[2 * pair] == '\0';
    oddZeros += start[2 * pair + 1] == '\0';
  }
  if (oddZeros * 10 >= pairs * 4 && evenZeros * 20 < pairs) return "little-endian";
  if (evenZeros * 10 >= pairs * 4 && oddZeros * 20 < pairs) return "big-endian";
  return nullptr;
}

// The delimiters of each line of the sample read with that delimiter, outside quoted sections;
// the last line, which the sample may cut, is left out unless the sample is the whole file.
std::vector<std::size_t> delimitersPerLine(const std::string& sample, char delimiter, bool whole) {
  QuoteScanner scanner(delimiter, true);
  std::vector<std::size_t> found;
  const char watched[] = {delimiter, '\r', '\n', '\0'};
  scanner.scan(sample.data(), sample.size(), watched, &found);
  std::vector<std::size_t> counts(1, 0);
  for (std::size_t index = 0; index < found.size() && counts.size() <= SAMPLED_LINES; ++index) {
    const char byte = sample[found[index]];
    if (byte == delimiter) {
      ++counts.back();
    } else if (byte == '\r' || found[index] == 0 || sample[found[index] - 1] != '\r') {
      counts.push_back(0);
    }
  }
  if (!whole || counts.back() == 0) counts.pop_back();
  return counts;
}

// The delimiter other than the format's own that divides every sampled line (nine in ten) into
// as many fields as the first, and the first into more than the format's own does: the "CSV"
// that spreadsheets save with semicolons in the many locales that write a decimal comma, their
// tab-separated text with decimal commas taken for CSV, text separated by vertical bars or
// colons, and commas that recognition did not see. 0 when there is none; oneField: the format's
// own delimiter divides no sampled line, so the module reads each as one field.
char otherDelimiter(const std::string& sample, bool whole, char own, bool& oneField) {
  const std::vector<std::size_t> owns = delimitersPerLine(sample, own, whole);
  oneField = std::count(owns.begin(), owns.end(), std::size_t(0)) == std::ptrdiff_t(owns.size());
  char chosen = 0;
  std::size_t most = 0;
  for (const char candidate : {',', '\t', ';', '|', ':'}) {
    if (candidate == own) continue;
    const std::vector<std::size_t> counts = delimitersPerLine(sample, candidate, whole);
    if (counts.empty() || counts[0] <= most || (!owns.empty() && owns[0] >= counts[0])) continue;
    const std::size_t matching = std::size_t(std::count(counts.begin(), counts.end(), counts[0]));
    if (matching * 10 >= counts.size() * 9) chosen = candidate, most = counts[0];
  }
  return chosen;
}

const char* pluralName(char delimiter) {
  switch (delimiter) {
    case ',': return "commas";
    case '\t': return "tabs";
    case ';': return "semicolons";
    case '|': return "vertical bars (|)";
    default: return "colons";
  }
}

// The first quotation mark that recognition, for which a mark opens a quoted stretch wherever it
// stands, takes to open one inside a field, where the module's reading of fields sees a mark of
// the text: every comma after it up to the next mark is then hidden from recognition. npos when
// there is none.
std::size_t strayQuotationMark(const std::string& sample) {
  bool quoted = false;
  for (std::size_t at = 0; at < sample.size(); ++at) {
    if (sample[at] != '"') continue;
    if (quoted) {
      if (at + 1 < sample.size() && sample[at + 1] == '"')
        ++at;
      else
        quoted = false;
      continue;
    }
    std::size_t back = at;
    while (back > 0 && sample[back - 1] == ' ') --back;
    const char before = back ? sample[back - 1] : ',';
    if (before != ',' && before != '\r' && before != '\n') return at;
    quoted = true;
  }
  return std::string::npos;
}

// Line ends of the sample outside the comma format's quoted fields: LFs that no CR comes before,
// and CRs.
struct LineEndCounts {
  std::size_t lineFeedsAlone = 0;
  std::size_t carriageReturns = 0;
};

LineEndCounts lineEndsOutsideQuotes(const std::string& sample) {
  QuoteScanner scanner(true);
  std::vector<std::size_t> found;
  scanner.scan(sample.data(), sample.size(), "\r\n", &found);
  LineEndCounts counts;
  for (std::size_t at : found) {
    if (sample[at] == '\r')
      ++counts.carriageReturns;
    else if (at == 0 || sample[at - 1] != '\r')
      ++counts.lineFeedsAlone;
  }
  return counts;
}

std::string lineOf(const std::string& path, std::uint64_t offset) {
  std::FILE* file = openFile(path, "rb");
  if (!file) return "?";
  std::uint64_t line = 1;
  int previous = 0;
  for (std::uint64_t at = 0; at < offset; ++at) {
    const int byte = std::fgetc(file);
    if (byte == EOF) break;
    if (byte == '\r' || (byte == '\n' && previous != '\r')) ++line;
    previous = byte;
  }
  std::fclose(file);
  return std::to_string(line);
}

}  // namespace

std::string prepareRemedy(const std::string& shown) {
  return "'tabrik prepare " + shown + "' writes a copy that the module reads as meant";
}

std::string adviceOf(const Diagnosis& finding, const std::string& shown) {
  return finding.prepareMends ? finding.message + "; " + prepareRemedy(shown) : finding.message;
}

std::vector<Diagnosis> diagnoseStart(const std::string& start) {
  std::vector<Diagnosis> found;
  if (start.compare(0, 3, "\xEF\xBB\xBF") == 0)
    found.push_back({Diagnosis::Kind::byteOrderMark,
                     "the file begins with a UTF-8 byte order mark (EF BB BF), which the module reads as text of "
                     "the first field (a header's first name then begins with \\ufeff)",
                     true});
  auto unicodeForm = [&](Diagnosis::Kind kind, const char* form, const char* order) {
    found.push_back({kind,
                     std::string("the file is ") + form + " text (" + order + "), whose characters the module "
                         "cannot read: it reads text of one or two bytes a character",
                     true});
  };
  if (const char* order = utf32Order(start))
    unicodeForm(Diagnosis::Kind::utf32, "UTF-32", order);
  else if (const char* order16 = utf16Order(start))
    unicodeForm(Diagnosis::Kind::utf16, "UTF-16", order16);
  return found;
}

bool lineFeedOutsideQuotes(const std::string& start) { return lineEndsOutsideQuotes(start).lineFeedsAlone > 0; }

std::size_t fieldsOfFirstLine(const std::string& path, bool comma) {
  std::FILE* file = openFile(path, "rb");
  if (!file) return 0;
  QuoteScanner scanner(comma);
  const char delimiter = comma ? ',' : '\t';
  const char watched[] = {delimiter, '\r', '\0'};
  std::vector<char> buffer(SAMPLE);
  std::vector<std::size_t> found;
  std::size_t fields = 1;
  for (std::size_t count; (count = std::fread(buffer.data(), 1, buffer.size(), file)) != 0;) {
    found.clear();
    scanner.scan(buffer.data(), count, watched, &found);
    auto end = std::find_if(found.begin(), found.end(), [&](std::size_t at) { return buffer[at] == '\r'; });
    fields += std::size_t(end - found.begin());
    if (end != found.end()) break;
  }
  std::fclose(file);
  return fields;
}

// Where the module, pairing each lead byte of the ANSI code page with the byte after it, takes a
// delimiter, a quotation mark or a line end into a character: no text of that code page has
// such a trail byte, so the file is in another set, UTF-8 most often.
class LeadByteScan {
 public:
  LeadByteScan(const AnsiCodePage& ansi, char delimiter) : ansi_(ansi), delimiter_(delimiter) {}
  void scan(const unsigned char* data, std::size_t size) {
    for (std::size_t at = 0; at < size && !swallowed_; ++at) {
      const unsigned char byte = data[at];
      if (lead_) {
        lead_ = false;
        if (byte == delimiter_ || byte == '"' || byte == '\r' || byte == '\n') swallowed_ = byte, offset_ = read_ + at;
      } else if (ansi_.leadBytes[byte]) {
        lead_ = true;
        leadByte_ = byte;
      }
    }
    read_ += size;
  }
  // The byte swallowed (0: none), its offset, and the lead byte before it.
  char swallowed() const { return char(swallowed_); }
  std::uint64_t offset() const { return offset_; }
  unsigned char leadByte() const { return leadByte_; }

 private:
  const AnsiCodePage& ansi_;
  char delimiter_;
  bool lead_ = false;
  unsigned char leadByte_ = 0;
  unsigned char swallowed_ = 0;
  std::uint64_t offset_ = 0;
  std::uint64_t read_ = 0;
};

std::string hexByte(unsigned char byte) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[byte >> 4] + digits[byte & 15];
}

std::string swallowedByLeadByte(const LeadByteScan& scan, const AnsiCodePage& ansi, const std::string& line) {
  const char swallowed = scan.swallowed();
  const char* what = swallowed == '"' ? "quotation mark" : swallowed == '\r' || swallowed == '\n' ? "line end"
                     : swallowed == ','                        ? "comma"
                                                               : "tab";
#ifdef _WIN32
  const char* remedy = "set the system locale (the language for non-Unicode programs) to one whose ANSI code page "
                       "has characters of one byte, such as Polish (1250) (under Wine: LC_ALL=pl_PL.UTF-8)";
#else
  const char* remedy = "run with a locale whose ANSI code page has characters of one byte, such as "
                       "LC_ALL=pl_PL.UTF-8 (1250)";
#endif
  return "the ANSI code page is " + std::to_string(ansi.number) + ", whose characters of two bytes the module "
         "reads: the byte " + hexByte(scan.leadByte()) + " at line " + line + " (offset " +
         std::to_string(scan.offset() - 1) + ") begins one of them and swallows the " + what +
         " after it, so the fields from there on are read wrong; the file is in another character set "
         "(UTF-8 most often): " + remedy;
}

bool diagnoseFile(const std::string& path, bool comma, const AnsiCodePage& ansi, std::vector<Diagnosis>& found,
                  std::string& error, FileStart* start) {
  std::FILE* file = openFile(path, "rb");
  if (!file) {
    error = "the file cannot be opened";
    return false;
  }
  QuoteScanner scanner(comma);
  LeadByteScan leadBytes(ansi, comma ? ',' : '\t');
  std::string sample;
  std::vector<char> buffer(1 << 20);
  std::uint64_t size = 0;
  for (;;) {
    const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file);
    if (sample.size() < SAMPLE) sample.append(buffer.data(), std::min(count, SAMPLE - sample.size()));
    scanner.scan(buffer.data(), count);
    if (ansi.leadBytes.any()) leadBytes.scan(reinterpret_cast<const unsigned char*>(buffer.data()), count);
    size += count;
    if (count < buffer.size()) break;
  }
  const bool whole = size == sample.size();
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (start) *start = {sample, whole};
  if (failed) {
    error = "the file cannot be read";
    return false;
  }
  found = diagnoseStart(sample);
  // The bytes of UTF-16 or UTF-32 text divide into no lines of delimited text.
  const bool wide = std::any_of(found.begin(), found.end(), [](const Diagnosis& finding) {
    return finding.kind == Diagnosis::Kind::utf16 || finding.kind == Diagnosis::Kind::utf32;
  });
  const char own = comma ? ',' : '\t';
  bool oneField = false;
  if (const char other = wide ? 0 : otherDelimiter(sample, whole, own, oneField)) {
    std::string message = std::string("the fields of each line are separated by ") + pluralName(other);
    if (other == ';' && comma) message += ", as spreadsheets save \"CSV\" in locales with a decimal comma";
    const std::size_t stray = other == ',' && oneField ? strayQuotationMark(sample) : std::string::npos;
    if (stray != std::string::npos)
      message += ", which recognition did not see: the quotation mark at line " + lineOf(path, stray) + " (offset " +
                 std::to_string(stray) + ") stands inside a field, and recognition takes it to open a quoted "
                 "stretch that hides the commas after it, so the module reads each line as one field; "
                 "--format csv reads the file as CSV";
    else if (oneField)
      message += std::string(": the module divides fields at ") + pluralName(own) + " only, so it reads each line "
                 "as one field";
    else if (comma)
      message += ": the module divides fields at commas only, so it splits numbers at their decimal commas";
    else
      message += std::string(": the module divides fields at tabs only, so the ") + pluralName(other) +
                 " stay in the text of its fields";
    found.push_back({Diagnosis::Kind::otherDelimiter, message, true});
  }
  const LineEndCounts ends = lineEndsOutsideQuotes(sample);
  if (!wide && ends.lineFeedsAlone && ends.lineFeedsAlone >= ends.carriageReturns)
    found.push_back({Diagnosis::Kind::lineFeedsAlone,
                     "its lines end with LF alone" +
                         std::string(ends.carriageReturns ? "" : " (its only CRs stand inside quoted fields)") +
                         ", which the module reads as text: it ends a line only at a CR, so the records run "
                         "into each other",
                     true});
  if (scanner.inQuotes())
    found.push_back({Diagnosis::Kind::unclosedQuote,
                     "the quotation mark at line " + lineOf(path, scanner.openedAt()) + " (offset " +
                         std::to_string(scanner.openedAt()) + ") opens a quoted field that is never closed, so the "
                         "module reads the rest of the file, " + std::to_string(size - scanner.openedAt() - 1) +
                         " bytes, as that one field; close the field with a quotation mark, or double each "
                         "quotation mark that stands for itself (\"\")"});
  if (leadBytes.swallowed())
    found.push_back({Diagnosis::Kind::swallowedByLeadByte,
                     swallowedByLeadByte(leadBytes, ansi, lineOf(path, leadBytes.offset() - 1))});
  return true;
}

}  // namespace tabrik::tool
