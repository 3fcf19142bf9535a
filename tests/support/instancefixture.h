// Test support: one instance of the module, driven from a test the way the entry points drive
// it. Every call runs in the entry frame with currentInstance set to this instance, so a failed
// check unwinds to the frame and its status comes back to the test as the host would see it.
#pragma once
#include <string>

#include "interface/frame.h"
#include "interface/instance.h"

class TestInstance {
 public:
  // An instance as createInstance makes it, reading and writing in the module's code page unless
  // another is given.
  explicit TestInstance(const CodePageTable* codePage = nullptr);
  // Closes a file that is still open and frees the instance; writes nothing that is pending.
  ~TestInstance();
  TestInstance(const TestInstance&) = delete;
  TestInstance& operator=(const TestInstance&) = delete;

  InstanceState* instance() const { return instance_; }
  TextStream* stream() const { return &instance_->file.stream; }

  // Runs work, which gives a Status, in the entry frame; gives the frame's status.
  template <typename Work>
  Status run(Work work) {
    return Status(runEntryFrame([&] {
      currentInstance = instance_;
      return Status(work());
    }));
  }

  // The bindings, with the direction that initializeZOV gives the instance first: unbinding
  // writes pending output only for an instance that writes.
  Status bindForReading(const std::string& path);
  Status bindForWriting(const std::string& path, uint32_t formatCode);
  Status unbind();

 private:
  const FileDesc* describe(const std::string& path, uint32_t formatCode);

  InstanceState* instance_ = nullptr;
  std::string path_;
  FileDesc fileDesc_{};
};
