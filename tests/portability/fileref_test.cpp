// FileRef operations from real conditions of the file system, on both builds (the real
// Win32 calls under Wine, the stand-in on Linux). After every failure the thread's last error must
// still hold the OS number: the unlock that ends each operation must not erase it.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "portability_support.h"
#include "testfiles.h"

using portability_test::lockCount;
using portability_test::pathOfLength;
using portability_test::recordOf;
using portability_test::ScopedFileRef;

namespace {

// Every operation leaves the record unlocked again.
void expectUnlocked(SizedHandle fileRef) { EXPECT_EQ(lockCount(fileRef), 0u) << "the record stays locked"; }

// Puts the read-only attribute on a file and takes it off again at the end.
class ReadOnlyFile {
 public:
  // The file must already exist, because the constructor changes its attributes straight away. In
  // the delete test this object is declared after the folder, so it is destroyed before the folder
  // is, and the attribute is off by then.
  explicit ReadOnlyFile(const std::string& path) : path_(path) {
    // EXPECT and not ASSERT: a fatal googletest assertion returns from its function and cannot be
    // used in a constructor. A failure here is reported and the test goes on.
    EXPECT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_NE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  }
  // Windows refuses to delete a file that still has the read-only attribute, so it has to come off
  // even when a check in the test has failed.
  ~ReadOnlyFile() { SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL); }

 private:
  std::string path_;
};

// The arguments all have different values, so two of them landing in each other's fields would
// show up in the checks below.
TEST(FileRef, MakeFillsTheRecordAndLeavesItUnlockedAndNotOpen) {
  ScratchFolder folder;
  std::string path = folder.path("record.csv");
  // Plants an old error, so that the 0 expected below can only come from makeFileRef clearing it.
  // Other tests do the same before a call that should succeed.
  SetLastError(ERROR_ACCESS_DENIED);
  SizedHandle handle = makeFileRef(path.c_str(), 0x1234, 0x11223344, 0x55667788, 1001);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(GetLastError(), 0u) << "success clears the last error";
  EXPECT_EQ(getSizedHandleSize(handle), int32_t(sizeof(FileRef))) << "a payload exactly as large as the record";
  expectUnlocked(handle);
  FileRef ref = recordOf(handle);
  EXPECT_EQ(ref.osHandle, 0u);
  EXPECT_EQ(ref.result, 0);
  EXPECT_EQ(ref.extraWord1, 0x1234);
  EXPECT_EQ(ref.extraLong1, 0x11223344u);
  EXPECT_EQ(ref.extraLong2, 0x55667788u) << "the fourth argument goes to extraLong2";
  EXPECT_EQ(ref.extraWord2, 1001) << "the fifth argument goes to extraWord2";
  EXPECT_EQ(ref.fileType, 0x54455854u);
  EXPECT_EQ(ref.fileCreator, 0x6D646F73u);
  EXPECT_STREQ(ref.name, path.c_str());
  EXPECT_EQ(ref.reservedWord, 0);
  EXPECT_EQ(ref.reservedLong, 0u);
  // No ScopedFileRef holds this handle, so the test frees it itself. The ASSERT above can only
  // leave early when the handle is null.
  freeFileRef(handle);
}

TEST(FileRef, OpenReadCloseOfAnExistingFile) {
  ScratchFolder folder;
  ScopedFileRef ref(folder.write("data.csv", "a,b\r\n1,2\r\n"));
  // The planted error must be gone after a successful open.
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(fileOpen(ref, PERMISSION_READ), 0);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_NE(ref.record().osHandle, 0u);
  EXPECT_EQ(ref.record().result, 0);
  expectUnlocked(ref);
  char buffer[64] = {};
  // Two lines of 5 bytes each, counting CR and LF, make 10: the line ends come back as they are in
  // the file. The buffer starts as zeros, so the text is terminated for EXPECT_STREQ.
  EXPECT_EQ(fileRead(ref, buffer, sizeof buffer), 10);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_STREQ(buffer, "a,b\r\n1,2\r\n");
  EXPECT_EQ(fileClose(ref), 0);
  EXPECT_EQ(ref.record().osHandle, 0u);
  EXPECT_EQ(ref.record().result, 0);
  expectUnlocked(ref);
  // A record can be opened again after a close.
  EXPECT_EQ(fileOpen(ref, PERMISSION_READ), 0);
  EXPECT_EQ(fileRead(ref, buffer, 3), 3);
  EXPECT_EQ(fileClose(ref), 0);
}

