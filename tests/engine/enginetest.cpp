#include "enginetest.h"

#include <cstdio>
#include <windows.h>

std::string describeBytes(const std::string& bytes) {
  auto escaped = [](const std::string& part) {
    std::string out;
    for (unsigned char byte : part) {
      // The backslash is escaped too, as \x5C, so an escape in the output cannot be mistaken for
      // data.
      if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
        out += char(byte);
      } else {
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02X", byte);
        out += code;
      }
    }
    return out;
  };
  if (bytes.size() <= 64) return "\"" + escaped(bytes) + "\"";
  return "<" + std::to_string(bytes.size()) + " bytes: \"" + escaped(bytes.substr(0, 16)) + "\"...\"" +
         escaped(bytes.substr(bytes.size() - 16)) + "\">";
}

void EngineTest::SetUp() {
#ifndef _WIN32
  openFilesAtStart_ = standinOpenFiles();
  liveBlocksAtStart_ = standinLiveBlocks();
#endif
}

void EngineTest::TearDown() {
#ifndef _WIN32
  EXPECT_EQ(standinOpenFiles(), openFilesAtStart_) << "a file was left open";
  EXPECT_EQ(standinLiveBlocks(), liveBlocksAtStart_) << "a memory block was left allocated";
#endif
}

#ifndef _WIN32
FileOperationLog::FileOperationLog() { standinSetFileObserver(&FileOperationLog::observe, this); }

FileOperationLog::~FileOperationLog() { standinSetFileObserver(nullptr, nullptr); }

void FileOperationLog::observe(const StandinFileEvent* event, void* log) {
  StandinFileEvent copy = *event;
  copy.path = nullptr;  // lives only during the call
  static_cast<FileOperationLog*>(log)->events_.push_back(copy);
}

std::vector<StandinFileEvent> FileOperationLog::of(StandinFileOperation operation) const {
  std::vector<StandinFileEvent> found;
  for (const StandinFileEvent& event : events_)
    if (event.operation == operation) found.push_back(event);
  return found;
}
#endif
