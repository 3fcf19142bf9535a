// What is wrong with a file that the module would read otherwise than its maker meant, and what
// to do about it. Part of the tool; calls file_names and line_ends. Each finding comes from the
// file's bytes: a UTF-8 byte order mark, UTF-16 or UTF-32 text, fields separated by another
// delimiter than the format's (semicolons, vertical bars, colons, tabs in CSV, or commas that a
// stray quotation mark hid from recognition), lines that end with LF alone, a quotation mark
// that is never closed, and a byte that the ANSI code page's characters of two bytes make
// swallow a delimiter, a quotation mark or a line end. Most of them are mended by
// 'tabrik prepare', which the finding then names.
#pragma once
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace tabrik::tool {

struct Diagnosis {
  enum class Kind {
    byteOrderMark, utf16, utf32, otherDelimiter, lineFeedsAlone, unclosedQuote, swallowedByLeadByte, notInEncoding
  };
  Kind kind;
  std::string message;  // what is wrong, then what to do, where it is not prepare
  bool prepareMends = false;  // a copy that 'tabrik prepare' writes is read as meant
};

// The remedy of a finding that prepare mends, for the file as the user named it (shown).
std::string prepareRemedy(const std::string& shown);

// The message of a finding with its remedy, for the file as the user named it.
std::string adviceOf(const Diagnosis& finding, const std::string& shown);

// The ANSI code page whose lead bytes the module pairs with the byte after them.
struct AnsiCodePage {
  unsigned number = 0;
  std::bitset<256> leadBytes;
};

// The first bytes of a file, which the findings about its start are made on.
struct FileStart {
  std::string bytes;
  bool whole = false;  // they are the whole file
};

// The findings in the file at path, read through once, for the format that the module would
// read it in (comma: CSV, else TSV) under the ANSI code page ansi. False, with what failed in
// error, when it cannot be read. With start, the first bytes that it read go there, for the
// findings that need more than this layer knows.
bool diagnoseFile(const std::string& path, bool comma, const AnsiCodePage& ansi, std::vector<Diagnosis>& found,
                  std::string& error, FileStart* start = nullptr);

// How many fields the first line of the file holds as the module reads it (comma: CSV, else
// TSV): the names of a header line, past which the module's field map gives generated names.
// 0 when the file cannot be read.
std::size_t fieldsOfFirstLine(const std::string& path, bool comma);

// A byte as 0x followed by two hexadecimal digits.
std::string hexByte(unsigned char byte);

// The findings in the first bytes of a file, for a file that the module would not take:
// the byte order mark, UTF-16 and UTF-32.
std::vector<Diagnosis> diagnoseStart(const std::string& start);

// Where the first bytes of a file have LFs and no CR: whether an LF stands outside the quoted
// fields of the comma format, so that line-ends has a line end to change.
bool lineFeedOutsideQuotes(const std::string& start);

}  // namespace tabrik::tool
