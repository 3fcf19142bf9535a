// The JSON Lines writer of import.
#include "json_lines_writer.h"

#define FMT_HEADER_ONLY
#include <fmt/format.h>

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
  text += '{';
  for (std::size_t index = 0; index < record.size(); ++index) {
    const FieldView& field = record[index];
    if (index) text += ',';
    const fmt::format_int number(field.number);
    text += '"';
    text.append(number.data(), number.size());
    text += "\":";
    string(text, field.bytes, field.size);
  }
  text += "}\n";
  out_.appended();
}

}  // namespace tabrik::tool
