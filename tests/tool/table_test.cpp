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

// A column is as wide as a terminal shows its cells: an East Asian wide character takes two
// columns, a combining mark none, a byte that is not UTF-8 one.
TEST(Table, WideCharactersTakeTwoColumns) {
  EXPECT_EQ(widthOf("\xE6\x9D\xB1\xE4\xBA\xAC"), 4u);  // 東京
  EXPECT_EQ(widthOf("e\xCC\x81"), 1u);                  // e and a combining acute accent
  EXPECT_EQ(widthOf("\xC5\x81\xC3\xB3" "d\xC5\xBA"), 4u);  // Łódź
  EXPECT_EQ(widthOf("a\xFF"), 2u);
  EXPECT_EQ(formatTable({"city", "n"}, {{"\xE6\x9D\xB1\xE4\xBA\xAC", "1"}, {"Oslo", "2"}, {"\xE5\xA4\xA7\xE9\x98\xAA\xE5\xB8\x82", "3"}}),
            "city    n\n------  -\n\xE6\x9D\xB1\xE4\xBA\xAC    1\nOslo    2\n\xE5\xA4\xA7\xE9\x98\xAA\xE5\xB8\x82  3\n");
}

// Cells wider than the limit are cut to it, an ellipsis in the last column they keep; a wide
// character that would cross the limit goes whole.
TEST(Table, LongCellsAreShortenedToTheLimit) {
  TableLayout layout;
  layout.shortenTo(5);
  const TableCells rows[] = {{"abcdefgh", "x"}, {"abc", "y"}, {"\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD", "z"}};
  for (const TableCells& row : rows) layout.measure(row);
  std::string out;
  for (const TableCells& row : rows) layout.appendRow(out, row);
  EXPECT_EQ(out, "abcd\xE2\x80\xA6  x\nabc    y\n\xE6\x9D\xB1\xE4\xBA\xAC\xE2\x80\xA6  z\n");
}

}  // namespace
}  // namespace tabrik::tool
