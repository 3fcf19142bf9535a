// The findings: the start of the file for its marks and UTF-16, a sample of its first records for
// semicolons, and the whole of it for the quotation state at its end.
#include "diagnosis.h"

#include <algorithm>
#include <cstdio>

#include "file_names.h"
#include "line_ends.h"

namespace tabrik::tool {

namespace {

constexpr std::size_t SAMPLE = 64 * 1024;
constexpr std::size_t SAMPLED_LINES = 50;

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

// Semicolons that divide every sampled line into as many fields as the first, where commas do
// not: the "CSV" that spreadsheets save in the many locales that write a decimal comma.
bool separatedBySemicolons(const std::string& sample, bool whole) {
  const std::vector<std::size_t> semicolons = delimitersPerLine(sample, ';', whole);
  const std::vector<std::size_t> commas = delimitersPerLine(sample, ',', whole);
  if (semicolons.empty() || semicolons[0] == 0 || (!commas.empty() && commas[0] >= semicolons[0])) return false;
  const std::size_t matching = std::size_t(std::count(semicolons.begin(), semicolons.end(), semicolons[0]));
  return matching * 10 >= semicolons.size() * 9;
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

std::vector<Diagnosis> diagnoseStart(const std::string& start) {
  std::vector<Diagnosis> found;
  if (start.compare(0, 3, "\xEF\xBB\xBF") == 0)
    found.push_back({Diagnosis::Kind::byteOrderMark,
                     "the file begins with a UTF-8 byte order mark (EF BB BF), which the module reads as text of "
                     "the first field (a header's first name then begins with \\ufeff); save the file as UTF-8 "
                     "without a byte order mark"});
  if (const char* order = utf16Order(start))
    found.push_back({Diagnosis::Kind::utf16,
                     std::string("the file is UTF-16 text (") + order +
                         "), whose characters the module cannot read: it reads text of one or two bytes a "
                         "character; save the file as UTF-8 (then read it with --encoding utf-8, the default)"});
  return found;
}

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
                  std::string& error) {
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
  if (failed) {
    error = "the file cannot be read";
    return false;
  }
  found = diagnoseStart(sample);
  if (comma && separatedBySemicolons(sample, whole))
    found.push_back({Diagnosis::Kind::semicolons,
                     "the fields of each line are separated by semicolons, as spreadsheets save \"CSV\" in locales "
                     "with a decimal comma: the module divides fields at commas only, so it splits numbers at "
                     "their decimal commas; save the file as CSV with commas, or as tab-separated text (TSV)"});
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
