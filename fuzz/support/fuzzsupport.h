// Fuzz support: what every target needs around the module's core. A failed requirement prints
// why and aborts, which libFuzzer keeps as a crash; inputs become files in a scratch folder of
// the process; an instance is driven the way the entry points drive it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "interface/frame.h"
#include "interface/instance.h"

using Bytes = std::vector<uint8_t>;

[[noreturn]] void failRun(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
#define FUZZ_REQUIRE(condition, ...)                            \
  do {                                                          \
    if (!(condition)) failRun(__FILE__, __LINE__, __VA_ARGS__); \
  } while (0)

// Bytes as C-style escapes, for the messages of failed requirements.
std::string describeBytes(const uint8_t* bytes, size_t size);
inline std::string describeBytes(const Bytes& bytes) { return describeBytes(bytes.data(), bytes.size()); }

// Whether size bytes at bytes are those of expected.
inline bool sameBytes(const uint8_t* bytes, size_t size, const Bytes& expected) {
  return size == expected.size() && (size == 0 || std::memcmp(bytes, expected.data(), size) == 0);
}

// A path in this process's own scratch folder, made under $TMPDIR (else /dev/shm, else /tmp) at
// the first call and removed with its files when the process ends.
std::string scratchPath(const char* name);
// Replaces the file at path by one that holds exactly these bytes.
void writeScratchFile(const std::string& path, const uint8_t* bytes, size_t size);
Bytes readScratchFile(const std::string& path);

// The stand-in's counts of live memory blocks and open files when the count was made.
class ResourceCount {
 public:
  ResourceCount();
  // Fails the run if a block or a file was left behind since.
  void requireUnchanged(const char* after) const;

 private:
  unsigned liveBlocks_;
  unsigned openFiles_;
};

// initializeZOV for reading, as a host that knows the file's format: a new instance in the
// context's slot with that format, instead of the one recognized from the content.
int32_t initializeWithFormat(HostContext* context, uint32_t formatCode, uint16_t option);

// The instance of one run that works beneath the entry points: created in the entry frame with
// currentInstance set to it, bound for reading to the file, unbound and freed again. Nothing may
// unwind: the targets inject no faults, so any failing status is a finding.
template <typename Work>
void withReadingInstance(const std::string& path, uint32_t formatCode, Work work) {
  FileDesc fileDesc{};
  fileDesc.fileName = path.c_str();
  InstanceState* instance = nullptr;
  int32_t status = runEntryFrame([&] {
    instance = currentInstance = createInstance();
    instance->direction = DIRECTION_READ;
    instance->formatCode = formatCode;
    setCommaFlag();
    Status bound = bindForReading(&fileDesc);
    if (bound != STATUS_OK) return bound;
    work(instance);
    return unbindFile();
  });
  FUZZ_REQUIRE(status == STATUS_OK, "reading %s gave status %d", path.c_str(), int(status));
  freeInstance(instance);
  currentInstance = nullptr;
}
