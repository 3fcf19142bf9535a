// The entry frame and the checks, run as the module runs them: work in runEntryFrame
// (a test-only lambda stands in for an entry point), checks through the module's own macros, and
// every report delivered to the test host's KOLVEX.DLL, which this program has loaded and the
// module's own lookup finds. Both builds; the failures that only the
// stand-in's fault control can make are at the end, Linux only.
#include <gtest/gtest.h>
#include <tabrik/kolvex.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "interface/frame.h"
#include "interface/instance.h"
#include "portability/fileref.h"
#include "portability/growbuffer.h"
#include "testfiles.h"

#ifndef _WIN32
#include <standin_control.h>
#endif

namespace {

// A report as KOLVEX.DLL kept it, its texts copied.
struct Report {
  // The members stand in the order of the kept record, because reports() fills them by position.
  // Four 32-bit words come before osError, which puts it at byte 16; zero20 then follows at byte
  // 20, and zero44 is the twelfth and last word.
  int32_t fixedOne, code, fixedTwo, kind;
  uint32_t osError, zero20, fileNameAddress, zero28, zero32, sourceModuleAddress;
  int32_t sourceLine;
  uint32_t zero44;
  // These flags keep a null text pointer apart from an empty text, since reports() turns both into
  // an empty string.
  bool hasFileName, hasSourceModule;
  std::string fileName, sourceModule;
};

// Takes a snapshot in index order. The texts become std::string copies, so the result stays valid
// after kolvexClearReports(). Tests read index 0 as the earliest report.
std::vector<Report> reports() {
  std::vector<Report> all;
  for (unsigned index = 0; index < kolvexReportCount(); ++index) {
    const KolvexReport* kept = kolvexReportAt(index);
    // Positional initialisation: most neighbouring words share a type, so two swapped values would
    // still compile and quietly end up under the wrong names.
    Report report{kept->fixedOne, kept->code,           kept->fixedTwo,   kept->kind,
                  kept->osError,  kept->zero20,         kept->fileNameAddress, kept->zero28,
                  kept->zero32,   kept->sourceModuleAddress, kept->sourceLine, kept->zero44,
                  kept->fileName != nullptr, kept->sourceModule != nullptr,
                  kept->fileName ? kept->fileName : "", kept->sourceModule ? kept->sourceModule : ""};
    all.push_back(report);
  }
  return all;
}

// The words that every report of the module carries alike.
void expectFixedWords(const Report& report) {
  EXPECT_EQ(report.fixedOne, 1);
  EXPECT_EQ(report.fixedTwo, 2);
  EXPECT_EQ(report.zero20, 0u);
  EXPECT_EQ(report.zero28, 0u);
  EXPECT_EQ(report.zero32, 0u);
  EXPECT_EQ(report.zero44, 0u);
  EXPECT_TRUE(report.hasSourceModule);
  // The address is checked apart from the text because it is the raw word of the report, while the
  // text is what was read through it.
  EXPECT_NE(report.sourceModuleAddress, 0u);
  EXPECT_EQ(report.sourceModule, "DELIMZOV");
}

// Takes the 16-bit status out of the frame's 32-bit result and ignores the upper half. A low word
// of 0xFFD5 gives -43 whether the upper half is 0x0000 or 0xFFFF; 405 is 0x0195 and stays
// positive.
int16_t low16(int32_t result) { return int16_t(uint16_t(uint32_t(result) & 0xFFFF)); }

// The number of locks that a block holds now (see tests/portability).
unsigned lockCount(HGLOBAL handle) {
  // A handle that cannot be locked yields ~0u, which no comparison with an expected count of 0 can
  // mistake for an unlocked block.
  if (!GlobalLock(handle)) return ~0u;
  // The lock just taken adds one, and GlobalUnlock returns nonzero while locks remain. With two
  // locks held the count goes to three, the unlocks leave 2, 1 and 0, and the loop body runs
  // twice, so count is 2.
  unsigned count = 0;
  while (GlobalUnlock(handle)) ++count;
  // The loop above took the block down to no locks, so the caller's locks are put back and the
  // measurement changes nothing.
  for (unsigned relock = 0; relock < count; ++relock) GlobalLock(handle);
  return count;
}

// Each test gets a fresh fixture, and with it an empty report list and its own scratch folder.
// Counts such as "one report" hold only because the list is cleared before the body runs.
class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    kolvexClearReports();
    // A fatal failure in SetUp skips the test body, so no case runs without the library that
    // receives its reports.
    ASSERT_NE(LoadLibraryA("KOLVEX.DLL"), nullptr) << "the test host's KOLVEX.DLL must be beside the program";
  }
  void TearDown() override {
#ifndef _WIN32
    // A fault that was armed but never reached would otherwise strike a call in the next test.
    standinClearFaults();
#endif
    kolvexClearReports();
  }
  ScratchFolder folder;
};

