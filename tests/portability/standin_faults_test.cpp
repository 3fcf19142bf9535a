// Linux build only: failures that the file system will not give on demand, made by the stand-in's
// fault control. The reports that they lead to are tested with the frame (tests/interface).
#include <cstring>

#include "portability_support.h"
#include "testfiles.h"

using portability_test::lockCount;
using portability_test::recordOf;
using portability_test::ScopedFileRef;

namespace {

// A failed ASSERT leaves a test early, so the faults are cleared here to keep them from reaching
// the next test. This runs after the locals of the test are destroyed, which means a fault that
// has not yet fired can still hit the close in the destructor of ScopedFileRef.
class StandinFaults : public ::testing::Test {
 protected:
  void TearDown() override { standinClearFaults(); }
};

TEST_F(StandinFaults, FailedWriteWithDiskFullGivesDskFulErrAndKeeps112) {
  ScratchFolder folder;
  ScopedFileRef ref(folder.path("full.csv"));
  ASSERT_EQ(fileCreate(ref), 0);
  ASSERT_EQ(fileOpen(ref, PERMISSION_SHARED_READ_WRITE), 0);
  // The fault is planted only after create and open have succeeded. The count starts here, so the
  // first file operation to follow is the one inside fileWrite.
  standinFailCall(STANDIN_FILE_OPERATION, 1, ERROR_DISK_FULL, 0);
  EXPECT_EQ(fileWrite(ref, "abc", 3), dskFulErr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL)) << "the OS number survives the unlock";
  EXPECT_TRUE(standinFaultFired());
  // The code is stored in the record as well as returned, so a later check can find the failure
  // after the last error has changed.
  EXPECT_EQ(recordOf(ref).result, dskFulErr);
  EXPECT_EQ(lockCount(ref), 0u);
  // The fault fired once; the next write goes through and records its success, so that the
  // check after a retried write does not find the old failure.
  SetLastError(ERROR_DISK_FULL);
  // On success the return value is the number of bytes written, while the record holds 0. Failures
  // are negative, so the two cannot be mixed up.
  EXPECT_EQ(fileWrite(ref, "abc", 3), 3);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(recordOf(ref).result, 0);
}

TEST_F(StandinFaults, FailedReadGivesIoErrAndKeepsTheNumber) {
  ScratchFolder folder;
  ScopedFileRef ref(folder.write("in.csv", "abc"));
  ASSERT_EQ(fileOpen(ref, PERMISSION_READ), 0);
  standinFailCall(STANDIN_FILE_OPERATION, 1, ERROR_READ_FAULT, 0);
  char buffer[4];
  // A failed read gives the negative code in place of a byte count, and the Win32 number stays
  // available for a more exact report.
  EXPECT_EQ(fileRead(ref, buffer, 3), ioErr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_READ_FAULT));
  EXPECT_EQ(recordOf(ref).result, ioErr);
}

TEST_F(StandinFaults, FailedCloseKeepsTheHandle) {
  ScratchFolder folder;
  ScopedFileRef ref(folder.write("close.csv", "abc"));
  ASSERT_EQ(fileOpen(ref, PERMISSION_READ), 0);
  // The handle is noted while the file is open, to be compared after the failed close. A non-zero
  // osHandle is also what tells ScopedFileRef that it still has to close the file.
  uint32_t handle = recordOf(ref).osHandle;
  standinFailCall(STANDIN_FILE_OPERATION, 1, ERROR_WRITE_FAULT, 0);
  EXPECT_EQ(fileClose(ref), ioErr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_WRITE_FAULT));
  EXPECT_EQ(recordOf(ref).osHandle, handle) << "a failed close leaves osHandle as it was";
  standinClearFaults();
  // Because the handle was kept, the close can simply be tried again, and this time it succeeds.
  EXPECT_EQ(fileClose(ref), 0);
}

