// The built DLL as a host finds it: the export table read from the file itself, the three ways
// of resolving each entry point, and the version resource.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "exporttable.h"

namespace {

// Cuts the test executable's own path just after its last slash or backslash, so the DLL is looked
// for beside the executable, whatever the current directory is.
std::string modulePath() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string self(path, length);
  return self.substr(0, self.find_last_of("\\/") + 1) + "TABRIK.ZOV";
}

// A minimal reader of a PE32 file's export directory.
class PeImage {
 public:
  // A file that cannot be opened leaves the buffer empty rather than throwing, so callers check
  // empty() before reading any offset.
  explicit PeImage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool empty() const { return bytes_.empty(); }
  // Little-endian: bytes 4C 01 give 0x14C. The uint8_t casts stop a char of 0x80 or more from
  // sign-extending over the other byte, and at() throws on an offset past the end.
  uint16_t u16(size_t offset) const { return uint16_t(uint8_t(bytes_.at(offset)) | uint8_t(bytes_.at(offset + 1)) << 8); }
  uint32_t u32(size_t offset) const { return u16(offset) | uint32_t(u16(offset + 2)) << 16; }
  // The DOS header keeps the offset of the PE signature at 0x3C. The file header follows 4 bytes
  // after the signature, and the optional header 20 bytes after that, hence the 24 used below.
  size_t peHeader() const { return u32(0x3C); }
  uint16_t machine() const { return u16(peHeader() + 4); }
  uint16_t optionalMagic() const { return u16(peHeader() + 24); }

  // Export data is addressed as loaded in memory, while the buffer holds the file layout, so each
  // address is translated through the section holding it. With a section at virtual address 0x1000
  // and raw offset 0x400, rva 0x1010 becomes 0x410.
  size_t fileOffset(uint32_t rva) const {
    size_t pe = peHeader();
    uint16_t sections = u16(pe + 6);
    // The section table starts after the optional header, whose size is read from the file header;
    // each entry takes 40 bytes.
    size_t table = pe + 24 + u16(pe + 20);
    for (uint16_t index = 0; index < sections; ++index) {
      size_t section = table + index * 40u;
      uint32_t virtualAddress = u32(section + 12), virtualSize = u32(section + 8), raw = u32(section + 20);
      if (rva >= virtualAddress && rva < virtualAddress + virtualSize) return raw + (rva - virtualAddress);
    }
    throw std::out_of_range("rva outside every section");
  }
  std::string stringAt(uint32_t rva) const { return std::string(&bytes_.at(fileOffset(rva))); }

  // Name to ordinal, and ordinal to function address.
  void exports(std::map<std::string, unsigned>* names, std::map<unsigned, uint32_t>* functions) const {
    // The export directory is the first data directory, 96 bytes into a PE32 optional header.
    // PE32+ places it elsewhere, so this offset holds only for the 0x10B magic.
    uint32_t directory = u32(peHeader() + 24 + 96);
    size_t at = fileOffset(directory);
    uint32_t base = u32(at + 16), functionCount = u32(at + 20), nameCount = u32(at + 24);
    size_t addresses = fileOffset(u32(at + 28)), nameTable = fileOffset(u32(at + 32)),
           ordinals = fileOffset(u32(at + 36));
    for (uint32_t index = 0; index < functionCount; ++index) {
      uint32_t address = u32(addresses + index * 4);
      // A zero address marks an unused ordinal between used ones; skipping it keeps the map's size
      // equal to the number of real exports.
      if (address) (*functions)[base + index] = address;
    }
    // The name and ordinal tables run in parallel. The stored value is an index into the address
    // table, so the base must be added: with base 1, a stored 18 is ordinal 19.
    for (uint32_t index = 0; index < nameCount; ++index)
      (*names)[stringAt(u32(nameTable + index * 4))] = base + u16(ordinals + index * 2);
  }

 private:
  std::vector<char> bytes_;
};

TEST(ExportTable, HoldsExactlyTheEntryPointsAtTheirOrdinals) {
  PeImage image(modulePath());
  ASSERT_FALSE(image.empty()) << modulePath();
  EXPECT_EQ(image.machine(), 0x14C) << "i386";
  EXPECT_EQ(image.optionalMagic(), 0x10B) << "PE32";

  std::map<std::string, unsigned> names;
  std::map<unsigned, uint32_t> functions;
  image.exports(&names, &functions);
  std::map<std::string, unsigned> expected;
  for (const ExportedEntry& entry : exportedEntries) {
    expected[entry.undecorated] = entry.undecoratedOrdinal;
    expected[entry.decorated] = entry.decoratedOrdinal;
  }
  // Comparing whole maps fails on an extra name as well as on a missing or renumbered one.
  EXPECT_EQ(names, expected);
  // The 14 rows with two ordinals each make 28, so an export by ordinal alone would raise the
  // count.
  EXPECT_EQ(functions.size(), 28u) << "no export without a name";
  for (const ExportedEntry& entry : exportedEntries)
    EXPECT_EQ(functions.at(entry.undecoratedOrdinal), functions.at(entry.decoratedOrdinal)) << entry.undecorated;
}