TEST_F(Frame, FailedFileCheckDeliversOneFileReportAndReturnsTheCode) {
  std::string path = folder.path("missing.csv");
  SizedHandle ref = makeFileRef(path.c_str(), 0, 0, 0, 1001);
  ASSERT_NE(ref, nullptr);
  int checkLine = 0;
  bool passedTheCheck = false;
  // The lambda ignores what fileOpen returns. The failure travels in the record behind ref, where
  // CHECK_FILE finds it, reports it and unwinds to runEntryFrame.
  int32_t result = runEntryFrame([&]() -> Status {
    fileOpen(ref, PERMISSION_READ);
    // Both statements must stay on one line: __LINE__ has to give the same number that the macro
    // puts into the report.
    checkLine = __LINE__; CHECK_FILE(ref);
    passedTheCheck = true;
    return STATUS_OK;
  });
  EXPECT_EQ(low16(result), fnfErr);
  EXPECT_FALSE(passedTheCheck) << "nothing after a failed check runs";
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 1u);
  const Report& report = got[0];
  expectFixedWords(report);
  // The status is 16 bits wide and the report word 32. Widened without its sign, -43 (0xFFD5)
  // would arrive as 65493.
  EXPECT_EQ(report.code, -43) << "sign-extended";
  EXPECT_EQ(report.kind, 1);
  EXPECT_EQ(report.osError, DWORD(ERROR_FILE_NOT_FOUND)) << "the OS number, not erased by the unlock";
  EXPECT_TRUE(report.hasFileName);
  EXPECT_NE(report.fileNameAddress, 0u);
  EXPECT_EQ(report.fileName, path);
  EXPECT_EQ(report.sourceLine, checkLine);
  // Counted after the frame has returned, so a lock that the unwinding skipped over would show
  // here as 1.
  EXPECT_EQ(lockCount(ref), 0u) << "the check's own lock is released on the way";
  freeFileRef(ref);
}

TEST_F(Frame, TwoCheckSitesReportTwoLines) {
  SizedHandle missing = makeFileRef(folder.path("a.csv").c_str(), 0, 0, 0, 1001);
  int firstLine = 0, secondLine = 0;
  int32_t first = runEntryFrame([&]() -> Status {
    fileOpen(missing, PERMISSION_READ);
    firstLine = __LINE__; CHECK_FILE(missing);
    return STATUS_OK;
  });
  int32_t second = runEntryFrame([&]() -> Status {
    // A different operation on the same record: the delete fails by itself and records its own
    // result, so the second report does not rest on what the open left behind.
    fileDelete(missing);
    secondLine = __LINE__; CHECK_FILE(missing);
    return STATUS_OK;
  });
  EXPECT_EQ(low16(first), fnfErr);
  EXPECT_EQ(low16(second), fnfErr);
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].sourceLine, firstLine);
  EXPECT_EQ(got[1].sourceLine, secondLine);
  EXPECT_NE(got[0].sourceLine, got[1].sourceLine);
  for (const Report& report : got) {
    expectFixedWords(report);
    EXPECT_EQ(report.kind, 1);
  }
  freeFileRef(missing);
}

