// The early write-back of a file that another writer appends to: whole stretches handed to the
// disk as they are written, never past the end nor back again; the thread that looks now and
// then hands over all that is written and stops when told; a file that is not there is left
// alone. On Windows nothing is started. The bytes of the file stay as they were written.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>

#include "testfiles.h"
#include "write_back.h"

namespace tabrik::tool {
namespace {

// Bytes that differ from stretch to stretch, so that a stretch written twice or lost shows.
std::string bytesOf(std::uint64_t size, std::uint64_t from = 0) {
  std::string bytes(std::size_t(size), '\0');
  for (std::uint64_t at = 0; at < size; ++at) bytes[std::size_t(at)] = char('a' + (from + at) / 4093 % 26);
  return bytes;
}

constexpr std::uint64_t STRETCH = WriteBack::STRETCH;

#ifndef _WIN32

TEST(WriteBack, WholeStretchesAreHandedOverAsTheFileGrows) {
  ScratchFolder folder;
  const std::string path = folder.write("growing.tmp", "");
  std::ofstream writer(path, std::ios::binary);
  WriteBack back(path);
  struct Step {
    std::uint64_t size;      // the file's size after this step
    std::uint64_t expected;  // what has been handed over after the look
  } steps[] = {
      {0, 0},
      {STRETCH - 1, 0},
      {STRETCH, STRETCH},
      {2 * STRETCH + 5, 2 * STRETCH},
      {2 * STRETCH + 6, 2 * STRETCH},
      {5 * STRETCH - 1, 4 * STRETCH},
      {5 * STRETCH, 5 * STRETCH},
  };
  std::uint64_t size = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.size);
    writer << bytesOf(step.size - size, size);
    writer.flush();
    size = step.size;
    back.handOver();
    EXPECT_EQ(back.handedOver(), step.expected);
    back.handOver();
    EXPECT_EQ(back.handedOver(), step.expected) << "a second look at the same size hands over nothing more";
  }
  writer.close();
  EXPECT_EQ(readBytes(path), bytesOf(size));
}

TEST(WriteBack, TheThreadHandsOverWhatIsWrittenAndStops) {
  ScratchFolder folder;
  const std::string path = folder.write("written.tmp", "");
  std::ofstream writer(path, std::ios::binary);
  WriteBack back(path);
  back.start();
  back.start();  // a second start keeps the one thread
  const std::uint64_t size = 6 * STRETCH + 123;
  for (std::uint64_t at = 0; at < size; at += 100000) {
    writer << bytesOf(std::min<std::uint64_t>(100000, size - at), at);
    writer.flush();
  }
  // Not a measure of time: the thread looks again and again, and gets there well within this.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (back.handedOver() < 6 * STRETCH && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(back.handedOver(), 6 * STRETCH);
  back.stop();
  back.stop();
  writer << "after";
  writer.close();
  EXPECT_EQ(back.handedOver(), 6 * STRETCH) << "stopped, it looks no more";
  EXPECT_EQ(readBytes(path), bytesOf(size) + "after");
}

TEST(WriteBack, AFileThatIsNotThereIsLeftAlone) {
  ScratchFolder folder;
  WriteBack back(folder.path("missing.tmp"));
  back.handOver();
  back.start();
  back.stop();
  EXPECT_EQ(back.handedOver(), 0u);
  EXPECT_FALSE(fileExists(folder.path("missing.tmp")));
}

#else

TEST(WriteBack, NothingIsStartedOnWindows) {
  ScratchFolder folder;
  const std::string path = folder.write("written.tmp", bytesOf(3 * STRETCH));
  WriteBack back(path);
  back.start();
  back.handOver();
  back.stop();
  EXPECT_EQ(back.handedOver(), 0u);
  EXPECT_EQ(readBytes(path), bytesOf(3 * STRETCH));
}

#endif

}  // namespace
}  // namespace tabrik::tool