TEST(FileRef, OpenOfAMissingFileGivesFnfErrAndKeepsOsError2) {
  ScratchFolder folder;
  ScopedFileRef ref(folder.path("missing.csv"));
  // A failure is visible in three places: the returned code, the record's result and the thread's
  // last error. The first two hold the translated code, the last one the OS number.
  EXPECT_EQ(fileOpen(ref, PERMISSION_READ), fnfErr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND)) << "the OS number survives the unlock";
  EXPECT_EQ(ref.record().result, fnfErr);
  EXPECT_EQ(ref.record().osHandle, 0u) << "a failed open leaves osHandle as it was";
  expectUnlocked(ref);
}

TEST(FileRef, OpenInAMissingFolderGivesFnfErrAndKeepsOsError3) {
  ScratchFolder folder;
  // The folder itself is missing, so the OS reports 3 where a missing file gives 2. Both become
  // fnfErr, and only the last error still tells them apart.
  ScopedFileRef ref((std::filesystem::path(folder.path("no-such-folder")) / "file.csv").string());
  EXPECT_EQ(fileOpen(ref, PERMISSION_SHARED_READ_WRITE), fnfErr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(ref.record().result, fnfErr);
  EXPECT_EQ(ref.record().osHandle, 0u);
  // Creating there fails the same way.
  EXPECT_EQ(fileCreate(ref), fnfErr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST(FileRef, SecondOpenWithoutSharingGivesFLckdErr) {
  ScratchFolder folder;
  std::string path = folder.write("shared.csv", "x");
  ScopedFileRef first(path);
  ScopedFileRef second(path);
  ASSERT_EQ(fileOpen(first, PERMISSION_READ), 0);
  // Kept to compare with later: the failed reopen of the same record below must not replace this
  // handle.
  uint32_t firstHandle = first.record().osHandle;
  // PERMISSION_READ shares with nobody, so even another plain read is refused while the first
  // record is open.
  EXPECT_EQ(fileOpen(second, PERMISSION_READ), fLckdErr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(second.record().result, fLckdErr);
  EXPECT_EQ(second.record().osHandle, 0u);
  // Sharing must be granted by both sides, so asking for a shared open does not help against an
  // exclusive one.
  EXPECT_EQ(fileOpen(second, PERMISSION_SHARED_READ), fLckdErr) << "the first open shares nothing";
  // A failed open of a record that is open keeps its handle.
  EXPECT_EQ(fileOpen(first, PERMISSION_READ), fLckdErr);
  EXPECT_EQ(first.record().osHandle, firstHandle);
  EXPECT_EQ(fileClose(first), 0);
  EXPECT_EQ(fileOpen(second, PERMISSION_READ), 0) << "free again after the close";
}

TEST(FileRef, SharedOpensMayMeet) {
  ScratchFolder folder;
  std::string path = folder.write("both.csv", "xyz");
  ScopedFileRef first(path);
  ScopedFileRef second(path);
  // This open lets others read and write, so the second record can open the same file while the
  // first still has it.
  ASSERT_EQ(fileOpen(first, PERMISSION_SHARED_READ_WRITE), 0);
  EXPECT_EQ(fileOpen(second, PERMISSION_SHARED_READ_WRITE), 0);
}

TEST(FileRef, DeletingAReadOnlyFileGivesPermErr) {
  ScratchFolder folder;
  std::string path = folder.write("locked.csv", "keep me");
  // The attribute is set after the content has been written; the other way round, the write would
  // be refused.
  ReadOnlyFile readOnly(path);
  ScopedFileRef ref(path);
  // The OS refuses to delete a read-only file with "access denied", which is translated to
  // permErr.
  EXPECT_EQ(fileDelete(ref), permErr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ref.record().result, permErr);
  EXPECT_TRUE(fileExists(path));
#ifndef _WIN32
  // Opening it for writing is refused too, as on Windows (Wine run as root lets that open
  // through, so it is checked on the stand-in only).
  EXPECT_EQ(fileOpen(ref, PERMISSION_SHARED_READ_WRITE), permErr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ref.record().osHandle, 0u);
#endif
  // Reading is allowed.
  EXPECT_EQ(fileOpen(ref, PERMISSION_READ), 0);
  EXPECT_EQ(fileClose(ref), 0);
  EXPECT_EQ(readBytes(path), "keep me");
}

TEST(FileRef, DeleteRemovesAFileAndGivesFnfErrWhenMissing) {
  ScratchFolder folder;
  std::string path = folder.write("old.csv", "old");
  ScopedFileRef ref(path);
  SetLastError(ERROR_WRITE_FAULT);
  EXPECT_EQ(fileDelete(ref), 0);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_FALSE(fileExists(path));
  // The same record is used again after its file is gone. Its result goes from the success of the
  // first delete to the failure of this one.
  EXPECT_EQ(fileDelete(ref), fnfErr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(ref.record().result, fnfErr);
  expectUnlocked(ref);
}

TEST(FileRef, CreateOfAnExistingFileGives80AndLeavesIt) {
  ScratchFolder folder;
  std::string path = folder.write("exists.csv", "precious");
  ScopedFileRef ref(path);
  // 80 is the number of ERROR_FILE_EXISTS itself: this error is passed on as it is, unlike the
  // missing file, which becomes fnfErr. Codes 6, 131 and 206 in the tests below are OS numbers
  // too.
  EXPECT_EQ(fileCreate(ref), 80);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  EXPECT_EQ(ref.record().result, 80);
  EXPECT_EQ(ref.record().osHandle, 0u);
  EXPECT_EQ(readBytes(path), "precious");
}

TEST(FileRef, CreateOfANewPathLeavesAnEmptyClosedFile) {
  ScratchFolder folder;
  std::string path = folder.path("new.csv");
  ScopedFileRef ref(path);
  EXPECT_EQ(fileCreate(ref), 0);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(ref.record().result, 0);
  // Creating does not leave the record open, so a caller has to call fileOpen before it can write.
  EXPECT_EQ(ref.record().osHandle, 0u);
  EXPECT_TRUE(fileExists(path));
  EXPECT_EQ(readBytes(path), "");
  // It is closed: an exclusive open succeeds.
  EXPECT_EQ(fileOpen(ref, PERMISSION_READ_WRITE), 0);
  expectUnlocked(ref);
}

TEST(FileRef, WriteThenReadBack) {
  ScratchFolder folder;
  std::string path = folder.path("out.csv");
  ScopedFileRef ref(path);
  ASSERT_EQ(fileCreate(ref), 0);
  ASSERT_EQ(fileOpen(ref, PERMISSION_SHARED_READ_WRITE), 0);
  SetLastError(ERROR_DISK_FULL);
  EXPECT_EQ(fileWrite(ref, "x,y\r\n", 5), 5);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(fileGetPosition(ref), 5);
  // The write left the position at 5, the end of the file. Without going back to the start, the
  // read below would find nothing.
  EXPECT_EQ(fileSetPosition(ref, 0, POSITION_FROM_START), 0);
  char buffer[8] = {};
  // Asks for 8 bytes where 5 are left, so the count is short but no error. The 3 untouched zero
  // bytes end the string.
  EXPECT_EQ(fileRead(ref, buffer, 8), 5);
  EXPECT_STREQ(buffer, "x,y\r\n");
  EXPECT_EQ(fileClose(ref), 0);
  EXPECT_EQ(readBytes(path), "x,y\r\n");
}

// Every write is followed by a file check: a write that succeeds after a failed operation must
// not leave the old failure for the check to find, or a retried flush could never succeed.
TEST(FileRef, ASuccessfulWriteRecordsItsSuccess) {
  ScratchFolder folder;
  std::string path = folder.path("retry.csv");
  ScopedFileRef ref(path);
  ASSERT_EQ(fileCreate(ref), 0);
  ASSERT_EQ(fileOpen(ref, PERMISSION_SHARED_READ_WRITE), 0);
  // Position mode 3 is not valid, which makes it a simple way to leave a failure in the record:
  // the file and its position stay as they were.
  ASSERT_EQ(fileSetPosition(ref, 0, 3), paramErr);
  ASSERT_EQ(ref.record().result, paramErr);
  EXPECT_EQ(fileWrite(ref, "ab", 2), 2);
  EXPECT_EQ(ref.record().result, 0);
  EXPECT_EQ(fileClose(ref), 0);
  EXPECT_EQ(readBytes(path), "ab");
}

TEST(FileRef, ReadAndWriteAgainstTheOpenMode) {
  ScratchFolder folder;
  std::string path = folder.write("modes.csv", "abc");
  ScopedFileRef ref(path);
  ASSERT_EQ(fileOpen(ref, PERMISSION_READ), 0);
  // The open succeeded, so the refusal comes from the write itself. The code is returned in place
  // of the count.
  EXPECT_EQ(fileWrite(ref, "zz", 2), permErr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ref.record().result, permErr);
  ASSERT_EQ(fileClose(ref), 0);
  // Opening for writing does not empty the file: the content is still "abc" at the end of the
  // test.
  ASSERT_EQ(fileOpen(ref, PERMISSION_WRITE), 0);
  char buffer[4];
  EXPECT_EQ(fileRead(ref, buffer, 3), permErr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ref.record().result, permErr);
  ASSERT_EQ(fileClose(ref), 0);
  EXPECT_EQ(readBytes(path), "abc");
}

TEST(FileRef, NegativeSeekGives131AndKeepsThePosition) {
  ScratchFolder folder;
  ScopedFileRef ref(folder.write("seek.csv", "0123456789"));
  ASSERT_EQ(fileOpen(ref, PERMISSION_READ), 0);
  ASSERT_EQ(fileSetPosition(ref, 4, POSITION_FROM_START), 0);
  // 4 - 5 would be -1, before the start of the file. The OS refuses and the position stays at 4.
  EXPECT_EQ(fileSetPosition(ref, -5, POSITION_FROM_CURRENT), 131);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
  // This has to be checked before the next call, since fileGetPosition records its own result and
  // would replace the 131.
  EXPECT_EQ(ref.record().result, 131);
  EXPECT_EQ(fileGetPosition(ref), 4);
  // Measured from the end, 10 - 11 is again -1. An offset of -10 would be the furthest one allowed
  // here.
  EXPECT_EQ(fileSetPosition(ref, -11, POSITION_FROM_END), 131);
  EXPECT_EQ(fileSetPosition(ref, -4, POSITION_FROM_CURRENT), 0) << "back to the start exactly";
  EXPECT_EQ(fileGetPosition(ref), 0);
  // 10 - 3 = 7, which the next line reads back.
  EXPECT_EQ(fileSetPosition(ref, -3, POSITION_FROM_END), 0);
  EXPECT_EQ(fileGetPosition(ref), 7);
  expectUnlocked(ref);
}

TEST(FileRef, PositionModeOtherThan0To2GivesParamErr) {
  ScratchFolder folder;
  ScopedFileRef ref(folder.write("mode.csv", "0123456789"));
  ASSERT_EQ(fileOpen(ref, PERMISSION_READ), 0);
  ASSERT_EQ(fileSetPosition(ref, 2, POSITION_FROM_START), 0);
  // One above the highest valid mode. The offset of 1 would have moved the position from 2 if the
  // mode had been taken for one of the valid ones.
  EXPECT_EQ(fileSetPosition(ref, 1, 3), paramErr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(ref.record().result, paramErr);
  EXPECT_EQ(fileSetPosition(ref, 0, -1), paramErr) << "a negative mode is sign-extended, not accepted";
  EXPECT_EQ(fileGetPosition(ref), 2);
  EXPECT_EQ(ref.record().result, 0) << "fileGetPosition records its own result";
}

TEST(FileRef, SecondCloseGives6) {
  ScratchFolder folder;
  ScopedFileRef ref(folder.write("close.csv", "x"));
  ASSERT_EQ(fileOpen(ref, PERMISSION_READ), 0);
  EXPECT_EQ(fileClose(ref), 0);
  // The first close set osHandle to 0, so the second has no open file to close and gets the OS's
  // "invalid handle", 6. The record stays usable and unlocked.
  EXPECT_EQ(fileClose(ref), 6);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(ref.record().result, 6);
  EXPECT_EQ(ref.record().osHandle, 0u);
  expectUnlocked(ref);
}

TEST(FileRef, ReadingAtTheEndGivesZeroAndLeavesResult) {
  ScratchFolder folder;
  ScopedFileRef ref(folder.write("end.csv", "hello"));
  ASSERT_EQ(fileOpen(ref, PERMISSION_READ), 0);
  // Leave a non-zero result behind, so that "unchanged" can be seen.
  ASSERT_EQ(fileSetPosition(ref, 0, 3), paramErr);
  char buffer[16];
  // Only 5 of the 16 bytes asked for exist; a short read counts as a success.
  EXPECT_EQ(fileRead(ref, buffer, 16), 5);
  EXPECT_EQ(ref.record().result, paramErr) << "a successful read records nothing";
  // A read of 0 bytes is the end of the file and not a failure. The cleared last error shows that,
  // as the record's result still holds the older paramErr.
  SetLastError(ERROR_READ_FAULT);
  EXPECT_EQ(fileRead(ref, buffer, 16), 0);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(ref.record().result, paramErr);
  EXPECT_EQ(fileRead(ref, buffer, 16), 0);
  EXPECT_EQ(ref.record().result, paramErr);
}

TEST(FileRef, ARecordedReadRecordsItsSuccess) {
  ScratchFolder folder;
  ScopedFileRef ref(folder.write("recorded.csv", "hello"));
  ASSERT_EQ(fileOpen(ref, PERMISSION_READ), 0);
  ASSERT_EQ(fileSetPosition(ref, 0, 3), paramErr);
  char buffer[16];
  // Unlike fileRead, this variant writes the record's result on success too, so it suits a caller
  // that checks the record after reading.
  EXPECT_EQ(fileReadRecorded(ref, buffer, 3), 3);
  // The buffer is not zeroed and the read adds no terminator, so the text is built from its count.
  EXPECT_EQ(std::string(buffer, 3), "hel");
  EXPECT_EQ(ref.record().result, 0) << "the earlier failure is no longer the latest result";
  // 5 - 3 = 2 bytes are left after the first read.
  EXPECT_EQ(fileReadRecorded(ref, buffer, 16), 2);
  EXPECT_EQ(fileReadRecorded(ref, buffer, 16), 0) << "at the end";
  EXPECT_EQ(ref.record().result, 0);
  expectUnlocked(ref);
}

TEST(FileRef, ReadingAnEmptyFileGivesZero) {
  ScratchFolder folder;
  ScopedFileRef ref(folder.write("empty.csv", ""));
  ASSERT_EQ(fileOpen(ref, PERMISSION_READ), 0);
  char buffer[4];
  EXPECT_EQ(fileRead(ref, buffer, 4), 0);
  EXPECT_EQ(ref.record().result, 0);
  EXPECT_EQ(fileGetSize(ref), 0u);
}

TEST(FileRef, GetSizeLeavesThePositionAlone) {
  ScratchFolder folder;
  ScopedFileRef ref(folder.write("size.csv", std::string(1000, 'q')));
  ASSERT_EQ(fileOpen(ref, PERMISSION_READ), 0);
  EXPECT_EQ(fileGetPosition(ref), 0);
  // The size is asked for at positions 0, 123 and 5000 of a 1000-byte file, and the position must
  // be the same after each call.
  EXPECT_EQ(fileGetSize(ref), 1000u);
  EXPECT_EQ(fileGetPosition(ref), 0);
  ASSERT_EQ(fileSetPosition(ref, 123, POSITION_FROM_START), 0);
  SetLastError(ERROR_SHARING_VIOLATION);
  EXPECT_EQ(fileGetSize(ref), 1000u);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(ref.record().result, 0);
  EXPECT_EQ(fileGetPosition(ref), 123);
  char byte = 0;
  // Reading one byte and arriving at 124 shows that the file really stood at 123, and that the
  // reported position was not just a remembered number.
  EXPECT_EQ(fileRead(ref, &byte, 1), 1);
  EXPECT_EQ(fileGetPosition(ref), 124);
  // Past the end too.
  ASSERT_EQ(fileSetPosition(ref, 5000, POSITION_FROM_START), 0);
  EXPECT_EQ(fileGetSize(ref), 1000u);
  // A position past the end is allowed, and moving there does not lengthen the file.
  EXPECT_EQ(fileGetPosition(ref), 5000);
  expectUnlocked(ref);
}

TEST(FileRef, OperationsOnARecordThatIsNotOpenGive6) {
  ScratchFolder folder;
  ScopedFileRef ref(folder.write("closed.csv", "abc"));
  char buffer[4];
  // The return value carries either a count or a code. Here 6 is more than the 3 bytes asked for,
  // so it cannot be a count.
  EXPECT_EQ(fileRead(ref, buffer, 3), 6);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(ref.record().result, 6);
  EXPECT_EQ(fileWrite(ref, "x", 1), 6);
  EXPECT_EQ(fileSetPosition(ref, 0, POSITION_FROM_START), 6);
  EXPECT_EQ(fileGetPosition(ref), 6) << "the code, sign-extended";
  EXPECT_EQ(ref.record().result, 6);
  // When even the current position cannot be read, fileGetSize gives 0.
  EXPECT_EQ(fileGetSize(ref), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(ref.record().result, 6);
  expectUnlocked(ref);
}

TEST(FileRef, CountAbove65535UsesItsLow16Bits) {
  ScratchFolder folder;
  ScopedFileRef ref(folder.write("count.csv", std::string(100, 'c')));
  ASSERT_EQ(fileOpen(ref, PERMISSION_SHARED_READ_WRITE), 0);
  std::vector<char> buffer(200);
  // 65543 modulo 65536 is 7.
  uint32_t asked = 65536 + 7;  // narrowed to 16 bits at the call, as a caller's 32-bit slot is
#ifndef _WIN32
  // The observer gets its data through the context pointer, since the lambda captures nothing.
  // This object must therefore outlive the time the observer is set.
  struct Seen {
    DWORD requested = 0;
    int reads = 0;
  } seen;
  standinSetFileObserver(
      [](const StandinFileEvent* event, void* context) {
        // Other file operations are passed over, so the counts below cover reads alone.
        if (event->operation == STANDIN_READ_FILE) {
          static_cast<Seen*>(context)->requested = event->requested;
          ++static_cast<Seen*>(context)->reads;
        }
      },
      &seen);
#endif
  EXPECT_EQ(fileRead(ref, buffer.data(), uint16_t(asked)), 7);
#ifndef _WIN32
  // Taken off before the further reads below, which would change the counts, and before `seen`
  // goes out of scope.
  standinSetFileObserver(nullptr, nullptr);
  EXPECT_EQ(seen.reads, 1);
  EXPECT_EQ(seen.requested, 7u) << "the OS is asked for the count modulo 65536";
#endif
  EXPECT_EQ(fileGetPosition(ref), 7);
  EXPECT_EQ(fileRead(ref, buffer.data(), uint16_t(65536u)), 0) << "65536 is a count of 0";
  EXPECT_EQ(fileGetPosition(ref), 7);
  ASSERT_EQ(fileSetPosition(ref, 0, POSITION_FROM_END), 0);
  // 65539 becomes 3, so "WXY" is added at the end and the Z is left out: 100 + 3 = 103 bytes.
  EXPECT_EQ(fileWrite(ref, "WXYZ", uint16_t(65536u + 3)), 3);
  EXPECT_EQ(fileGetSize(ref), 103u);
  ASSERT_EQ(fileClose(ref), 0);
  EXPECT_EQ(readBytes(ref.record().name), std::string(100, 'c') + "WXY");
}

TEST(FileRef, AFullSixteenBitCountComesBackAsASignedValue) {
  ScratchFolder folder;
  ScopedFileRef ref(folder.write("big.csv", std::string(40000, 'b')));
  ASSERT_EQ(fileOpen(ref, PERMISSION_READ), 0);
  std::vector<char> buffer(40000);
  // 32767 is the largest count that an int16 return value can hold unchanged.
  EXPECT_EQ(fileRead(ref, buffer.data(), 32767), 32767);
  ASSERT_EQ(fileSetPosition(ref, 0, POSITION_FROM_START), 0);
  // 40000 - 65536 = -25536, so a successful read can return a negative number. The position of
  // 40000 below confirms that all the bytes were read.
  EXPECT_EQ(fileRead(ref, buffer.data(), 40000), int16_t(uint16_t(40000))) << "40000 bytes read, as int16";
  EXPECT_EQ(fileGetPosition(ref), 40000);
}

// A path of 260 bytes or more is never cut and acted on. Every operation fails with
// 206, and the record's name holds the first 259 bytes.
TEST(FileRef, PathOf259BytesWorks) {
  ScratchFolder folder;
  // The longest path that the record's name holds uncut. With one byte more, the operations fail,
  // as the next tests show.
  std::string path = pathOfLength(folder.path(""), 259);
  ScopedFileRef ref(path);
  EXPECT_STREQ(ref.record().name, path.c_str());
  // One record serves for the whole life of the file, from create through open, write and close to
  // delete.
  EXPECT_EQ(fileCreate(ref), 0);
  EXPECT_EQ(fileOpen(ref, PERMISSION_SHARED_READ_WRITE), 0);
  EXPECT_EQ(fileWrite(ref, "ok", 2), 2);
  EXPECT_EQ(fileClose(ref), 0);
  EXPECT_EQ(readBytes(path), "ok");
  EXPECT_EQ(fileDelete(ref), 0);
  EXPECT_FALSE(fileExists(path));
}

// Expects a record made from a path that is too long and never opened. The caller keeps the handle
// and frees it afterwards.
void expectEveryOperationFailsWith206(SizedHandle fileRef) {
  auto expect206 = [fileRef](const char* operation) {
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILENAME_EXCED_RANGE)) << operation;  // before any other call
    EXPECT_EQ(recordOf(fileRef).result, 206) << operation;
    EXPECT_EQ(recordOf(fileRef).osHandle, 0u) << operation;
  };
  char buffer[8];
  // Cleared before each operation. Otherwise the 206 left by the one before would pass the check
  // even if the next operation set no error.
  SetLastError(0);
  EXPECT_EQ(fileDelete(fileRef), 206);
  expect206("fileDelete");
  SetLastError(0);
  EXPECT_EQ(fileCreate(fileRef), 206);
  expect206("fileCreate");
  // The length check must come first whatever access is asked for, so the values 1 to 5 are all
  // tried.
  for (int16_t permission = 1; permission <= 5; ++permission) {
    SetLastError(0);
    EXPECT_EQ(fileOpen(fileRef, permission), 206) << "permission " << permission;
    expect206("fileOpen");
  }
  SetLastError(0);
  // A record that is not open would normally give 6 here. Getting 206 shows that the path's length
  // is checked before the handle is used.
  EXPECT_EQ(fileRead(fileRef, buffer, 8), 206);
  expect206("fileRead");
  SetLastError(0);
  EXPECT_EQ(fileWrite(fileRef, "data", 4), 206);
  expect206("fileWrite");
  SetLastError(0);
  EXPECT_EQ(fileSetPosition(fileRef, 0, POSITION_FROM_START), 206);
  expect206("fileSetPosition");
  SetLastError(0);
  EXPECT_EQ(fileGetPosition(fileRef), 206);
  expect206("fileGetPosition");
  SetLastError(0);
  fileGetSize(fileRef);
  expect206("fileGetSize");
  SetLastError(0);
  EXPECT_EQ(fileClose(fileRef), 206);
  expect206("fileClose");
  expectUnlocked(fileRef);
}

TEST(FileRef, PathOf260BytesFailsEveryOperationWith206) {
  ScratchFolder folder;
  std::string path = pathOfLength(folder.path(""), 260);
  // A path that is too long is not refused here: the record is made with a result of 0, and the
  // error first appears when an operation is tried.
  SizedHandle handle = makeFileRef(path.c_str(), 0, 0, 0, 1001);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(GetLastError(), 0u) << "making the record succeeds";
  FileRef ref = recordOf(handle);
  EXPECT_EQ(std::strlen(ref.name), 259u);
  EXPECT_EQ(std::string(ref.name), path.substr(0, 259));
  EXPECT_EQ(ref.result, 0);
  expectEveryOperationFailsWith206(handle);
  // The helper has called fileCreate by now. Had it used the cut name, a file would be there.
  EXPECT_FALSE(fileExists(path.substr(0, 259))) << "nothing was created under the cut path";
  freeFileRef(handle);
}

TEST(FileRef, LongPathNeverReachesTheFileThatItsFirst259BytesName) {
  ScratchFolder folder;
  std::string path = pathOfLength(folder.path(""), 300);
  std::string cut = path.substr(0, 259);
  // Another file lives under the cut path; the write binding would delete it.
  {
    // The inner scope ends this record before the long one is made, so nothing of it can get in
    // the way of the operations tried later.
    ScopedFileRef maker(cut);
    ASSERT_EQ(fileCreate(maker), 0);
    ASSERT_EQ(fileOpen(maker, PERMISSION_WRITE), 0);
    ASSERT_EQ(fileWrite(maker, "victim", 6), 6);
    ASSERT_EQ(fileClose(maker), 0);
  }
  SizedHandle handle = makeFileRef(path.c_str(), 0, 0, 0, 1001);
  ASSERT_NE(handle, nullptr);
  // The name is the same as that of the record above, whose operations all worked. The name alone
  // therefore cannot show that a path was cut; the record has to keep that knowledge in some other
  // way.
  EXPECT_EQ(std::string(recordOf(handle).name), cut);
  // fileDelete comes first in the helper, then fileCreate and the opens. If one of them used the
  // cut name, the other file would be lost or opened.
  expectEveryOperationFailsWith206(handle);
  EXPECT_EQ(readBytes(cut), "victim") << "the other file is untouched";
  freeFileRef(handle);
}

}  // namespace
