// The character set of a file's text, from its first bytes: a byte order mark decides; else text
// that is valid UTF-8 is UTF-8; else uchardet guesses, and where its guess is of the same script
// as the ANSI code page of the machine and that page reads the sample too, the page is taken,
// since the file most likely came from a program on such a machine. Part of the tool, for
// prepare; calls uchardet and prepare_charset.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tabrik::tool {

struct CharsetGuess {
  std::string name;           // for TextCharset::named; empty when nothing fits
  std::size_t markBytes = 0;  // the byte order mark, which is no text
  std::string how;            // "byte order mark", "valid UTF-8", "guessed", ...
};

// ansiName: the set of the machine's ANSI code page, as TextCharset names it. whole: the sample
// is all of the file.
CharsetGuess sniffCharset(std::string_view sample, bool whole, const std::string& ansiName);

}  // namespace tabrik::tool
