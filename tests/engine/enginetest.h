// Shared by the engine tests: a scratch folder per test, readable printing of byte strings, and
// on the Linux build the stand-in's view of what the module did to files and memory.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instancefixture.h"
#include "testfiles.h"

#ifndef _WIN32
#include <standin_control.h>
#endif

// Bytes as C-style escapes; a long run is shown by its length and ends.
std::string describeBytes(const std::string& bytes);

// Every test leaves no file open and no memory block behind; the stand-in counts both, Windows
// does not, so there the check is left to the Linux build.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  ScratchFolder folder;

 private:
  unsigned openFilesAtStart_ = 0;
  unsigned liveBlocksAtStart_ = 0;
};

// The cases of code page 932, whose instances and memory files say so (testCodePage(932)).
using CodePage932Test = EngineTest;

#ifndef _WIN32
// The file operations that the stand-in sees while the log lives.
class FileOperationLog {
 public:
  FileOperationLog();
  ~FileOperationLog();
  FileOperationLog(const FileOperationLog&) = delete;
  FileOperationLog& operator=(const FileOperationLog&) = delete;

  std::vector<StandinFileEvent> of(StandinFileOperation operation) const;

 private:
  static void observe(const StandinFileEvent* event, void* log);
  std::vector<StandinFileEvent> events_;
};
#endif
