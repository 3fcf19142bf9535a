// The fault control itself, on both builds, over the module's portability layer linked into this
// program, which attaches itself: the countdown fails exactly the nth call of its kind, with the
// error chosen, once or from then on, and the layer's own result codes come of it; the counts,
// the observer and the leak counters see the calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faultcontrol.h"
#include "portability/fileref.h"
#include "portability/sizedhandle.h"
#include "testfiles.h"

namespace {

using faults::CallKind;
using faults::FileOperation;

class FaultControl : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string problem;
    ASSERT_TRUE(faults::attach(GetModuleHandleA(nullptr), problem)) << problem;
    faults::clearFaults();
    faults::resetCounts();
    blocks_ = faults::liveBlocks();
    files_ = faults::openFiles();
  }
  void TearDown() override {
    faults::clearFaults();
    faults::setFileObserver(nullptr, nullptr);
    EXPECT_EQ(faults::liveBlocks(), blocks_) << "blocks left";
    EXPECT_EQ(faults::openFiles(), files_) << "files left";
  }

  unsigned blocks_ = 0;
  unsigned files_ = 0;
};

struct AllocationCase {
  unsigned nth;
  bool persistent;
  // Of five allocations in a row, which succeed.
  std::vector<bool> succeeded;
};

TEST_F(FaultControl, TheNthAllocationFailsOnceOrFromThenOn) {
  const AllocationCase cases[] = {
      {1, false, {false, true, true, true, true}},
      {3, false, {true, true, false, true, true}},
      {3, true, {true, true, false, false, false}},
      {6, false, {true, true, true, true, true}},
      {0, true, {true, true, true, true, true}},
  };
  for (const AllocationCase& row : cases) {
    faults::resetCounts();
    faults::failCall(CallKind::Allocation, row.nth, ERROR_NOT_ENOUGH_MEMORY, row.persistent);
    std::vector<bool> succeeded;
    std::vector<SizedHandle> made;
    for (int call = 0; call < 5; ++call) {
      SetLastError(0);
      SizedHandle handle = newSizedHandle(16);
      succeeded.push_back(handle != nullptr);
      if (handle) made.push_back(handle);
      else EXPECT_EQ(resultFromLastError(), memFullErr) << "nth " << row.nth << ", call " << call + 1;
    }
    EXPECT_EQ(succeeded, row.succeeded) << "nth " << row.nth << (row.persistent ? ", from then on" : ", once");
    EXPECT_EQ(faults::faultFired(), row.nth >= 1 && row.nth <= 5) << "nth " << row.nth;
    EXPECT_EQ(faults::callCount(CallKind::Allocation), 5u) << "nth " << row.nth;
    EXPECT_EQ(faults::callCount(CallKind::FileOperation), 0u) << "nth " << row.nth;
    EXPECT_EQ(faults::liveBlocks(), blocks_ + made.size()) << "a failed allocation holds no block";
    for (SizedHandle handle : made) freeSizedHandle(handle);
    faults::clearFaults();
    EXPECT_FALSE(faults::faultFired()) << "clearing forgets that it fired";
  }
}

// A file operation failed by the countdown reaches the layer as the OS error it was given, and
// the observer sees the failed call; the next one goes through.
TEST_F(FaultControl, AFailedFileOperationGivesTheLayersResultCode) {
  ScratchFolder folder;
  const std::string path = folder.write("held.txt", "bytes");
  SizedHandle fileRef = makeFileRef(path.c_str(), 0, 0, 0, 1001);
  ASSERT_NE(fileRef, nullptr);
  std::vector<faults::FileEvent> events;
  faults::setFileObserver([](const faults::FileEvent& event, void* context) {
    static_cast<std::vector<faults::FileEvent>*>(context)->push_back(event);
  }, &events);

  faults::failCall(CallKind::FileOperation, 1, ERROR_SHARING_VIOLATION, false);
  EXPECT_EQ(fileOpen(fileRef, PERMISSION_READ), fLckdErr);
  EXPECT_TRUE(faults::faultFired());
  EXPECT_EQ(faults::openFiles(), files_) << "the failed open holds no handle";
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].operation, FileOperation::CreateFile);
  EXPECT_FALSE(events[0].success);

  EXPECT_EQ(fileOpen(fileRef, PERMISSION_READ), STATUS_OK);
  EXPECT_EQ(faults::openFiles(), files_ + 1);
  EXPECT_EQ(fileClose(fileRef), STATUS_OK);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_TRUE(events[1].success);
  EXPECT_EQ(events[2].operation, FileOperation::CloseHandle);
  EXPECT_EQ(faults::callCount(CallKind::FileOperation), 3u);
  faults::setFileObserver(nullptr, nullptr);
  freeFileRef(fileRef);
}

}  // namespace