TEST_F(StandinFaults, GetSizeWhoseEndCannotBeFoundGivesTheFailureValue) {
  ScratchFolder folder;
  ScopedFileRef ref(folder.write("size.csv", "0123456789"));
  ASSERT_EQ(fileOpen(ref, PERMISSION_READ), 0);
  // Position 3 is neither the start nor the end of the ten bytes, so a position that was not put
  // back would be noticed.
  ASSERT_EQ(fileSetPosition(ref, 3, POSITION_FROM_START), 0);
  // The second SetFilePointer of fileGetSize (to the end) fails; the third puts the position back.
  standinFailCall(STANDIN_FILE_OPERATION, 2, ERROR_READ_FAULT, 0);
  // The failure value is not a size of this file, but the caller should look at the recorded
  // result too, as the next test shows a failure that gives zero.
  EXPECT_EQ(fileGetSize(ref), 0xFFFFFFFFu);
  EXPECT_NE(recordOf(ref).result, 0);
  standinClearFaults();
  EXPECT_EQ(fileGetPosition(ref), 3);
}

TEST_F(StandinFaults, GetSizeWhosePositionCannotBeReadGivesZero) {
  ScratchFolder folder;
  ScopedFileRef ref(folder.write("size.csv", "0123456789"));
  ASSERT_EQ(fileOpen(ref, PERMISSION_READ), 0);
  standinFailCall(STANDIN_FILE_OPERATION, 1, ERROR_READ_FAULT, 0);
  // Zero is also the size of an empty file, so only the last error and the recorded result tell
  // this failure from a real answer.
  EXPECT_EQ(fileGetSize(ref), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_READ_FAULT));
  EXPECT_EQ(recordOf(ref).result, ioErr);
}

TEST_F(StandinFaults, FailedAllocationGivesNullAndKeepsTheError) {
  unsigned blocksBefore = standinLiveBlocks();
  standinFailCall(STANDIN_ALLOCATION, 1, ERROR_NOT_ENOUGH_MEMORY, 0);
  SetLastError(0);
  EXPECT_EQ(newSizedHandle(10), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY)) << "the last error stays as the allocation left it";
  // A different error number is used the second time, so the number left by the first failure
  // cannot satisfy the check.
  standinFailCall(STANDIN_ALLOCATION, 1, ERROR_OUTOFMEMORY, 0);
  EXPECT_EQ(makeFileRef("whatever.csv", 0, 0, 0, 1001), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_OUTOFMEMORY));
  // Neither failed call may leave a block behind, since the caller received no handle with which
  // to free it.
  EXPECT_EQ(standinLiveBlocks(), blocksBefore);
}

TEST_F(StandinFaults, FailedResizeLeavesTheOldBlockUnderItsHandle) {
  SizedHandle handle = newSizedHandle(5);
  ASSERT_NE(handle, nullptr);
  std::memcpy(lockSizedHandle(handle), "hello", 5);
  unlockSizedHandle(handle);
  unsigned blocksBefore = standinLiveBlocks();
  standinFailCall(STANDIN_ALLOCATION, 1, ERROR_NOT_ENOUGH_MEMORY, 0);
  EXPECT_EQ(appendToSizedHandle(" world", handle, 6), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  // The first fault was used up by the append, so growing needs one of its own to reach the same
  // failure.
  standinFailCall(STANDIN_ALLOCATION, 1, ERROR_NOT_ENOUGH_MEMORY, 0);
  EXPECT_EQ(growSizedHandle(handle, 6), nullptr);
  standinClearFaults();
  EXPECT_EQ(standinLiveBlocks(), blocksBefore);
  // Both failed calls asked for 11 bytes, yet the size word must still say 5: it may change only
  // once the resize has succeeded.
  EXPECT_EQ(getSizedHandleSize(handle), 5);
  EXPECT_EQ(std::memcmp(lockSizedHandle(handle), "hello", 5), 0);
  unlockSizedHandle(handle);
  EXPECT_EQ(lockCount(handle), 0u);
  freeSizedHandle(handle);
}

}  // namespace
