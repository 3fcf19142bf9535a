// Aligned text tables: column widths, rows and the rule under the header.
#include "table.h"

#include <algorithm>

namespace tabrik::tool {

namespace {

TableCells cellsOf(const TableRow& row) { return TableCells(row.begin(), row.end()); }

}  // namespace

std::size_t widthOf(std::string_view cell) {
  // Every byte of UTF-8 except a continuation byte begins a code point.
  return std::size_t(std::count_if(cell.begin(), cell.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

void TableLayout::measure(std::size_t column, std::size_t width) {
  if (widths_.size() <= column) widths_.resize(column + 1);
  widths_[column] = std::max(widths_[column], width);
}

void TableLayout::measure(const TableCells& row) {
  if (widths_.size() < row.size()) widths_.resize(row.size());
  for (std::size_t column = 0; column < row.size(); ++column) measure(column, widthOf(row[column]));
}

void TableLayout::appendRule(std::string& out) const {
  TableRow rule;
  for (std::size_t width : widths_) rule.push_back(std::string(width, '-'));
  appendRow(out, cellsOf(rule));
}

void TableLayout::appendRow(std::string& out, const TableCells& row) const {
  const std::size_t start = out.size();
  for (std::size_t column = 0; column < row.size(); ++column) {
    if (column) out += "  ";
    out += row[column];
    // The row's last cell ends the line: padding there would only be trimmed again.
    if (column + 1 == row.size()) break;
    const std::size_t width = widthOf(row[column]);
    // A row measured after the layout (a file that changed between the passes) is not padded.
    if (column < widths_.size() && width < widths_[column]) out.append(widths_[column] - width, ' ');
  }
  const std::size_t last = out.find_last_not_of(' ');
  out.erase(last == std::string::npos || last < start ? start : last + 1);
  out += '\n';
}

std::string formatTable(const TableRow& header, const std::vector<TableRow>& rows) {
  TableLayout layout;
  layout.measure(cellsOf(header));
  for (const TableRow& row : rows) layout.measure(cellsOf(row));
  std::string out;
  layout.appendRow(out, cellsOf(header));
  layout.appendRule(out);
  for (const TableRow& row : rows) layout.appendRow(out, cellsOf(row));
  return out;
}

}  // namespace tabrik::tool