TEST_F(Frame, SuccessfulChecksLeaveNoTrace) {
  std::string path = folder.write("present.csv", "a,b\r\n");
  SizedHandle ref = makeFileRef(path.c_str(), 0, 0, 0, 1001);
  int32_t result = runEntryFrame([&]() -> Status {
    fileOpen(ref, PERMISSION_READ);
    CHECK_FILE(ref);
    char buffer[8];
    // The file holds five bytes and eight are asked for. The check that follows passes, so a short
    // read at the end of the file does not count as a failure.
    fileRead(ref, buffer, 8);
    CHECK_FILE(ref);
    SizedHandle block = newSizedHandle(16);
    // This check also fails on a valid handle when the last error is nonzero, so the steps before
    // it must not leave one behind.
    CHECK_MEMORY(block);
    freeSizedHandle(block);
    fileClose(ref);
    CHECK_FILE(ref);
    return 7;
  });
  // The whole 32-bit value is compared here, not its low half, because a status returned by the
  // work must come back unchanged.
  EXPECT_EQ(result, 7) << "the work's own status comes back";
  EXPECT_EQ(kolvexReportCount(), 0u);
  EXPECT_EQ(lockCount(ref), 0u);
  freeFileRef(ref);
}

TEST_F(Frame, FileCheckOfARecordThatCannotBeLockedDoesNothing) {
  bool passedTheCheck = false;
  int32_t result = runEntryFrame([&]() -> Status {
    // A null handle gives no record to lock and so no result to examine. The check lets the work
    // go on, unlike CHECK_MEMORY, for which null is the failure itself.
    CHECK_FILE(nullptr);
    passedTheCheck = true;
    return 12;
  });
  EXPECT_TRUE(passedTheCheck) << "no unwinding";
  EXPECT_EQ(result, 12);
  EXPECT_EQ(kolvexReportCount(), 0u);
}

TEST_F(Frame, MemoryCheckOfNullGivesMemFullErrEvenWithLastErrorZero) {
  int checkLine = 0;
  int32_t result = runEntryFrame([&]() -> Status {
    // With the last error at zero, -108 can come only from the null handle and not from a
    // translated OS number.
    SetLastError(0);
    checkLine = __LINE__; CHECK_MEMORY(nullptr);
    return STATUS_OK;
  });
  EXPECT_EQ(low16(result), memFullErr);
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 1u);
  expectFixedWords(got[0]);
  EXPECT_EQ(got[0].code, -108);
  EXPECT_EQ(got[0].kind, 2);
  EXPECT_EQ(got[0].osError, 0u);
  EXPECT_EQ(got[0].fileNameAddress, 0u) << "a memory report names no file";
  EXPECT_FALSE(got[0].hasFileName);
  EXPECT_EQ(got[0].sourceLine, checkLine);
}

TEST_F(Frame, MemoryCheckOfAValidHandleWithLastErrorZeroPasses) {
  SizedHandle block = newSizedHandle(8);
  ASSERT_NE(block, nullptr);
  int32_t result = runEntryFrame([&]() -> Status {
    // The check looks at the last error as it stands at that moment. The earlier value is
    // overwritten by the zero and has no effect.
    SetLastError(ERROR_ACCESS_DENIED);  // left by an earlier call
    SetLastError(0);
    CHECK_MEMORY(block);
    return 3;
  });
  EXPECT_EQ(result, 3);
  EXPECT_EQ(kolvexReportCount(), 0u);
  freeSizedHandle(block);
}

TEST_F(Frame, MemoryCheckOfAValidHandleWithALastErrorFailsWithTheTranslatedCode) {
  SizedHandle block = newSizedHandle(8);
  ASSERT_NE(block, nullptr);
  int32_t shared = runEntryFrame([&]() -> Status {
    // The block itself is valid; the last error alone makes the check fail.
    // ERROR_SHARING_VIOLATION (32) has a translation and becomes fLckdErr, -45.
    SetLastError(ERROR_SHARING_VIOLATION);
    CHECK_MEMORY(block);
    return STATUS_OK;
  });
  int32_t untranslated = runEntryFrame([&]() -> Status {
    // 1234 has no translation and passes through unchanged, so code and osError of this report are
    // equal.
    SetLastError(1234);
    CHECK_MEMORY(block);
    return STATUS_OK;
  });
  EXPECT_EQ(low16(shared), fLckdErr);
  EXPECT_EQ(low16(untranslated), 1234);
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, 2);
  EXPECT_EQ(got[0].code, -45);
  EXPECT_EQ(got[0].osError, 32u) << "the translation leaves the last error as it found it";
  EXPECT_EQ(got[1].code, 1234);
  EXPECT_EQ(got[1].osError, 1234u);
  freeSizedHandle(block);
}

