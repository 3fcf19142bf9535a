#include "table.h"

#include <algorithm>

namespace tabrik::tool {

namespace {

std::size_t widthOf(const std::string& cell) {
  // Every byte of UTF-8 except a continuation byte begins a code point.
  return std::size_t(std::count_if(cell.begin(), cell.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

void appendRow(std::string& out, const TableRow& row, const std::vector<std::size_t>& widths) {
  std::string line;
  for (std::size_t column = 0; column < row.size(); ++column) {
    if (column) line += "  ";
    line += row[column];
    line.append(widths[column] - widthOf(row[column]), ' ');
  }
  line.erase(line.find_last_not_of(' ') + 1);
  out += line + "\n";
}

}  // namespace

std::string formatTable(const TableRow& header, const std::vector<TableRow>& rows) {
  std::vector<std::size_t> widths;
  auto measure = [&](const TableRow& row) {
    if (widths.size() < row.size()) widths.resize(row.size());
    for (std::size_t column = 0; column < row.size(); ++column)
      widths[column] = std::max(widths[column], widthOf(row[column]));
  };
  measure(header);
  for (const TableRow& row : rows) measure(row);
  TableRow rule;
  for (std::size_t width : widths) rule.push_back(std::string(width, '-'));
  std::string out;
  appendRow(out, header, widths);
  appendRow(out, rule, widths);
  for (const TableRow& row : rows) appendRow(out, row, widths);
  return out;
}

}  // namespace tabrik::tool
