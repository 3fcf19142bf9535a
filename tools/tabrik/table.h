// Aligned text tables for the terminal: the cells are UTF-8, and a column is as wide as its
// widest cell in code points.
#pragma once
#include <string>
#include <vector>

namespace tabrik::tool {

using TableRow = std::vector<std::string>;

// The header row, a rule of dashes under it, then the rows; rows may be shorter than the header.
std::string formatTable(const TableRow& header, const std::vector<TableRow>& rows);

}  // namespace tabrik::tool