TEST_F(Frame, ReportErrorWithZeroDoesNothing) {
  bool reached = false;
  int32_t result = runEntryFrame([&]() -> Status {
    // Zero means no error, so the macro sends nothing even though a file name is given.
    REPORT_ERROR(0, "nothing.csv");
    reached = true;
    return STATUS_OK;
  });
  EXPECT_TRUE(reached);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(kolvexReportCount(), 0u);
}

TEST_F(Frame, ReportErrorWith405ReportsOnceAndDoesNotUnwind) {
  // The explicit length of 3 is needed because the first byte is zero; built from the bare
  // literal, the string would be empty.
  std::string path = folder.write("binary.dat", std::string("\x00\x01\x02", 3));
  bool reached = false;
  int reportLine = 0;
  int32_t result = runEntryFrame([&]() -> Status {
    // Writing the file may have left a last error. Clearing it here makes the expected osError of
    // 0 depend on the report alone.
    SetLastError(0);
    reportLine = __LINE__; REPORT_ERROR(STATUS_UNRECOGNIZED, path.c_str());
    reached = true;
    // REPORT_ERROR does not unwind, so the work has to return the status itself for the caller to
    // see 405.
    return STATUS_UNRECOGNIZED;
  });
  EXPECT_TRUE(reached) << "the report-only check returns";
  EXPECT_EQ(low16(result), 405);
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 1u);
  expectFixedWords(got[0]);
  EXPECT_EQ(got[0].code, 405);
  EXPECT_EQ(got[0].kind, 1);
  EXPECT_EQ(got[0].osError, 0u);
  EXPECT_EQ(got[0].fileName, path);
  EXPECT_EQ(got[0].sourceLine, reportLine);
}

TEST_F(Frame, ReportErrorWithoutAFileNameSendsZero) {
  runEntryFrame([&]() -> Status {
    // ERROR_FILE_EXISTS is 80. It is set right before the macro so that the report must pick up
    // the current last error.
    SetLastError(ERROR_FILE_EXISTS);
    REPORT_ERROR(STATUS_UNRECOGNIZED, nullptr);
    return STATUS_UNRECOGNIZED;
  });
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].fileNameAddress, 0u);
  EXPECT_FALSE(got[0].hasFileName);
  EXPECT_EQ(got[0].osError, 80u) << "the last error at the moment of the report";
}

TEST_F(Frame, ACallAfterAFailedOneWorksNormally) {
  std::string present = folder.write("present.csv", "x");
  SizedHandle missing = makeFileRef(folder.path("missing.csv").c_str(), 0, 0, 0, 1001);
  SizedHandle ref = makeFileRef(present.c_str(), 0, 0, 0, 1001);
  int before = 0;
  int32_t failed = runEntryFrame([&]() -> Status {
    ++before;  // state changed before the failure is not rolled back
    fileOpen(missing, PERMISSION_READ);
    CHECK_FILE(missing);
    ++before;
    return STATUS_OK;
  });
  EXPECT_EQ(low16(failed), fnfErr);
  EXPECT_EQ(before, 1);
  bool worked = false;
  // Uses a second record whose file exists. It succeeds only if the failure before it left nothing
  // behind in the frame.
  int32_t next = runEntryFrame([&]() -> Status {
    fileOpen(ref, PERMISSION_READ);
    CHECK_FILE(ref);
    fileClose(ref);
    CHECK_FILE(ref);
    worked = true;
    return STATUS_OK;
  });
  EXPECT_EQ(next, 0);
  EXPECT_TRUE(worked);
  EXPECT_EQ(kolvexReportCount(), 1u) << "only the failed call reported";
  // And the frame is armed again for a failure after that.
  int32_t again = runEntryFrame([&]() -> Status {
    fileClose(ref);  // a second close: 6
    CHECK_FILE(ref);
    return STATUS_OK;
  });
  EXPECT_EQ(low16(again), 6);
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].code, 6);
  // The OS number for an invalid handle is also 6 and has no translation, so code and osError
  // agree.
  EXPECT_EQ(got[1].osError, 6u);
  EXPECT_EQ(got[1].fileName, present);
  freeFileRef(missing);
  freeFileRef(ref);
}

