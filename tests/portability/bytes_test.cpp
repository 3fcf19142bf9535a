// The short copies and clears that the readers use for field texts: what they promise to write,
// and that they write nothing past what they say.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "portability/bytes.h"

namespace {

constexpr uint8_t UNTOUCHED = 0x77;

TEST(CopyPadded, CopiesTheTextZeroesUpTo32BytesAndWritesNothingFurther) {
  std::vector<uint8_t> source(200);
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(1 + i % 250);
  for (uint32_t count = 0; count <= 100; ++count) {
    std::vector<uint8_t> target(200, UNTOUCHED);
    const uint32_t end = copyPadded(target.data() + 3, source.data() + 5, count);
    EXPECT_EQ(end, count < PADDED_COPY_REACH ? PADDED_COPY_REACH : count) << count;
    EXPECT_EQ(std::memcmp(target.data() + 3, source.data() + 5, count), 0) << count;
    for (uint32_t at = count; at < end; ++at) ASSERT_EQ(target[3 + at], 0) << count << " at " << at;
    for (uint32_t at = 3 + end; at < target.size(); ++at) ASSERT_EQ(target[at], UNTOUCHED) << count << " at " << at;
    for (uint32_t at = 0; at < 3; ++at) ASSERT_EQ(target[at], UNTOUCHED) << count;
  }
}

TEST(ZeroBlocks, ZeroesTheRangeInWholeBlocksOfAtLeast64Bytes) {
  for (uint32_t count = 1; count <= 100; ++count) {
    std::vector<uint8_t> target(200, UNTOUCHED);
    zeroBlocks(target.data() + 1, count);
    const uint32_t blocks = count <= 64 ? 64 : (count + 15) / 16 * 16;
    for (uint32_t at = 0; at < blocks; ++at) ASSERT_EQ(target[1 + at], 0) << count << " at " << at;
    for (uint32_t at = 1 + blocks; at < target.size(); ++at) ASSERT_EQ(target[at], UNTOUCHED) << count << " at " << at;
    ASSERT_EQ(target[0], UNTOUCHED) << count;
  }
}

}  // namespace
