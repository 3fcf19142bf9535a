// Test support for the end-to-end tests of the entry points: TABRIK.ZOV loaded as a host loads
// it (LoadLibraryA by its bare name, which finds the module beside this program, and
// GetProcAddress by the exported names), host records kept as raw bytes and read and written at
// their fixed offsets only, the reports that reached the test host's KOLVEX.DLL, and probes of
// the files that the module leaves open. Both builds; on Linux every Win32 call goes through the
// one stand-in that the module shares with this program.
#pragma once
#include <gtest/gtest.h>
#include <tabrik/kolvex.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testfiles.h"

namespace entry {

static_assert(sizeof(void*) == 4, "host records carry 32-bit addresses");

constexpr uint32_t fourCC(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
         uint32_t(uint8_t(text[3]));
}
constexpr uint32_t CSV = fourCC("CSV ");
constexpr uint32_t CSVD = fourCC("CSVD");
constexpr uint32_t TSV = fourCC("TSV ");
constexpr uint32_t TSVD = fourCC("TSVD");
constexpr uint32_t UNTX = fourCC("UNTX");
constexpr uint32_t TBRK = fourCC("Tbrk");
constexpr uint32_t FLAGS = 63;
constexpr uint32_t VERSION = 0x00010113;

constexpr uint32_t READ = 1, WRITE = 2, CONTINUOUS = 99;

enum : int16_t {
  OK = 0,
  UNRECOGNIZED = 405,
  END_OF_RECORD = 502,
  FNF_ERR = -43,
  FLCKD_ERR = -45,
  DSK_FUL_ERR = -34,
};

// The status that a host reads: the low 16 bits of the 32-bit result.
inline int16_t status(int32_t result) { return int16_t(uint16_t(uint32_t(result) & 0xFFFF)); }

typedef int16_t(WINAPI* FieldSourceFunction)(void** field, int32_t zero1, int32_t zero2, int32_t minusFour);
typedef int16_t(WINAPI* HeaderNameSourceFunction)(void** definition, int32_t minusFour);

// The entry points as a host resolves them.
struct EntryPoints {
  int32_t(WINAPI* getFormatList)(void* request, uint32_t unused, HGLOBAL* list);
  int32_t(WINAPI* getFormatDesc)(uint32_t unused, uint32_t formatCode, char* buffer, int32_t size);
  int32_t(WINAPI* getDefaultFile)(uint32_t, uint32_t, char* first, uint32_t, char* second, uint32_t);
  int32_t(WINAPI* recognizeFile)(void* context, void* request);
  int32_t(WINAPI* initialize)(void* context, void* fileDesc, uint32_t option, uint32_t direction);
  int32_t(WINAPI* openFile)(void* context, void* fileDesc, uint32_t unused);
  int32_t(WINAPI* openFileForMap)(void* context, void* fileDesc);
  int32_t(WINAPI* closeFile)(void* context, uint32_t unused1, uint32_t unused2);
  int32_t(WINAPI* terminate)(void* context);
  int32_t(WINAPI* abort)(void* context);
  int32_t(WINAPI* putRecord)(void* context, FieldSourceFunction source);
  int32_t(WINAPI* putMapInfo)(void* context, HeaderNameSourceFunction source, void* map);
};

// Which of the module's two names (three ways, on Windows) a table is resolved by.
enum class Naming { UNDECORATED, DECORATED, ORDINAL };

HMODULE moduleHandle();
// The entry points resolved by naming; a missing one fails the calling test.
EntryPoints resolveEntryPoints(Naming naming);
// The undecorated table, resolved once.
const EntryPoints& zov();

// 32-bit little-endian words at fixed offsets of a host record.
inline void put32(void* record, size_t offset, uint32_t value) {
  uint8_t* at = static_cast<uint8_t*>(record) + offset;
  for (int index = 0; index < 4; ++index) at[index] = uint8_t(value >> (8 * index));
}
inline uint32_t get32(const void* record, size_t offset) {
  const uint8_t* at = static_cast<const uint8_t*>(record) + offset;
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
inline void put16(void* record, size_t offset, uint16_t value) {
  uint8_t* at = static_cast<uint8_t*>(record) + offset;
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}
inline uint32_t addressOf(const void* pointer) { return uint32_t(reinterpret_cast<uintptr_t>(pointer)); }
template <typename T>
T* pointerAt(const void* record, size_t offset) {
  return reinterpret_cast<T*>(uintptr_t(get32(record, offset)));
}

// A host record of the given size, filled with a pattern of the host's own bytes, so that a test
// sees every byte that the module writes and every byte that it leaves.
struct HostRecord {
  explicit HostRecord(size_t size, uint8_t seed) : bytes(size) {
    for (size_t index = 0; index < size; ++index) bytes[index] = uint8_t(seed + 7 * index);
  }
  void* data() { return bytes.data(); }
  const void* data() const { return bytes.data(); }
  std::vector<uint8_t> bytes;
};

// HostContext: hostId at 0, pluginSlot at 12.
struct Context : HostRecord {
  explicit Context(uint32_t hostId = 0x484F5354) : HostRecord(64, 0x31) {
    put32(data(), 0, hostId);
    put32(data(), 12, 0);
  }
  uint32_t hostId() const { return get32(data(), 0); }
  uint32_t slot() const { return get32(data(), 12); }
  void setSlot(uint32_t value) { put32(data(), 12, value); }
};

// FileDesc: hostId 8, engineSignature 16, formatCode 20, flags 24, version 28, fileName 40. The
// record points into its own copy of the path, so it is never copied.
struct FileRecord : HostRecord {
  explicit FileRecord(const std::string& path, uint32_t formatCode = 0) : HostRecord(64, 0x52), path_(path) {
    put32(data(), 20, formatCode);
    put32(data(), 40, addressOf(path_.c_str()));
  }
  FileRecord(const FileRecord&) = delete;
  FileRecord& operator=(const FileRecord&) = delete;
  uint32_t word(size_t offset) const { return get32(data(), offset); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// RecognizeRequest: fileDesc 0, formatCode 4 (out), version 8 (out).
struct RecognizeRecord : HostRecord {
  explicit RecognizeRecord(FileRecord& file) : HostRecord(12, 0x6A) { put32(data(), 0, addressOf(file.data())); }
  uint32_t formatCode() const { return get32(data(), 4); }
  uint32_t version() const { return get32(data(), 8); }
};

// MapInfo: 1080 bytes, hasHeaderRow at 10.
struct MapRecord : HostRecord {
  explicit MapRecord(bool hasHeaderRow) : HostRecord(1080, 0) {
    std::memset(data(), 0, bytes.size());
    put16(data(), 10, hasHeaderRow ? 1 : 0);
  }
};

// The reports that reached KOLVEX.DLL since the last clear, texts copied.
struct Report {
  int32_t code;
  int32_t kind;
  std::string fileName;
  bool hasFileName;
  std::string sourceModule;
};
std::vector<Report> reports();
void clearReports();

// The bytes of the file, read through the standard library; "<cannot open>" when it cannot be
// opened (on Windows, while the module holds it open for reading without sharing), so that an
// unreadable file never passes for an empty one.
std::string contents(const std::string& path);

// True when some handle still holds the file open: an open without any sharing then fails with
// the sharing violation. The probe closes what it opened.
bool heldOpen(const std::string& path);

// Counts of the stand-in's live blocks and open files, to see that a call leaves nothing
// behind; the Windows build has no such counters and gives 0.
struct Leaks {
  unsigned blocks;
  unsigned files;
};
Leaks liveResources();

// The fixture of every test here: a scratch folder, the reports cleared before and after, the
// stand-in's faults disarmed afterwards.
class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const EntryPoints& api = zov();
  ScratchFolder folder;
};

}  // namespace entry