TEST_F(Frame, AnUnwindingFromDeepInsideReturnsStraightToTheFrame) {
  SizedHandle missing = makeFileRef(folder.path("deep.csv").c_str(), 0, 0, 0, 1001);
  std::vector<int> trail;
  struct Inner {
    // Each level records its depth on the way in and the negated depth on the way out. With
    // ordinary returns the trail would be 1, 2, 3, -3, -2, -1; a failed check at depth 3 leaves 1,
    // 2, 3. The vector belongs to the test body, outside the frame, so it can be read afterwards.
    static void level(SizedHandle ref, std::vector<int>& trail, int depth) {
      trail.push_back(depth);
      if (depth == 3) {
        fileOpen(ref, PERMISSION_READ);
        CHECK_FILE(ref);
      } else {
        level(ref, trail, depth + 1);
      }
      trail.push_back(-depth);  // never reached once the check fails
    }
  };
  int32_t result = runEntryFrame([&]() -> Status {
    Inner::level(missing, trail, 1);
    return STATUS_OK;
  });
  EXPECT_EQ(low16(result), fnfErr);
  EXPECT_EQ(trail, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(kolvexReportCount(), 1u);
  freeFileRef(missing);
}

TEST_F(Frame, OsErrorOfOtherFailuresReachesTheReport) {
  std::string path = folder.write("held.csv", "x");
  SizedHandle first = makeFileRef(path.c_str(), 0, 0, 0, 1001);
  SizedHandle second = makeFileRef(path.c_str(), 0, 0, 0, 1001);
  // This open stays in force through the next calls. It makes the open of the same file through
  // second fail with a sharing violation, although both ask only to read.
  ASSERT_EQ(fileOpen(first, PERMISSION_READ), 0);
  int32_t shared = runEntryFrame([&]() -> Status {
    fileOpen(second, PERMISSION_READ);
    CHECK_FILE(second);
    return STATUS_OK;
  });
  int32_t seek = runEntryFrame([&]() -> Status {
    // The file has just been opened, so its position is 0 and one byte back would lie before the
    // start. That gives OS error 131, which has no translation.
    fileSetPosition(first, -1, POSITION_FROM_CURRENT);
    CHECK_FILE(first);
    return STATUS_OK;
  });
  SizedHandle missingFolder = makeFileRef(
      (std::filesystem::path(folder.path("nowhere")) / "x.csv").string().c_str(), 0, 0, 0, 1001);
  int32_t folderMissing = runEntryFrame([&]() -> Status {
    // The parent folder does not exist, so the OS reports 3 (path not found) and not 2. Both
    // become fnfErr, and only osError tells them apart.
    fileCreate(missingFolder);
    CHECK_FILE(missingFolder);
    return STATUS_OK;
  });
  EXPECT_EQ(low16(shared), fLckdErr);
  EXPECT_EQ(low16(seek), 131);
  EXPECT_EQ(low16(folderMissing), fnfErr);
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].code, -45);
  EXPECT_EQ(got[0].osError, 32u);
  EXPECT_EQ(got[1].code, 131);
  EXPECT_EQ(got[1].osError, 131u);
  EXPECT_EQ(got[2].code, -43);
  EXPECT_EQ(got[2].osError, 3u);
  fileClose(first);
  freeFileRef(first);
  freeFileRef(second);
  freeFileRef(missingFolder);
}

