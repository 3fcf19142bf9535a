// What is wrong with a file that the module would read otherwise than its maker meant, and what
// to do about it. Part of the tool; calls file_names and line_ends. Each finding comes from the
// file's bytes: a UTF-8 byte order mark, UTF-16 text, a file separated by semicolons, and a
// quotation mark that is never closed, and a byte that the ANSI code page's characters of two
// bytes make swallow a delimiter, a quotation mark or a line end.
#pragma once
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace tabrik::tool {

struct Diagnosis {
  enum class Kind { byteOrderMark, utf16, semicolons, unclosedQuote, swallowedByLeadByte };
  Kind kind;
  std::string message;  // what is wrong, then what to do
};

// The ANSI code page whose lead bytes the module pairs with the byte after them.
struct AnsiCodePage {
  unsigned number = 0;
  std::bitset<256> leadBytes;
};

// The findings in the file at path, read through once, for the format that the module would
// read it in (comma: CSV, else TSV) under the ANSI code page ansi. False, with what failed in
// error, when it cannot be read.
bool diagnoseFile(const std::string& path, bool comma, const AnsiCodePage& ansi, std::vector<Diagnosis>& found,
                  std::string& error);

// How many fields the first line of the file holds as the module reads it (comma: CSV, else
// TSV): the names of a header line, past which the module's field map gives generated names.
// 0 when the file cannot be read.
std::size_t fieldsOfFirstLine(const std::string& path, bool comma);

// The findings in the first bytes of a file, for a file that the module would not take:
// the byte order mark and UTF-16.
std::vector<Diagnosis> diagnoseStart(const std::string& start);

}  // namespace tabrik::tool
