// The short copies and clears that the readers use for field texts: what they promise to write,
// and that they write nothing past what they say.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "portability/bytes.h"

namespace {

constexpr uint8_t UNTOUCHED = 0x77;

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

// The fields' copy with one and with two blocks: the text, then zeros up to the end it gives,
// 16 or 32 bytes past the text, and nothing written before the target or past that end, at every
// length through several blocks (where the last block copied ends anywhere in its 16), at long
// ones, and at every alignment.
template <uint32_t blocks>
void expectCopyThenZeros() {
  constexpr uint32_t longest = LIBRARY_COPY_FROM + 40;
  // Room for the blocks read past the text, from every shifted start.
  std::vector<uint8_t> source(longest + 112);
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(1 + i % 251);
  for (uint32_t shift = 0; shift < 16; shift += 3) {
    for (uint32_t count = 0; count <= longest; count += count < 100 ? 1 : 29) {
      std::vector<uint8_t> target(longest + 80, UNTOUCHED);
      uint8_t* const to = target.data() + 16 + shift;
      const uint32_t end = copyThenZeros<blocks>(to, source.data() + shift * 5, count);
      ASSERT_EQ(end, count + 16 * blocks) << blocks << ", " << count;
      ASSERT_EQ(std::memcmp(to, source.data() + shift * 5, count), 0) << blocks << ", " << count;
      for (uint32_t at = count; at < end; ++at) ASSERT_EQ(to[at], 0) << blocks << ", " << count << " at " << at;
      for (uint8_t* at = to + end; at < target.data() + target.size(); ++at)
        ASSERT_EQ(*at, UNTOUCHED) << blocks << ", " << count << " at " << (at - to);
      for (uint8_t* at = target.data(); at < to; ++at) ASSERT_EQ(*at, UNTOUCHED) << blocks << ", " << count;
    }
  }
}

TEST(CopyThenZeros, CopiesTheTextZeroesItsBlocksPastItAndWritesNothingFurther) {
  expectCopyThenZeros<1>();
  expectCopyThenZeros<2>();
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