// A path of 260 bytes or more fails every operation with 206, and the
// report names the path cut to its first 259 bytes.
TEST_F(Frame, TooLongPathIsReportedWith206AndTheFirst259Bytes) {
  // The path is padded to 300 bytes with letters that depend on their index, so a cut at the wrong
  // place shows. Index 258 is 'y' (258 % 26 = 24) and index 259 is 'z': the reported name must end
  // in 'y'.
  std::string path = folder.path("");
  while (path.size() < 300) path += char('a' + path.size() % 26);
  SizedHandle ref = makeFileRef(path.c_str(), 0, 0, 0, 1001);
  ASSERT_NE(ref, nullptr);
  int32_t result = runEntryFrame([&]() -> Status {
    fileDelete(ref);
    CHECK_FILE(ref);
    return STATUS_OK;
  });
  EXPECT_EQ(low16(result), 206);
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, 1);
  EXPECT_EQ(got[0].code, 206);
  EXPECT_EQ(got[0].osError, 206u);
  // 259 bytes and a terminator fill a 260-byte path buffer.
  EXPECT_EQ(got[0].fileName, path.substr(0, 259));
  freeFileRef(ref);
}

// Seen through the check: a refused enlargement leaves no block, and the memory
// check after it fails with memFullErr before anything is written. The block limit makes the
// refusal on both builds.
TEST_F(Frame, RefusedEnlargementFailsTheMemoryCheckWithMemFullErr) {
  GrowBuffer buffer;
  // The structure has no constructor call to rely on here, so its fields are zeroed before
  // growBufferCreate receives it.
  std::memset(&buffer, 0, sizeof buffer);
  growBufferCreate(&buffer, 1000);
  ASSERT_NE(buffer.handle, nullptr);
  bool wrote = false;
  int32_t result = runEntryFrame([&]() -> Status {
    // The request comes to 2147481363 bytes. A nonzero return means that the enlargement was
    // refused; the handle is null by then, and this is what the check turns into -108. If the call
    // returned zero, wrote would become true and the test would fail.
    if (growBufferEnsure(&buffer, 0x7FFFFFFFu - 1000 - 1280 - 4)) CHECK_MEMORY(buffer.handle);
    wrote = true;
    return STATUS_OK;
  });
  EXPECT_FALSE(wrote);
  EXPECT_EQ(low16(result), memFullErr);
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, 2);
  EXPECT_EQ(got[0].code, -108);
  growBufferFree(&buffer);
}

TEST_F(Frame, RunInstanceEntrySetsTheCurrentInstanceFromTheHostSlot) {
  // Zeroed, suitably aligned bytes serve as the instance. The test needs its address and reads
  // none of its fields.
  alignas(InstanceState) unsigned char storage[sizeof(InstanceState)] = {};
  InstanceState* instance = reinterpret_cast<InstanceState*>(storage);
  HostContext context;
  std::memset(&context, 0, sizeof context);
  context.pluginSlot = instance;
  // Starting from null proves that runInstanceEntry sets the pointer before it runs the work.
  currentInstance = nullptr;
  InstanceState* seen = nullptr;
  int32_t result = runInstanceEntry(&context, [&]() -> Status {
    seen = currentInstance;
    CHECK_MEMORY(nullptr);
    return STATUS_OK;
  });
  EXPECT_EQ(seen, instance);
  EXPECT_EQ(low16(result), memFullErr);
  EXPECT_EQ(currentInstance, instance) << "the unwinding leaves currentInstance pointing at the instance";
  // The instance lives in this test's stack storage, so the global must not keep pointing at it
  // after the test returns.
  currentInstance = nullptr;
}

#ifndef _WIN32
// Failures made by the stand-in's fault control.

