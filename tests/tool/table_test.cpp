// The table layout of import --output table: cells padded to their columns two spaces apart,
// no trailing spaces, rows shorter than the table, and the last cell of a row never padded,
// whatever the width of its column.
#include <gtest/gtest.h>

#include <cstdint>

#include "table.h"

namespace tabrik::tool {
namespace {

TEST(Table, RowsArePaddedToTheirColumnsWithoutTrailingSpaces) {
  struct Case {
    const char* name;
    TableRow header;
    std::vector<TableRow> rows;
    std::string expected;
  };
  const Case cases[] = {
      {"aligned", {"id", "name"}, {{"1", "Łukasz"}, {"22", "Jan"}}, "id  name\n--  ------\n1   Łukasz\n22  Jan\n"},
      {"a wide last column", {"a", "b"}, {{"x", "a long last cell"}, {"y", "z"}},
       "a  b\n-  ----------------\nx  a long last cell\ny  z\n"},
      {"a short row", {"a", "b", "c"}, {{"first"}, {"1", "2", "3"}}, "a      b  c\n-----  -  -\nfirst\n1      2  3\n"},
      {"empty last cells", {"a", "b", "c"}, {{"x", "", ""}, {"", "", ""}}, "a  b  c\n-  -  -\nx\n\n"},
      {"spaces ending the last cell", {"a", "b"}, {{"x", "y  "}, {"x", "   "}}, "a  b\n-  ---\nx  y\nx\n"},
      {"an empty cell between", {"a", "b", "c"}, {{"", "", "z"}}, "a  b  c\n-  -  -\n      z\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatTable(c.header, c.rows), c.expected);
  }
}

// A last column wider than any memory could hold in spaces: the row is written all the same,
// as its last cell is not padded.
TEST(Table, TheLastCellIsNotPaddedToItsColumn) {
  TableLayout layout;
  layout.measure(0, 3);
  layout.measure(1, SIZE_MAX / 2);
  std::string out;
  ASSERT_NO_THROW(layout.appendRow(out, TableCells{"a", "b"}));
  ASSERT_NO_THROW(layout.appendRow(out, TableCells{"long", "c"}));
  ASSERT_NO_THROW(layout.appendRow(out, TableCells{"d"}));
  EXPECT_EQ(out, "a    b\nlong  c\nd\n");
}

}  // namespace
}  // namespace tabrik::tool
