// Aligned text tables for the terminal: the cells are UTF-8, and a column is as wide as its
// widest cell in the columns of a terminal (utf8proc's widths: an East Asian wide character
// takes two, a combining mark none). A table can be laid out in two passes, so that its rows need not
// be held: measure every row, then write them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tabrik::tool {

using TableRow = std::vector<std::string>;
using TableCells = std::vector<std::string_view>;

// The width of a cell in the columns of a terminal.
std::size_t widthOf(std::string_view cell);

class TableLayout {
 public:
  // Cells wider than columns are cut to that many, their end shown by an ellipsis.
  void shortenTo(std::size_t columns);
  void measure(std::size_t column, std::size_t width);
  void measure(const TableCells& row);
  // The rule of dashes under the header.
  void appendRule(std::string& out) const;
  // The row's cells, each padded to its column and two spaces apart, without trailing spaces.
  // A row may be shorter than the table.
  void appendRow(std::string& out, const TableCells& row) const;

 private:
  std::vector<std::size_t> widths_;
  std::size_t longest_ = SIZE_MAX;
};

// The header row, a rule of dashes under it, then the rows; rows may be shorter than the header.
std::string formatTable(const TableRow& header, const std::vector<TableRow>& rows);

}  // namespace tabrik::tool
