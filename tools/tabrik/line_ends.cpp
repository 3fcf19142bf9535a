// The quotation state of delimited text, found by jumping from one quotation mark (and, for the
// rewrite, one LF) to the next, and the rewrite of lone LF line ends.
#include "line_ends.h"

#include <emmintrin.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "file_names.h"
#include "output_file.h"
#include "tabrik/records.h"

namespace tabrik::tool {

namespace {

// The index of the first quotation mark in data from at, or size: sixteen bytes at a time, as
// the marks of most text lie too close together for a call of memchr to pay.
std::size_t nextQuote(const char* data, std::size_t at, std::size_t size) {
  const __m128i quote = _mm_set1_epi8('"');
  for (; size - at >= 16; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    if (const unsigned marks = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, quote))))
      return at + std::size_t(__builtin_ctz(marks));
  }
  const void* found = std::memchr(data + at, '"', size - at);
  return found ? std::size_t(static_cast<const char*>(found) - data) : size;
}

}  // namespace

// A quotation mark outside a quoted section opens one when no byte of its field comes before
// it: the byte before it (blanks of the comma format passed over) ends a field or a line, or
// there is none.
bool QuoteScanner::startsField(const char* data, std::size_t at) const {
  std::size_t back = at;
  while (back > 0 && comma_ && data[back - 1] == ' ') --back;
  const int before = back > 0 ? static_cast<unsigned char>(data[back - 1]) : lastNonBlank_;
  return before == NOTHING || before == delimiter_ || before == '\r' || before == '\n';
}

QuoteScanner::QuoteScanner(char delimiter, bool dropsBlanks) : delimiter_(delimiter), comma_(dropsBlanks) {}

void QuoteScanner::scan(const char* data, std::size_t size, const char* watched, std::vector<std::size_t>* found) {
  bool isWatched[256] = {};
  for (const char* byte = watched; byte && *byte; ++byte) isWatched[static_cast<unsigned char>(*byte)] = true;
  std::size_t at = 0;
  while (at < size) {
    if (state_ == State::quoteInQuotes) {
      // A quotation mark inside: doubled it stands for itself, else it closed the section.
      state_ = data[at] == '"' ? State::quoted : State::unquoted;
      if (state_ == State::quoted) ++at;
      continue;
    }
    if (state_ == State::quoted) {
      at = nextQuote(data, at, size);
      if (at == size) break;
      ++at;
      state_ = State::quoteInQuotes;
      continue;
    }
    // Outside quotes: the next quotation mark, and the next watched byte when there are any.
    std::size_t next = at;
    if (found) {
      while (next < size && data[next] != '"' && !isWatched[static_cast<unsigned char>(data[next])]) ++next;
    } else {
      next = nextQuote(data, at, size);
    }
    if (next == size) break;
    if (data[next] != '"') {
      found->push_back(next);
    } else if (startsField(data, next)) {
      state_ = State::quoted;
      openedAt_ = offset_ + next;
    }
    at = next + 1;
  }
  if (size) {
    std::size_t back = size;
    while (back > 0 && comma_ && data[back - 1] == ' ') --back;
    if (back > 0) lastNonBlank_ = static_cast<unsigned char>(data[back - 1]);
  }
  offset_ += size;
}

bool rewriteLineEnds(std::FILE* in, std::FILE* out, bool comma, std::uint64_t& changed, std::string& error) {
  QuoteScanner scanner(comma);
  std::vector<char> buffer(1 << 20);
  std::vector<std::size_t> lineFeeds;
  char lastByte = 0;  // of the previous read
  changed = 0;
  for (;;) {
    const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), in);
    if (count == 0) break;
    lineFeeds.clear();
    scanner.scan(buffer.data(), count, "\n", &lineFeeds);
    // An LF that a CR comes before ends its line as the module wants already.
    lineFeeds.erase(std::remove_if(lineFeeds.begin(), lineFeeds.end(),
                                   [&](std::size_t at) { return (at ? buffer[at - 1] : lastByte) == '\r'; }),
                    lineFeeds.end());
    lastByte = buffer[count - 1];
    std::size_t from = 0;
    bool written = true;
    for (std::size_t lineFeed : lineFeeds) {
      written = written && std::fwrite(buffer.data() + from, 1, lineFeed - from, out) == lineFeed - from &&
                std::fputc('\r', out) != EOF;
      from = lineFeed;
    }
    written = written && std::fwrite(buffer.data() + from, 1, count - from, out) == count - from;
    if (!written) {
      error = "the new file cannot be written";
      return false;
    }
    changed += lineFeeds.size();
    if (count < buffer.size()) break;
  }
  if (std::ferror(in)) {
    error = "the file cannot be read";
    return false;
  }
  if (std::fflush(out) != 0) {
    error = "the new file cannot be written";
    return false;
  }
  return true;
}

std::optional<Failure> rewriteLineEndsOf(const std::string& from, const std::string& to, bool comma,
                                         std::uint64_t& changed, std::ostream& standardOutput) {
  changed = 0;
  // The output first: in place, the probe of the target must not meet the tool's own reading.
  Failure refusal;
  std::unique_ptr<OutputFile> output = OutputFile::prepare(to.empty() ? from : to, refusal);
  std::FILE* in = openFile(from, "rb");
  if (!in) return Failure{"input", statusOfCError(errno), {}, std::string(), false};
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> input(in, std::fclose);
  if (!output) return refusal;
  std::FILE* out = openFile(output->temporaryName(), "wb");
  if (!out) return Failure{"output", statusOfCError(errno), {}, "the new file cannot be opened", false};
  std::string error;
  const bool rewritten = rewriteLineEnds(in, out, comma, changed, error);
  const bool closed = std::fclose(out) == 0;
  if (!rewritten || !closed) {
    const bool reading = std::ferror(in) != 0;
    return Failure{reading ? "input" : "output", STATUS_IO, {}, closed ? error : "the new file cannot be written",
                   false};
  }
  // Nothing to change in place: the file stays as it is, its time and all.
  if (to.empty() && changed == 0) return std::nullopt;
  input.reset();
  return output->commit(standardOutput);
}

}  // namespace tabrik::tool
