// Aligned text tables: column widths, rows and the rule under the header.
#include "table.h"

#include <utf8proc.h>

#include <algorithm>

namespace tabrik::tool {

namespace {

TableCells cellsOf(const TableRow& row) { return TableCells(row.begin(), row.end()); }

// What stands for the end of a cell that is cut.
constexpr std::string_view CUT = "\xE2\x80\xA6";  // U+2026, one column

// The bytes of the longest start of cell that takes at most columns, and the columns it takes.
std::size_t startOfWidth(std::string_view cell, std::size_t columns, std::size_t& taken) {
  taken = 0;
  std::size_t at = 0;
  while (at < cell.size()) {
    utf8proc_int32_t codePoint = 0;
    const utf8proc_ssize_t length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(cell.data() + at),
                                                     utf8proc_ssize_t(cell.size() - at), &codePoint);
    // A byte that is not UTF-8 shows as one replacement character.
    const std::size_t step = length > 0 ? std::size_t(length) : 1;
    const std::size_t width = length > 0 ? std::size_t(std::max(0, utf8proc_charwidth(codePoint))) : 1;
    if (taken + width > columns) break;
    taken += width;
    at += step;
  }
  return at;
}

}  // namespace

std::size_t widthOf(std::string_view cell) {
  // ASCII, the common case, takes a column a byte.
  if (std::all_of(cell.begin(), cell.end(), [](char c) { return (c & 0x80) == 0; })) return cell.size();
  std::size_t taken = 0;
  startOfWidth(cell, SIZE_MAX, taken);
  return taken;
}

void TableLayout::shortenTo(std::size_t columns) { longest_ = std::max<std::size_t>(columns, 1); }

void TableLayout::measure(std::size_t column, std::size_t width) {
  if (widths_.size() <= column) widths_.resize(column + 1);
  widths_[column] = std::max(widths_[column], std::min(width, longest_));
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
    std::size_t width = widthOf(row[column]);
    if (width > longest_) {
      out += row[column].substr(0, startOfWidth(row[column], longest_ - 1, width));
      out += CUT;
      ++width;
    } else {
      out += row[column];
    }
    // The row's last cell ends the line: padding there would only be trimmed again.
    if (column + 1 == row.size()) break;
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
