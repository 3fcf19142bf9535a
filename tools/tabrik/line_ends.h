// Line ends and quotation marks of delimited text as the module reads it. Part of the tool;
// calls the C library's files, file_names and output_file. The scanner follows the module's field rules: a quotation
// mark opens a quoted section only as the first character of a field (after blanks in the comma
// format), a doubled one inside stands for itself, and a closed section is never reopened. The
// rewrite gives every LF that ends a line alone a CR before it: a CR LF stays, a lone CR stays,
// an LF inside a quoted section stays, so that the module reads from the new file the fields
// that an RFC 4180 reader reads from the old one.
#pragma once
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "tabrik/result.h"

namespace tabrik::tool {

class QuoteScanner {
 public:
  // The comma format drops blanks before the first character of a field; the tab format keeps
  // them. Another delimiter, with the comma format's blanks, reads text as such a format would.
  explicit QuoteScanner(bool comma) : QuoteScanner(comma ? ',' : '\t', comma) {}
  QuoteScanner(char delimiter, bool dropsBlanks);

  // Goes over the next bytes of the file. With watched (a string of bytes) appends to found the
  // index in data of each of those bytes that stands outside quoted sections.
  void scan(const char* data, std::size_t size, const char* watched = nullptr, std::vector<std::size_t>* found = nullptr);

  // The bytes so far end inside a quoted section, opened by the quotation mark at openedAt.
  bool inQuotes() const { return state_ == State::quoted; }
  std::uint64_t openedAt() const { return openedAt_; }

 private:
  enum class State { unquoted, quoted, quoteInQuotes };
  static constexpr int NOTHING = 256;  // before the first byte

  bool startsField(const char* data, std::size_t at) const;

  char delimiter_;
  bool comma_;  // blanks before a field's first character are dropped
  State state_ = State::unquoted;
  std::uint64_t offset_ = 0;  // of data[0] in the file
  std::uint64_t openedAt_ = 0;
  int lastNonBlank_ = NOTHING;  // the last byte before data, blanks of the comma format passed over
};

// Copies in to out with each LF that ends a line alone written as CR LF; changed counts them.
// False, with what failed in error, when a file cannot be read or written.
bool rewriteLineEnds(std::FILE* in, std::FILE* out, bool comma, std::uint64_t& changed, std::string& error);

// The file at from rewritten so into to ("-": standard output), or into itself when to is empty,
// through the safe replacement of output_file: a failure leaves every file as it was, and a file
// rewritten into itself that needs no change is not touched. The failure names no file; it
// concerns from when its step is "input", else the output.
std::optional<Failure> rewriteLineEndsOf(const std::string& from, const std::string& to, bool comma,
                                         std::uint64_t& changed, std::ostream& standardOutput);

}  // namespace tabrik::tool