TEST_F(Frame, FailedAllocationGivesMemFullErrThroughTheMemoryCheck) {
  // The second argument selects which matching call fails, counted from here: 1 is the next
  // allocation, the one inside newSizedHandle.
  standinFailCall(STANDIN_ALLOCATION, 1, ERROR_NOT_ENOUGH_MEMORY, 0);
  int32_t result = runEntryFrame([&]() -> Status {
    SizedHandle block = newSizedHandle(100);
    CHECK_MEMORY(block);
    freeSizedHandle(block);
    return STATUS_OK;
  });
  EXPECT_TRUE(standinFaultFired());
  EXPECT_EQ(low16(result), memFullErr);
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 1u);
  expectFixedWords(got[0]);
  EXPECT_EQ(got[0].kind, 2);
  EXPECT_EQ(got[0].code, -108);
  EXPECT_EQ(got[0].osError, DWORD(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(got[0].fileNameAddress, 0u);
}

TEST_F(Frame, FailedCreateOfAGrowBufferReportsTheAllocationsError) {
  GrowBuffer buffer;
  std::memset(&buffer, 0, sizeof buffer);
  standinFailCall(STANDIN_ALLOCATION, 1, ERROR_OUTOFMEMORY, 0);
  int32_t result = runEntryFrame([&]() -> Status {
    growBufferCreate(&buffer, 32000);
    // The last error must survive from the failed allocation to this check, because the report
    // takes its osError from there.
    CHECK_MEMORY(buffer.handle);
    return STATUS_OK;
  });
  EXPECT_EQ(low16(result), memFullErr);
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, 2);
  EXPECT_EQ(got[0].code, -108);
  EXPECT_EQ(got[0].osError, DWORD(ERROR_OUTOFMEMORY)) << "not replaced by a lock of the null handle";
}

TEST_F(Frame, FailedEnlargementByTheOsGivesMemFullErrThroughTheMemoryCheck) {
  GrowBuffer buffer;
  std::memset(&buffer, 0, sizeof buffer);
  growBufferCreate(&buffer, 100);
  ASSERT_NE(buffer.handle, nullptr);
  // Counted while the buffer still owns its block, so a refused enlargement that releases it
  // leaves one block fewer.
  unsigned blocksBefore = standinLiveBlocks();
  // Armed after growBufferCreate, whose own allocation would otherwise be the one to fail.
  standinFailCall(STANDIN_ALLOCATION, 1, ERROR_NOT_ENOUGH_MEMORY, 0);
  int32_t result = runEntryFrame([&]() -> Status {
    if (growBufferEnsure(&buffer, 500)) CHECK_MEMORY(buffer.handle);
    return STATUS_OK;
  });
  EXPECT_EQ(low16(result), memFullErr);
  EXPECT_EQ(standinLiveBlocks(), blocksBefore - 1) << "the old block was released";
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, -108);
  EXPECT_EQ(got[0].osError, DWORD(ERROR_NOT_ENOUGH_MEMORY));
  growBufferFree(&buffer);
}

TEST_F(Frame, FailedWriteWithDiskFullGivesDskFulErrAndAReportCarrying112) {
  std::string path = folder.path("full.csv");
  SizedHandle ref = makeFileRef(path.c_str(), 0, 0, 0, 1001);
  ASSERT_EQ(fileCreate(ref), 0);
  ASSERT_EQ(fileOpen(ref, PERMISSION_SHARED_READ_WRITE), 0);
  // The file is created and opened before the fault is armed, so the first file operation it meets
  // is the write.
  standinFailCall(STANDIN_FILE_OPERATION, 1, ERROR_DISK_FULL, 0);
  int checkLine = 0;
  int32_t result = runEntryFrame([&]() -> Status {
    fileWrite(ref, "a,b\r\n", 5);
    checkLine = __LINE__; CHECK_FILE(ref);
    return STATUS_OK;
  });
  EXPECT_TRUE(standinFaultFired());
  EXPECT_EQ(low16(result), dskFulErr);
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 1u);
  expectFixedWords(got[0]);
  EXPECT_EQ(got[0].kind, 1);
  EXPECT_EQ(got[0].code, -34);
  EXPECT_EQ(got[0].osError, 112u);
  EXPECT_EQ(got[0].fileName, path);
  EXPECT_EQ(got[0].sourceLine, checkLine);
  // Faults are cleared before the close, which has to succeed for its own sake.
  standinClearFaults();
  EXPECT_EQ(fileClose(ref), 0);
  freeFileRef(ref);
}
#endif

}  // namespace
