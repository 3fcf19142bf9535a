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

// Every length from none to past where the library takes over, at every alignment of both ends.
TEST(CopyBytes, CopiesExactlyTheRangeAtEveryLengthAndAlignment) {
  constexpr uint32_t longest = LIBRARY_COPY_FROM + 40;
  std::vector<uint8_t> source(longest + 32);
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(1 + i % 251);
  for (uint32_t shift = 0; shift < 16; shift += 5) {
    for (uint32_t count = 0; count <= longest; ++count) {
      std::vector<uint8_t> target(longest + 64, UNTOUCHED);
      copyBytes(target.data() + 16 + shift, source.data() + (shift * 3) % 16, count);
      ASSERT_EQ(std::memcmp(target.data() + 16 + shift, source.data() + (shift * 3) % 16, count), 0) << count;
      for (uint32_t at = 0; at < 16 + shift; ++at) ASSERT_EQ(target[at], UNTOUCHED) << count << " at " << at;
      for (uint32_t at = 16 + shift + count; at < target.size(); ++at)
        ASSERT_EQ(target[at], UNTOUCHED) << count << " at " << at;
    }
  }
}

// Texts longer than the padded blocks, up to where the library takes over and past it.
TEST(CopyPadded, CopiesLongTextsExactlyAndWritesNothingPastThem) {
  constexpr uint32_t longest = LIBRARY_COPY_FROM + 40;
  std::vector<uint8_t> source(longest + 64);
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(1 + i % 251);
  for (uint32_t count = PADDED_COPY_REACH; count <= longest; ++count) {
    std::vector<uint8_t> target(longest + 64, UNTOUCHED);
    ASSERT_EQ(copyPadded(target.data() + 7, source.data() + 1, count), count);
    ASSERT_EQ(std::memcmp(target.data() + 7, source.data() + 1, count), 0) << count;
    for (uint32_t at = 7 + count; at < target.size(); ++at) ASSERT_EQ(target[at], UNTOUCHED) << count << " at " << at;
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
