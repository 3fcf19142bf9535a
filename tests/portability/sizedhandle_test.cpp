// Sized handles. Both builds, over the real Win32 memory calls or the stand-in's.
#include <cstring>
#include <vector>

#include "portability_support.h"

using portability_test::lockCount;

namespace {

// A block whose payload holds 0, 1, 2, ... (mod 251), freed at the end.
class FilledHandle {
 public:
  // The sizes used here are below 251, so every payload byte differs from the others and a shifted
  // or partly copied block shows up in a comparison. The size must not be negative, because the
  // allocation would then give null.
  explicit FilledHandle(int32_t size) : handle(newSizedHandle(size)) {
    EXPECT_NE(handle, nullptr);
    uint8_t* payload = lockSizedHandle(handle);
    for (int32_t index = 0; index < size; ++index) payload[index] = uint8_t(index % 251);
    unlockSizedHandle(handle);
  }
  ~FilledHandle() {
    if (handle) freeSizedHandle(handle);
  }
  // The bytes are copied out and the lock is released before returning, so a snapshot stays valid
  // when a later resize moves or changes the block. An empty payload gives an empty vector.
  std::vector<uint8_t> payload() const {
    int32_t size = getSizedHandleSize(handle);
    const uint8_t* data = lockSizedHandle(handle);
    std::vector<uint8_t> bytes(data, data + size);
    unlockSizedHandle(handle);
    return bytes;
  }
  // The handle is public because a successful resize returns the handle to use from then on, and
  // the test must store it here for payload() and the destructor. A null from a failed resize must
  // not be stored, or the old block would never be freed.
  SizedHandle handle;
};

// Reads the first four bytes of the block through GlobalLock, not through getSizedHandleSize, so
// that the layout is checked independently of the code under test. The handle must be valid, as
// the pointer is not checked.
int32_t sizeWord(SizedHandle handle) {
  const uint8_t* block = static_cast<const uint8_t*>(GlobalLock(handle));
  int32_t size;
  std::memcpy(&size, block, sizeof size);
  GlobalUnlock(handle);
  return size;
}

// An empty payload still has a real block holding the size word, so a null handle can mean failure
// and is never confused with size zero.
TEST(SizedHandle, NewWithZeroSizeIsAFourByteBlockWithSizeWordZero) {
  SizedHandle handle = newSizedHandle(0);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(GlobalSize(handle), 4u);
  EXPECT_EQ(sizeWord(handle), 0);
  EXPECT_EQ(getSizedHandleSize(handle), 0);
  EXPECT_EQ(freeSizedHandle(handle), nullptr);
}

TEST(SizedHandle, NewAsksTheOsForPayloadPlusFourBytesAndRecordsTheSize) {
  SizedHandle handle = newSizedHandle(184);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(GlobalSize(handle), 188u);
  EXPECT_EQ(sizeWord(handle), 184);
  EXPECT_EQ(getSizedHandleSize(handle), 184);
  EXPECT_EQ(lockCount(handle), 0u) << "a new handle is unlocked";
  freeSizedHandle(handle);
}

// The payload size itself must be tested, not the block size: -1 plus the four header bytes is 3,
// which would look like a valid request.
TEST(SizedHandle, NewWithNegativeSizeGivesNullAndLeavesTheLastError) {
#ifndef _WIN32
  unsigned blocksBefore = standinLiveBlocks();
  standinResetCounts();
#endif
  // A non-zero marker shows both kinds of interference, a refusal that sets an error of its own
  // and one that clears the last error.
  SetLastError(1234);
  EXPECT_EQ(newSizedHandle(-1), nullptr);
  EXPECT_EQ(GetLastError(), 1234u);
  EXPECT_EQ(newSizedHandle(INT32_MIN), nullptr);
  EXPECT_EQ(GetLastError(), 1234u);
#ifndef _WIN32
  EXPECT_EQ(standinCallCount(STANDIN_ALLOCATION), 0u) << "nothing is allocated";
  EXPECT_EQ(standinLiveBlocks(), blocksBefore);
#endif
}

TEST(SizedHandle, NewClearsTheLastErrorOnSuccess) {
  // A stale error is planted first, so the zero found afterwards must come from the allocation and
  // not from an earlier call.
  SetLastError(ERROR_ACCESS_DENIED);
  SizedHandle handle = newSizedHandle(10);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  freeSizedHandle(handle);
}

TEST(SizedHandle, LockGivesTheAddressFourBytesPastTheBlockStart) {
  SizedHandle handle = newSizedHandle(16);
  ASSERT_NE(handle, nullptr);
  uint8_t* payload = lockSizedHandle(handle);
  // The second lock is taken while the first is still held, so the block cannot move between the
  // two and the addresses can be compared.
  uint8_t* block = static_cast<uint8_t*>(GlobalLock(handle));
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ(payload, block + 4);
  EXPECT_EQ(lockCount(handle), 2u) << "each lock counts once";
  // The unlock's result: non-zero while still locked, zero when the count reaches zero.
  EXPECT_NE(unlockSizedHandle(handle), 0);
  // This releases the lock taken directly with GlobalLock. Both kinds of lock share one count, so
  // two calls of unlockSizedHandle balance one of each.
  EXPECT_EQ(unlockSizedHandle(handle), 0);
  EXPECT_EQ(lockCount(handle), 0u);
  freeSizedHandle(handle);
}

// Why a FileRef operation keeps the last error across its unlock: the unlock that brings a block's lock count to zero
// sets the last error to 0, on Windows and on the stand-in alike, so a FileRef operation must keep
// the OS number across its final unlock.
TEST(SizedHandle, UnlockToZeroClearsTheLastError) {
  SizedHandle handle = newSizedHandle(4);
  ASSERT_NE(lockSizedHandle(handle), nullptr);
  // The error is set after the lock and directly before the unlock, so no other call can account
  // for the zero that follows.
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(unlockSizedHandle(handle), 0);
  EXPECT_EQ(GetLastError(), 0u);
  freeSizedHandle(handle);
}

TEST(SizedHandle, LockOfNullGivesNull) { EXPECT_EQ(lockSizedHandle(nullptr), nullptr); }

TEST(SizedHandle, FreeWorksWhileLockedAndGivesNull) {
  SizedHandle handle = newSizedHandle(8);
  ASSERT_NE(handle, nullptr);
  // This lock is deliberately left open, and freeing the block has to succeed in spite of it.
  ASSERT_NE(lockSizedHandle(handle), nullptr);
#ifndef _WIN32
  unsigned blocksBefore = standinLiveBlocks();
#endif
  EXPECT_EQ(freeSizedHandle(handle), nullptr);
#ifndef _WIN32
  EXPECT_EQ(standinLiveBlocks(), blocksBefore - 1);
#endif
}

TEST(SizedHandle, SizeOfNullIsZero) { EXPECT_EQ(getSizedHandleSize(nullptr), 0); }

// A caller that still needs an OS error number must save it before asking for the size, because
// the query replaces it with zero.
TEST(SizedHandle, SizeQueryClearsTheLastErrorAndLeavesTheBlockUnlocked) {
  SizedHandle handle = newSizedHandle(77);
  SetLastError(ERROR_SHARING_VIOLATION);
  EXPECT_EQ(getSizedHandleSize(handle), 77);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(lockCount(handle), 0u);
  freeSizedHandle(handle);
}

TEST(SizedHandle, AppendPutsTheNewBytesAfterTheOldOnes) {
  FilledHandle block(184);
  std::vector<uint8_t> before = block.payload();
  std::vector<uint8_t> source(184);
  // The new bytes run downwards from 255 while the old ones run upwards from 0. No index satisfies
  // 255 - index = index, so each new byte differs from the old byte at the same offset, and a copy
  // of the old data cannot pass for the source.
  for (size_t index = 0; index < source.size(); ++index) source[index] = uint8_t(0xFF - index);
  SetLastError(ERROR_INVALID_PARAMETER);
  SizedHandle resized = appendToSizedHandle(source.data(), block.handle, 184);
  ASSERT_NE(resized, nullptr);
  // The fixture takes over the returned handle before its payload is read again, since the resize
  // may have given a different one.
  block.handle = resized;
  EXPECT_EQ(GetLastError(), 0u) << "a successful append clears the last error";
  EXPECT_EQ(getSizedHandleSize(resized), 368);
  // The payload is 184 + 184 = 368 bytes, and the size word brings the block to 372.
  EXPECT_EQ(GlobalSize(resized), 372u);
  std::vector<uint8_t> after = block.payload();
  ASSERT_EQ(after.size(), 368u);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "old bytes unchanged";
  EXPECT_TRUE(std::equal(source.begin(), source.end(), after.begin() + 184)) << "new bytes after them";
  EXPECT_EQ(lockCount(resized), 0u);
}

TEST(SizedHandle, AppendWithCountZeroSucceedsAndChangesNothing) {
  FilledHandle block(100);
  std::vector<uint8_t> before = block.payload();
  SetLastError(ERROR_FILE_NOT_FOUND);
  // With a count of zero a null source is accepted, and the call still counts as a success that
  // clears the last error.
  SizedHandle resized = appendToSizedHandle(nullptr, block.handle, 0);
  ASSERT_NE(resized, nullptr);
  block.handle = resized;
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(block.payload(), before);
}

TEST(SizedHandle, AppendWithNegativeCountShortensAndCopiesNothing) {
  FilledHandle block(100);
  std::vector<uint8_t> before = block.payload();
  // The source must not be read: a null source would crash if it were.
  SizedHandle resized = appendToSizedHandle(nullptr, block.handle, -10);
  ASSERT_NE(resized, nullptr);
  block.handle = resized;
  EXPECT_EQ(getSizedHandleSize(resized), 90);
  std::vector<uint8_t> after = block.payload();
  // The comparison runs over the 90 bytes that remain, which must equal the first 90 of the old
  // 100: shortening cuts at the end.
  EXPECT_TRUE(std::equal(after.begin(), after.end(), before.begin()));
}

// The lower edge of what is accepted: 100 - 100 leaves an empty but valid block, while one byte
// more is refused in the next test.
TEST(SizedHandle, AppendShorteningToExactlyZeroSucceeds) {
  FilledHandle block(100);
  SizedHandle resized = appendToSizedHandle(nullptr, block.handle, -100);
  ASSERT_NE(resized, nullptr);
  block.handle = resized;
  EXPECT_EQ(getSizedHandleSize(resized), 0);
}

TEST(SizedHandle, AppendBelowZeroGivesNullAndLeavesTheBlock) {
  FilledHandle block(100);
  std::vector<uint8_t> before = block.payload();
#ifndef _WIN32
  standinResetCounts();
#endif
  // The result is not stored in the fixture. After a refusal the caller still owns the old block
  // under the old handle, as the checks below confirm.
  EXPECT_EQ(appendToSizedHandle(nullptr, block.handle, -101), nullptr);
#ifndef _WIN32
  EXPECT_EQ(standinCallCount(STANDIN_ALLOCATION), 0u) << "refused before the OS is asked";
#endif
  EXPECT_EQ(block.payload(), before);
  EXPECT_EQ(GlobalSize(block.handle), 104u);
}

// The block limit: a result whose block (payload + 4) would be 0x7FFFFFFF bytes or more is
// refused without asking the OS; 0x7FFFFFFE bytes is the largest block that may be asked for.
TEST(SizedHandle, AppendReachingTheBlockLimitGivesNullAndLeavesTheBlock) {
  FilledHandle block(100);
  std::vector<uint8_t> before = block.payload();
  // That is 2147483543 bytes, so the new payload would be 2147483643 and the block, with its size
  // word, exactly 2147483647.
  const int32_t toLimit = 0x7FFFFFFF - 4 - 100;  // new + 4 == 0x7FFFFFFF
#ifndef _WIN32
  standinResetCounts();
#endif
  EXPECT_EQ(appendToSizedHandle(nullptr, block.handle, toLimit), nullptr);
  // 100 + 2147483647 does not fit in 32 signed bits. Wrapped, it would be negative and look like a
  // shortening, so the limit must be checked without that overflow.
  EXPECT_EQ(appendToSizedHandle(nullptr, block.handle, INT32_MAX), nullptr) << "the sum must not wrap";
#ifndef _WIN32
  EXPECT_EQ(standinCallCount(STANDIN_ALLOCATION), 0u) << "refused before the OS is asked";
  // One byte less reaches the OS (made to refuse it here, so that nothing is copied).
  standinResetCounts();
  standinFailCall(STANDIN_ALLOCATION, 1, ERROR_NOT_ENOUGH_MEMORY, 0);
  EXPECT_EQ(appendToSizedHandle(nullptr, block.handle, toLimit - 1), nullptr);
  EXPECT_EQ(standinCallCount(STANDIN_ALLOCATION), 1u) << "a block of 0x7FFFFFFE bytes is asked for";
  // A null result alone could also come from the limit check. The fired fault proves that the
  // request passed the check and was refused by the allocation.
  EXPECT_TRUE(standinFaultFired());
  standinClearFaults();
#endif
  EXPECT_EQ(block.payload(), before);
}

// Append does not create a block when there is none, so the first one must come from
// newSizedHandle.
TEST(SizedHandle, AppendToNullGivesNull) {
  char byte = 'x';
  EXPECT_EQ(appendToSizedHandle(&byte, nullptr, 1), nullptr);
}

TEST(SizedHandle, GrowAddsZeroBytesAtTheEnd) {
  SizedHandle handle = newSizedHandle(3);
  uint8_t* payload = lockSizedHandle(handle);
  payload[0] = 'a';
  payload[1] = 'b';
  payload[2] = 'c';
  unlockSizedHandle(handle);
  SetLastError(ERROR_WRITE_FAULT);
  // From here on only the returned handle is used. The count is the number of bytes to add, not
  // the new total: 3 + 5 = 8, in a block of 12.
  SizedHandle grown = growSizedHandle(handle, 5);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(getSizedHandleSize(grown), 8);
  EXPECT_EQ(GlobalSize(grown), 12u);
  payload = lockSizedHandle(grown);
  EXPECT_EQ(std::memcmp(payload, "abc\0\0\0\0\0", 8), 0);
  // Dirty the new bytes, shrink, grow again: the zeros are written, not inherited.
  std::memset(payload + 3, 0xEE, 5);
  // The lock is released before the block is resized, and the payload address is fetched again
  // afterwards, because a resize may move the block.
  unlockSizedHandle(grown);
  // Growing has no negative count, so the append call does the shrinking, from 8 bytes back to 3,
  // with no source to read.
  grown = appendToSizedHandle(nullptr, grown, -5);
  ASSERT_NE(grown, nullptr);
  grown = growSizedHandle(grown, 5);
  ASSERT_NE(grown, nullptr);
  payload = lockSizedHandle(grown);
  EXPECT_EQ(std::memcmp(payload, "abc\0\0\0\0\0", 8), 0);
  unlockSizedHandle(grown);
  EXPECT_EQ(lockCount(grown), 0u);
  freeSizedHandle(grown);
}

TEST(SizedHandle, GrowByZeroSucceeds) {
  FilledHandle block(20);
  std::vector<uint8_t> before = block.payload();
  // Growing by nothing must return a usable handle, since null is kept for failure.
  SizedHandle grown = growSizedHandle(block.handle, 0);
  ASSERT_NE(grown, nullptr);
  block.handle = grown;
  EXPECT_EQ(block.payload(), before);
}

TEST(SizedHandle, GrowReachingTheBlockLimitGivesNullAndLeavesTheBlock) {
  FilledHandle block(100);
  std::vector<uint8_t> before = block.payload();
#ifndef _WIN32
  standinResetCounts();
#endif
  EXPECT_EQ(growSizedHandle(block.handle, 0x7FFFFFFFu - 4 - 100), nullptr);
  EXPECT_EQ(growSizedHandle(block.handle, 0x80000000u), nullptr);
  // Read as signed, this count is -1 and would shorten the block to 99 bytes. It has to be treated
  // as unsigned and refused.
  EXPECT_EQ(growSizedHandle(block.handle, 0xFFFFFFFFu), nullptr) << "taken without wrap-around";
  // Here 100 + count is exactly 0xFFFFFFFF, which still fits in 32 bits, but adding the size word
  // would wrap to 3. The check must therefore cover the header as well as the payload.
  EXPECT_EQ(growSizedHandle(block.handle, 0xFFFFFFFFu - 100), nullptr) << "taken without wrap-around";
#ifndef _WIN32
  EXPECT_EQ(standinCallCount(STANDIN_ALLOCATION), 0u) << "refused before the OS is asked";
  standinResetCounts();
  standinFailCall(STANDIN_ALLOCATION, 1, ERROR_NOT_ENOUGH_MEMORY, 0);
  // The new payload is 0x7FFFFFFA bytes and the block 0x7FFFFFFE, the largest that passes the
  // limit check, so the planted fault has to supply the refusal.
  EXPECT_EQ(growSizedHandle(block.handle, 0x7FFFFFFFu - 4 - 100 - 1), nullptr);
  EXPECT_EQ(standinCallCount(STANDIN_ALLOCATION), 1u) << "a block of 0x7FFFFFFE bytes is asked for";
  EXPECT_TRUE(standinFaultFired());
  standinClearFaults();
#endif
  EXPECT_EQ(block.payload(), before);
}

TEST(SizedHandle, GrowOfNullGivesNull) { EXPECT_EQ(growSizedHandle(nullptr, 5), nullptr); }

}  // namespace
