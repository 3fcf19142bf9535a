// The write-back of a file to the disk begun while another writer still appends to it, so that
// the flush that must end before the file takes its place has little left to wait for. Part of
// the tool; calls the platform (on Linux fstat and sync_file_range on a descriptor of its own,
// on a thread of its own). The flush itself is not its business: what it starts only makes the
// flush shorter, never needless. On Windows the module holds the file that it writes without
// sharing, so no second handle can reach it: there WriteBack starts nothing.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace tabrik::tool {

class WriteBack {
 public:
  // What is handed to the disk at a time: whole stretches, so that the writer's last, partly
  // written page is never among them.
  static constexpr std::uint64_t STRETCH = 1 << 20;

  // Watches the file at path, which the writer has made and holds open.
  explicit WriteBack(const std::string& path);
  ~WriteBack();
  WriteBack(const WriteBack&) = delete;
  WriteBack& operator=(const WriteBack&) = delete;

  // One look: the whole stretches written since the last look go to the disk.
  void handOver();
  // A thread that looks now and then until stop().
  void start();
  void stop();
  // The bytes from the start of the file that were handed to the disk.
  std::uint64_t handedOver() const { return handedOver_; }

 private:
  int file_ = -1;
  std::atomic<std::uint64_t> handedOver_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tabrik::tool