TEST(ExportTable, NamesAndOrdinalsResolveToOneAddress) {
  HMODULE module = LoadLibraryA(modulePath().c_str());
  ASSERT_NE(module, nullptr);
  for (const ExportedEntry& entry : exportedEntries) {
    FARPROC byName = GetProcAddress(module, entry.undecorated);
    ASSERT_NE(byName, nullptr) << entry.undecorated;
    EXPECT_EQ(GetProcAddress(module, entry.decorated), byName) << entry.decorated;
    // MAKEINTRESOURCEA puts the ordinal where the name pointer would go, with the high word zero,
    // which is how GetProcAddress tells an ordinal from a name.
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(entry.undecoratedOrdinal)), byName) << entry.undecorated;
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(entry.decoratedOrdinal)), byName) << entry.decorated;
  }
  FreeLibrary(module);
}

// The block name is the language 0x0415 and code page 0x04B0 in hex, the pair the Translation
// entry must also carry. A failed query yields a marker text, so the comparison fails readably.
std::string versionString(const std::vector<char>& info, const char* name) {
  char* value = nullptr;
  UINT length = 0;
  std::string query = std::string("\\StringFileInfo\\041504B0\\") + name;
  if (!VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) return "<missing>";
  return std::string(value);
}

TEST(VersionResource, CarriesTheModuleVersion) {
  std::string path = modulePath();
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The pointer received leads into info, so the vector must stay alive and unchanged while the
  // fields are read.
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  // Each half packs two 16-bit parts: 0x00010000 is 1.0 and 87 is 0.87, together 1.0.0.87.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 87u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 87u);
  EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed->dwFileFlags, 0u);
  EXPECT_EQ(fixed->dwFileOS, 0x40004u);
  EXPECT_EQ(fixed->dwFileType, 2u);
  EXPECT_EQ(fixed->dwFileSubtype, 0u);

  struct Translation {
    WORD language, codePage;
  }* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  EXPECT_EQ(translation->language, 0x0415);
  EXPECT_EQ(translation->codePage, 0x04B0);

  EXPECT_EQ(versionString(info, "FileVersion"), "1.0");
  EXPECT_EQ(versionString(info, "ProductVersion"), "1,0,0,87");
  EXPECT_EQ(versionString(info, "FileDescription"), "Tabrik");
  EXPECT_EQ(versionString(info, "InternalName"), "Tabrik");
  EXPECT_EQ(versionString(info, "OriginalFilename"), "Tabrik.ZOV");
}

// The Polish table, loaded as ANSI text in code page 1250 (the test runs with LC_ALL=pl_PL.UTF-8).
TEST(StringTable, LoadsThePolishTextsInTheAnsiCodePage) {
  // LoadStringA converts the stored UTF-16 text to the process's ANSI code page, so the expected
  // bytes below hold only under 1250.
  ASSERT_EQ(GetACP(), 1250u);
  // Mapping the DLL as a data file is enough for its resources and does not run its entry point.
  HMODULE module = LoadLibraryExA(modulePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  // The literals are split after \x9C because the following "c" is itself a hex digit and would be
  // taken into the escape.
  struct {
    UINT id;
    const char* text;
  } const strings[] = {
      {301, "Warto\x9C" "ci oddzielone przecinkami (Windows)"},
      {302, "Warto\x9C" "ci oddzielone tabulatorami (Windows)"},
      {303, "*.CSV;*.TXT"},
      {304, "CSV"},
      {305, "*.TXT;*.TSV"},
      {306, "TXT"},
      {311, "Plik w formacie warto\x9C" "ci oddzielonych przecinkami (CSV) z danymi systemu Windows"},
      {312, "Plik w formacie warto\x9C" "ci oddzielonych tabulatorami (TSV) z danymi systemu Windows"},
      {320, "Pole"},
      {10001, "1.0"},
  };
  for (const auto& string : strings) {
    char buffer[256];
    // The length returned excludes the terminator and is 0 for a missing id, which then compares
    // as an empty string and fails.
    int length = LoadStringA(module, string.id, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, length), string.text) << string.id;
  }
  FreeLibrary(module);
}

}  // namespace
