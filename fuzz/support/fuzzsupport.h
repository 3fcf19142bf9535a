// Fuzz support: what every target needs around the module's core. A failed requirement prints
// why and aborts, which libFuzzer keeps as a crash; inputs become files in a scratch folder of
// the process where the file itself is under test; elsewhere the engine, and the entry points
// that move records and the map, read and write memory, in a file and an instance that the
// process makes once and sets back for each input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "boundary/report.h"
#include "engine/delimitedfile.h"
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

// The bytes repeated end to end up to length, the last copy cut there, in a block of exactly
// that size.
Bytes repeatedBytes(const uint8_t* bytes, size_t size, size_t length);

// Whether this input is one of the one in `share` that a target takes through a file: by a hash
// of all its bytes, so that every mutation chooses afresh and the share of executions stays near
// that whatever the corpus holds.
bool throughFileByHash(const uint8_t* data, size_t size, uint32_t share);

// The window of the memory streams for this input, by another part of the same hash: for one
// input in `fullShare` the files' own STREAM_WINDOW_SIZE, for the others a short one of
// STREAM_SHORTEST_WINDOW to MEMORY_WINDOW_LONGEST_SHORT bytes, so that short data meets refills
// and full output blocks at every offset without tens of kilobytes around it.
constexpr uint16_t MEMORY_WINDOW_LONGEST_SHORT = 287;
uint16_t memoryWindowByHash(const uint8_t* data, size_t size, uint32_t fullShare);

// A path in this process's own scratch folder, made under $TMPDIR (else /dev/shm, else /tmp) at
// the first call and removed with its files when the process ends.
std::string scratchPath(const char* name);
// Replaces the file at path by one that holds exactly these bytes.
void writeScratchFile(const std::string& path, const uint8_t* bytes, size_t size);
Bytes readScratchFile(const std::string& path);

// The stand-in's counts of live memory blocks and open files when the count was made. The blocks
// that the process keeps for all its inputs (the memory file's field buffer, the memory
// instance) are made before the first count, so they never count as left behind.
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

// The recognition readings in the module's order: delimiter and quote (0 where there is none)
// and the format that a fitting reading gives.
struct SampleReading {
  int32_t delimiter;
  int32_t quote;
  uint32_t formatCode;
};
extern const SampleReading sampleReadings[3];

// The module's content test over bytes in memory, taken as sniffFile takes a file: the first
// 32000 bytes (the last four only looked into, zeros after them), read in the code page, the code
// of the first reading that fits, or 0.
uint32_t sniffMemory(const CodePageTable* codePage, const uint8_t* bytes, size_t size);

// The process's one file of the engine over memory: its field buffer is made once, and the
// stream is put over each new block.
DelimitedFile* keptMemoryFile();
// The field buffer as a new one: the same block while it has not grown, else a new one of the
// first size, so that no input inherits the growth of another.
void renewFieldText(GrowBuffer* fieldText);

// A file of the engine over these bytes in memory, in the comma format or the tab format, with
// its field buffer and a stream window of that size. Nothing may unwind: the targets inject no faults, so a failed check is a
// finding.
template <typename Work>
void withMemoryFile(const uint8_t* bytes, size_t size, bool comma, uint16_t window, Work work) {
  DelimitedFile* file = keptMemoryFile();
  MemoryBlock block{const_cast<uint8_t*>(bytes), uint32_t(size), 0};
  initMemoryStream(&file->stream, &block, window);
  renewFieldText(&file->fieldText);
  file->fieldStats = FieldStats{};
  file->commaFlag = comma ? 1 : 0;
  file->hasHeaderRow = 0;
  file->continuous = 0;
  try {
    work(file);
  } catch (const Unwinding& unwinding) {
    failRun(__FILE__, __LINE__, "reading %zu bytes in memory unwound with status %d", size, int(unwinding.status));
  }
}

// The process's one instance over memory, for the entry points that move records and the map
// (getRecordZOV, putRecordZOV, getMapInfoZOV, putMapInfoZOV, closeFileZOV): set back for each
// input to what initializeZOV leaves, and bound to a block where openFileForMapZOV or openFileZOV
// would bind a file. Making, binding to files and freeing instances is the part of the targets
// that go through files.
class MemoryInstance {
 public:
  // A new instance for this direction, format and option, as initializeZOV (or a host that
  // gives the format) leaves it, in the context's slot.
  void begin(HostContext* context, uint16_t direction, uint32_t formatCode, uint16_t option);
  // openFileForMapZOV over the block: the stream at its start, for reading through a window of
  // that size.
  void openForMap(MemoryBlock* block, uint16_t window) { bind(block, window, false); }
  // openFileZOV over the block: for reading, past the first line when the map kept says that it
  // holds names; or for writing into it, a block of that size at a time.
  void open(MemoryBlock* block, uint16_t window) { bind(block, window, true); }

 private:
  void bind(MemoryBlock* block, uint16_t window, bool forRecords);
};
