// The call frame with the host library absent: this program lives in a folder of its own where no
// KOLVEX.DLL can be found, so every report is dropped. A failed check still unwinds, the entry
// frame still returns the failing status, and nothing else happens.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interface/frame.h"
#include "portability/fileref.h"
#include "testfiles.h"

namespace {

int16_t low16(int32_t result) { return int16_t(uint16_t(uint32_t(result) & 0xFFFF)); }

unsigned lockCount(HGLOBAL handle) {
  if (!GlobalLock(handle)) return ~0u;
  unsigned count = 0;
  while (GlobalUnlock(handle)) ++count;
  for (unsigned relock = 0; relock < count; ++relock) GlobalLock(handle);
  return count;
}

TEST(FrameWithoutHost, TheHostLibraryCannotBeFound) {
  // The premise of every case below: the module's own lookup finds nothing.
  EXPECT_EQ(LoadLibraryA("KOLVEX.DLL"), nullptr) << "a KOLVEX.DLL was found; this program must not see one";
}

TEST(FrameWithoutHost, FailedFileCheckStillReturnsTheCode) {
  ScratchFolder folder;
  SizedHandle ref = makeFileRef(folder.path("missing.csv").c_str(), 0, 0, 0, 1001);
  ASSERT_NE(ref, nullptr);
  bool passedTheCheck = false;
  int32_t result = runEntryFrame([&]() -> Status {
    fileOpen(ref, PERMISSION_READ);
    CHECK_FILE(ref);
    passedTheCheck = true;
    return STATUS_OK;
  });
  EXPECT_EQ(low16(result), fnfErr);
  EXPECT_FALSE(passedTheCheck);
  EXPECT_EQ(lockCount(ref), 0u) << "the check's lock is released although the report was dropped";
  // The record is as the failure left it: not open, result recorded.
  const FileRef* record = reinterpret_cast<const FileRef*>(lockSizedHandle(ref));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->osHandle, 0u);
  EXPECT_EQ(record->result, fnfErr);
  unlockSizedHandle(ref);
  freeFileRef(ref);
}

TEST(FrameWithoutHost, FailedMemoryCheckStillReturnsTheCode) {
  int32_t result = runEntryFrame([&]() -> Status {
    CHECK_MEMORY(nullptr);
    return STATUS_OK;
  });
  EXPECT_EQ(low16(result), memFullErr);
}

TEST(FrameWithoutHost, ReportOnlyCheckReturnsAndTheCallGoesOn) {
  bool reached = false;
  int32_t result = runEntryFrame([&]() -> Status {
    REPORT_ERROR(STATUS_UNRECOGNIZED, "some.dat");
    reached = true;
    return STATUS_UNRECOGNIZED;
  });
  EXPECT_TRUE(reached);
  EXPECT_EQ(low16(result), 405);
}

TEST(FrameWithoutHost, ACallAfterAFailedOneWorksNormally) {
  ScratchFolder folder;
  std::string present = folder.write("present.csv", "abc");
  SizedHandle missing = makeFileRef(folder.path("missing.csv").c_str(), 0, 0, 0, 1001);
  SizedHandle ref = makeFileRef(present.c_str(), 0, 0, 0, 1001);
  int32_t failed = runEntryFrame([&]() -> Status {
    fileOpen(missing, PERMISSION_READ);
    CHECK_FILE(missing);
    return STATUS_OK;
  });
  EXPECT_EQ(low16(failed), fnfErr);
  char buffer[4] = {};
  int32_t next = runEntryFrame([&]() -> Status {
    fileOpen(ref, PERMISSION_READ);
    CHECK_FILE(ref);
    fileRead(ref, buffer, 3);
    CHECK_FILE(ref);
    fileClose(ref);
    CHECK_FILE(ref);
    return 9;
  });
  EXPECT_EQ(next, 9);
  EXPECT_STREQ(buffer, "abc");
  // Many dropped reports in a row change nothing either.
  for (int round = 0; round < 20; ++round) {
    int32_t again = runEntryFrame([&]() -> Status {
      fileClose(ref);
      CHECK_FILE(ref);
      return STATUS_OK;
    });
    EXPECT_EQ(low16(again), 6);
  }
  freeFileRef(missing);
  freeFileRef(ref);
}

}  // namespace
