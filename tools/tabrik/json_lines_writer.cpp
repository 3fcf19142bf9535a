// The JSON Lines writer of import.
#include "json_lines_writer.h"

#define FMT_HEADER_ONLY
#include <fmt/format.h>

#include <algorithm>

#include "encoding.h"

namespace tabrik::tool {

void JsonLinesWriter::string(std::string& text, const char* bytes, std::size_t size) {
  text += '"';
  encoding_.appendJson(text, bytes, size);
  text += '"';
}

void JsonLinesWriter::names(const std::vector<std::string>& names) {
  std::string& text = out_.text();
  text += '[';
  for (std::size_t index = 0; index < names.size(); ++index) {
    if (index) text += ',';
    string(text, names[index].data(), names[index].size());
  }
  text += "]\n";
  out_.appended();
}

void JsonLinesWriter::record(const RecordView& record) {
  std::string& text = out_.text();
  // Each field opens with its separator, its key and the string's quotation mark in one piece.
  char opening[16];
  for (std::size_t index = 0; index < record.size(); ++index) {
    const FieldView& field = record[index];
    const fmt::format_int number(field.number);
    char* at = opening;
    *at++ = index ? ',' : '{';
    *at++ = '"';
    at = std::copy_n(number.data(), number.size(), at);
    at = std::copy_n("\":\"", 3, at);
    text.append(opening, std::size_t(at - opening));
    encoding_.appendJson(text, field.bytes, field.size);
    text += '"';
  }
  text += record.size() ? "}\n" : "{}\n";
  out_.appended();
}

}  // namespace tabrik::tool
