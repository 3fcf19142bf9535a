// Lines written backwards: every line once, the last first, also when a line is longer than a
// block and when lines lie across the blocks.
#include <gtest/gtest.h>

#include <sstream>

#include "backwards.h"

namespace tabrik::tool {
namespace {

std::string backwards(const std::vector<std::string>& lines) {
  BackwardLines store;
  EXPECT_TRUE(store.good());
  for (const std::string& line : lines) store.add(line + "\n");
  std::ostringstream out;
  EXPECT_TRUE(store.writeBackwards(out));
  return out.str();
}

TEST(BackwardLines, EveryLineComesOnceTheLastFirst) {
  EXPECT_EQ(backwards({}), "");
  EXPECT_EQ(backwards({"one"}), "one\n");
  EXPECT_EQ(backwards({"1", "", "3"}), "3\n\n1\n");
  // Lines across the blocks, and one line longer than three blocks.
  std::vector<std::string> lines;
  for (int number = 0; number < 200000; ++number) lines.push_back("{\"1\":\"" + std::to_string(number) + "\"}");
  lines.insert(lines.begin() + 1000, std::string(3u << 20, 'x'));
  std::string expected;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) expected += *line + "\n";
  EXPECT_TRUE(backwards(lines) == expected);
}

}  // namespace
}  // namespace tabrik::tool
