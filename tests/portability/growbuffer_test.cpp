// The growable buffer. Both builds; the failed enlargement made by the OS (fault control)
// on Linux only, the one refused at the block limit on both.
#include <cstring>
#include <vector>

#include "portability_support.h"

using portability_test::lockCount;

namespace {

bool allZero(const uint8_t* data, uint32_t count) {
  for (uint32_t index = 0; index < count; ++index)
    if (data[index] != 0) return false;
  return true;
}

void expectEmpty(const GrowBuffer& buffer) {
  EXPECT_EQ(buffer.handle, nullptr);
  EXPECT_EQ(buffer.data, nullptr);
  EXPECT_EQ(buffer.capacity, 0u);
  EXPECT_EQ(buffer.headroom, 0u);
  EXPECT_EQ(buffer.increment, 0u);
}

// A buffer freed at the end of the test whatever happened.
struct LiveBuffer {
  LiveBuffer() { std::memset(&buffer, 0, sizeof buffer); }
  ~LiveBuffer() { growBufferFree(&buffer); }
  GrowBuffer buffer;
};

TEST(GrowBuffer, CreateFillsTheFieldsAndKeepsTheBlockLockedOnce) {
  LiveBuffer live;
  GrowBuffer& buffer = live.buffer;
  std::memset(&buffer, 0xCC, sizeof buffer);  // every field is set, none is left as it was
  growBufferCreate(&buffer, 100);
  ASSERT_NE(buffer.handle, nullptr);
  EXPECT_EQ(buffer.capacity, 100u);
  EXPECT_EQ(buffer.headroom, 256u);
  EXPECT_EQ(buffer.increment, 1024u);
  EXPECT_EQ(getSizedHandleSize(buffer.handle), 100);
  EXPECT_EQ(lockCount(buffer.handle), 1u);
  EXPECT_EQ(buffer.data, static_cast<uint8_t*>(GlobalLock(buffer.handle)) + 4);
  GlobalUnlock(buffer.handle);
}

TEST(GrowBuffer, CreateThatCannotAllocateLeavesNoBlockAndTheConstants) {
  GrowBuffer buffer;
  std::memset(&buffer, 0xCC, sizeof buffer);
  growBufferCreate(&buffer, 0x80000000u);  // a negative size for newSizedHandle: refused
  EXPECT_EQ(buffer.handle, nullptr);
  EXPECT_EQ(buffer.data, nullptr);
  EXPECT_EQ(buffer.capacity, 0u);
  EXPECT_EQ(buffer.headroom, 256u);
  EXPECT_EQ(buffer.increment, 1024u);
  growBufferFree(&buffer);  // nothing to free
}

TEST(GrowBuffer, EnsureOnAnEmptyBufferCreatesLengthPlus1280) {
  LiveBuffer live;
  GrowBuffer& buffer = live.buffer;
  EXPECT_EQ(growBufferEnsure(&buffer, 10), 1);
  ASSERT_NE(buffer.handle, nullptr);
  EXPECT_EQ(buffer.capacity, 10u + 1280u);
  EXPECT_EQ(getSizedHandleSize(buffer.handle), 1290);
  EXPECT_EQ(buffer.headroom, 256u);
  EXPECT_EQ(buffer.increment, 1024u);
  EXPECT_EQ(lockCount(buffer.handle), 1u);
}

TEST(GrowBuffer, EnsureKeepsExactly256BytesFreePastTheLength) {
  LiveBuffer live;
  GrowBuffer& buffer = live.buffer;
  ASSERT_EQ(growBufferEnsure(&buffer, 10), 1);
  SizedHandle handle = buffer.handle;
  uint8_t* data = buffer.data;
  // 10 + 1024 + 256 == 1290: exactly the headroom stays free, nothing changes.
  EXPECT_EQ(growBufferEnsure(&buffer, 10 + 1024), 0);
  EXPECT_EQ(buffer.handle, handle);
  EXPECT_EQ(buffer.data, data);
  EXPECT_EQ(buffer.capacity, 1290u);
  EXPECT_EQ(growBufferEnsure(&buffer, 0), 0);
  // One byte more: the capacity grows by that length plus 1280.
  EXPECT_EQ(growBufferEnsure(&buffer, 10 + 1024 + 1), 1);
  ASSERT_NE(buffer.handle, nullptr);
  EXPECT_EQ(buffer.capacity, 1290u + 1035u + 1280u);
  EXPECT_EQ(getSizedHandleSize(buffer.handle), int32_t(1290 + 1035 + 1280));
  EXPECT_EQ(buffer.headroom, 256u);
  EXPECT_EQ(buffer.increment, 1024u);
  EXPECT_EQ(lockCount(buffer.handle), 1u) << "one unlock and one new lock";
  EXPECT_EQ(buffer.data, static_cast<uint8_t*>(GlobalLock(buffer.handle)) + 4);
  GlobalUnlock(buffer.handle);
}

TEST(GrowBuffer, EnsureOnTheFieldBufferOf32000) {
  LiveBuffer live;
  GrowBuffer& buffer = live.buffer;
  growBufferCreate(&buffer, 32000);
  ASSERT_NE(buffer.handle, nullptr);
  EXPECT_EQ(growBufferEnsure(&buffer, 32000 - 256), 0);
  EXPECT_EQ(buffer.capacity, 32000u);
  EXPECT_EQ(growBufferEnsure(&buffer, 32000 - 256 + 1), 1);
  EXPECT_EQ(buffer.capacity, 32000u + (32000u - 255u) + 1280u) << "a buffer close to full roughly doubles";
}

TEST(GrowBuffer, EnlargingKeepsTheTextAndAddsZeroBytes) {
  LiveBuffer live;
  GrowBuffer& buffer = live.buffer;
  growBufferCreate(&buffer, 300);
  ASSERT_NE(buffer.handle, nullptr);
  std::memset(buffer.data, 0, 300);
  for (uint32_t index = 0; index < 100; ++index) buffer.data[index] = uint8_t('A' + index % 26);
  ASSERT_EQ(growBufferEnsure(&buffer, 100), 1);
  ASSERT_NE(buffer.data, nullptr);
  EXPECT_EQ(buffer.capacity, 300u + 100u + 1280u);
  for (uint32_t index = 0; index < 100; ++index) ASSERT_EQ(buffer.data[index], uint8_t('A' + index % 26));
  EXPECT_TRUE(allZero(buffer.data + 100, buffer.capacity - 100));
}

// The owner declares what it wrote (growBufferWritten), and the clear zeroes only that much: the
// payload must still end up all zero, as when every byte of the capacity is cleared.
TEST(GrowBuffer, ClearZeroesEveryPayloadByteAndKeepsDataAndLock) {
  LiveBuffer live;
  GrowBuffer& buffer = live.buffer;
  growBufferCreate(&buffer, 500);
  ASSERT_NE(buffer.handle, nullptr);
  uint8_t* data = buffer.data;
  // A new block's payload is not initialised: the first clear covers all of it.
  std::memset(buffer.data, 0x7E, buffer.capacity);
  growBufferClear(&buffer);
  EXPECT_EQ(buffer.data, data);
  EXPECT_EQ(buffer.capacity, 500u);
  EXPECT_TRUE(allZero(buffer.data, 500));
  EXPECT_EQ(lockCount(buffer.handle), 1u);
  // A second field's text, written and declared by the owner, then a clear.
  std::memset(buffer.data, 0x41, 40);
  growBufferWritten(&buffer, 40);
  growBufferClear(&buffer);
  EXPECT_TRUE(allZero(buffer.data, 500));
  // Up to the last byte of the payload.
  buffer.data[0] = 1;
  buffer.data[499] = 0x42;
  growBufferWritten(&buffer, 1);
  growBufferWritten(&buffer, 500);
  growBufferWritten(&buffer, 7);  // a shorter declaration later does not shrink what is cleared
  growBufferClear(&buffer);
  EXPECT_TRUE(allZero(buffer.data, 500));
  EXPECT_EQ(buffer.data, data);
  EXPECT_EQ(lockCount(buffer.handle), 1u);
  // After an enlargement: the old text is kept, the new bytes are zero, and a clear after writes
  // over the whole new capacity leaves every byte zero.
  std::memset(buffer.data, 0x44, 400);
  growBufferWritten(&buffer, 400);
  ASSERT_EQ(growBufferEnsure(&buffer, 400), 1);
  ASSERT_NE(buffer.data, nullptr);
  EXPECT_EQ(buffer.data[399], 0x44);
  EXPECT_TRUE(allZero(buffer.data + 500, buffer.capacity - 500));
  std::memset(buffer.data, 0x43, buffer.capacity);
  growBufferWritten(&buffer, buffer.capacity);
  growBufferClear(&buffer);
  EXPECT_EQ(buffer.capacity, uint32_t(getSizedHandleSize(buffer.handle)));
  EXPECT_TRUE(allZero(buffer.data, buffer.capacity));
  // Clearing twice changes nothing.
  growBufferClear(&buffer);
  EXPECT_TRUE(allZero(buffer.data, buffer.capacity));
  EXPECT_EQ(lockCount(buffer.handle), 1u);
}

// Keeping the text just written: everything past it is zero afterwards, whatever longer text came
// before, right up to the last byte of the payload.
TEST(GrowBuffer, KeepZeroesEverythingPastTheTextAndKeepsTheText) {
  LiveBuffer live;
  GrowBuffer& buffer = live.buffer;
  growBufferCreate(&buffer, 500);
  ASSERT_NE(buffer.handle, nullptr);
  growBufferClear(&buffer);
  const uint32_t lengths[] = {300, 5, 0, 40, 39, 499, 1, 470, 0};
  for (uint32_t length : lengths) {
    std::memset(buffer.data, 0x41, length);
    growBufferWritten(&buffer, length);
    growBufferKeep(&buffer, length);
    for (uint32_t at = 0; at < length; ++at) ASSERT_EQ(buffer.data[at], 0x41) << length;
    EXPECT_TRUE(allZero(buffer.data + length, 500 - length)) << length;
  }
}

TEST(GrowBuffer, ClearOfABlockMadeByEnsureCoversItWhole) {
  LiveBuffer live;
  GrowBuffer& buffer = live.buffer;
  ASSERT_EQ(growBufferEnsure(&buffer, 0), 1);
  ASSERT_NE(buffer.data, nullptr);
  std::memset(buffer.data, 0x55, buffer.capacity);
  growBufferClear(&buffer);
  EXPECT_TRUE(allZero(buffer.data, buffer.capacity)) << "a block made by ensure is cleared whole";
}

TEST(GrowBuffer, ClearOfAnEmptyBufferDoesNothing) {
  GrowBuffer buffer;
  std::memset(&buffer, 0, sizeof buffer);
  growBufferClear(&buffer);
  expectEmpty(buffer);
}

TEST(GrowBuffer, FreeOfAnEmptyBufferDoesNothing) {
  GrowBuffer buffer;
  std::memset(&buffer, 0, sizeof buffer);
#ifndef _WIN32
  standinResetCounts();
  unsigned blocksBefore = standinLiveBlocks();
#endif
  growBufferFree(&buffer);
  expectEmpty(buffer);
#ifndef _WIN32
  EXPECT_EQ(standinLiveBlocks(), blocksBefore);
#endif
}

TEST(GrowBuffer, FreeReleasesTheLockedBlockAndZeroesTheFields) {
#ifndef _WIN32
  unsigned blocksBefore = standinLiveBlocks();
#endif
  GrowBuffer buffer;
  growBufferCreate(&buffer, 64);
  ASSERT_NE(buffer.handle, nullptr);
#ifndef _WIN32
  EXPECT_EQ(standinLiveBlocks(), blocksBefore + 1);
#endif
  growBufferFree(&buffer);
  expectEmpty(buffer);
#ifndef _WIN32
  EXPECT_EQ(standinLiveBlocks(), blocksBefore);
#endif
  // Empty again: a later ensure creates a fresh block.
  EXPECT_EQ(growBufferEnsure(&buffer, 5), 1);
  EXPECT_EQ(buffer.capacity, 5u + 1280u);
  growBufferFree(&buffer);
}

// When the enlargement fails, the old block is released, the buffer is left empty and
// the result is still 1 (the caller's memory check then fails with memFullErr).
void expectFailedEnlargementLeavesNothing(GrowBuffer& buffer, SizedHandle old) {
  expectEmpty(buffer);
#ifdef _WIN32
  // The handle of a released block is no longer valid.
  EXPECT_EQ(GlobalFlags(old), UINT(GMEM_INVALID_HANDLE));
#else
  (void)old;
#endif
}

TEST(GrowBuffer, EnlargementRefusedAtTheBlockLimitReleasesTheOldBlock) {
#ifndef _WIN32
  unsigned blocksBefore = standinLiveBlocks();
#endif
  GrowBuffer buffer;
  growBufferCreate(&buffer, 1000);
  ASSERT_NE(buffer.handle, nullptr);
  SizedHandle old = buffer.handle;
  // 1000 + length + 1280 + 4 reaches 0x7FFFFFFF: growSizedHandle refuses it.
  EXPECT_EQ(growBufferEnsure(&buffer, 0x7FFFFFFFu - 1000 - 1280 - 4), 1);
  expectFailedEnlargementLeavesNothing(buffer, old);
#ifndef _WIN32
  EXPECT_EQ(standinLiveBlocks(), blocksBefore) << "the old block is released, nothing leaks";
#endif
  growBufferFree(&buffer);
}

#ifndef _WIN32
TEST(GrowBuffer, EnlargementRefusedByTheOsReleasesTheOldBlockAndKeepsTheError) {
  unsigned blocksBefore = standinLiveBlocks();
  GrowBuffer buffer;
  growBufferCreate(&buffer, 100);
  ASSERT_NE(buffer.handle, nullptr);
  ASSERT_EQ(standinLiveBlocks(), blocksBefore + 1);
  SizedHandle old = buffer.handle;
  standinFailCall(STANDIN_ALLOCATION, 1, ERROR_NOT_ENOUGH_MEMORY, 0);
  EXPECT_EQ(growBufferEnsure(&buffer, 200), 1);
  EXPECT_TRUE(standinFaultFired());
  standinClearFaults();
  expectFailedEnlargementLeavesNothing(buffer, old);
  EXPECT_EQ(standinLiveBlocks(), blocksBefore) << "the old block is released, nothing leaks";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY)) << "the allocation's error is kept for the check";
  // The buffer works again afterwards.
  EXPECT_EQ(growBufferEnsure(&buffer, 10), 1);
  EXPECT_EQ(buffer.capacity, 1290u);
  growBufferFree(&buffer);
  EXPECT_EQ(standinLiveBlocks(), blocksBefore);
}

TEST(GrowBuffer, CreateWhoseAllocationFailsLeavesNoBlock) {
  unsigned blocksBefore = standinLiveBlocks();
  GrowBuffer buffer;
  std::memset(&buffer, 0, sizeof buffer);
  standinFailCall(STANDIN_ALLOCATION, 1, ERROR_NOT_ENOUGH_MEMORY, 0);
  EXPECT_EQ(growBufferEnsure(&buffer, 10), 1);
  standinClearFaults();
  EXPECT_EQ(buffer.handle, nullptr);
  EXPECT_EQ(buffer.data, nullptr);
  EXPECT_EQ(buffer.capacity, 0u);
  EXPECT_EQ(standinLiveBlocks(), blocksBefore);
  // Nothing is locked or sized without a block, so the allocation's error is what the memory
  // check will report.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(buffer.headroom, 256u);
  EXPECT_EQ(buffer.increment, 1024u);
}
#endif

}  // namespace
