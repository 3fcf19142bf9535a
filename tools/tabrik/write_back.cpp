// Early write-back: sync_file_range(SYNC_FILE_RANGE_WRITE) on Linux, which starts the writing of
// dirty pages and waits for none of it; nothing on Windows.
#include "write_back.h"

#include <chrono>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tabrik::tool {

namespace {

// Often enough that the disk keeps up with the module's writing, which gives some megabytes in this time.
constexpr std::chrono::milliseconds PERIOD(20);

}  // namespace

#ifdef _WIN32

WriteBack::WriteBack(const std::string&) {}
WriteBack::~WriteBack() = default;
void WriteBack::handOver() {}
void WriteBack::start() {}
void WriteBack::stop() {}

#else

WriteBack::WriteBack(const std::string& path) : file_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

WriteBack::~WriteBack() {
  stop();
  if (file_ >= 0) close(file_);
}

void WriteBack::handOver() {
  struct stat facts;
  if (file_ < 0 || fstat(file_, &facts) != 0) return;
  const std::uint64_t whole = std::uint64_t(facts.st_size) / STRETCH * STRETCH;
  const std::uint64_t from = handedOver_;
  if (whole <= from) return;
  // A file system that cannot start it early writes it all at the flush, as without this.
  if (sync_file_range(file_, off64_t(from), off64_t(whole - from), SYNC_FILE_RANGE_WRITE) == 0) handedOver_ = whole;
}

void WriteBack::start() {
  if (file_ < 0 || thread_.joinable()) return;
  thread_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, PERIOD, [this] { return stopping_; })) handOver();
  });
}

void WriteBack::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

#endif

}  // namespace tabrik::tool
