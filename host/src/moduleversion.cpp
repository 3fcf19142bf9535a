// Versions of the reference host and of a loaded module. On Windows the module's version comes
// from its version resource through the version library; on Linux from the section that the
// module's build fills with the same numbers (versioninfo.h), found through the ELF section
// headers of its file.
#include "tabrik/moduleversion.h"

#include <tabrik/version.h>

#include <vector>

#ifdef _WIN32
#include <winver.h>
#else
#include <elf.h>

#include <cstring>
#include <fstream>

#include "../../resources/versioninfo.h"
#endif

namespace tabrik {

namespace {

// Splits two packed 32-bit words into a four-part version, high half first, so 0x00010002 gives 1
// and 2. The words come from a file on disk: moduleVersion gets the path from loadedPath and hands
// it to fileVersion, which queries the version resource on Windows and goes through elfVersion
// elsewhere. Both ways check the signature before the words are used, and a failure comes back as
// a short text.
FileVersion fromWords(uint32_t mostSignificant, uint32_t leastSignificant) {
  return FileVersion{uint16_t(mostSignificant >> 16), uint16_t(mostSignificant), uint16_t(leastSignificant >> 16),
                     uint16_t(leastSignificant)};
}

#ifndef _WIN32

// Reads size bytes at offset; false when the file is shorter.
bool readAt(std::ifstream& file, uint64_t offset, void* target, std::size_t size) {
  file.seekg(std::streamoff(offset));
  file.read(static_cast<char*>(target), std::streamsize(size));
  // A short read sets the fail state, and so does a failed seek, so one test covers both calls.
  // The state stays set: after one false, later reads on the same stream fail too.
  return file.good();
}

Result<FileVersion, std::string> elfVersion(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::string("cannot be read");
  Elf32_Ehdr header;
  // The header is used as it lies in memory, so class and byte order must match the struct. The
  // name index must lie below the section count, which also turns away a file with no sections.
  if (!readAt(file, 0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS32 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
      header.e_shentsize != sizeof(Elf32_Shdr) || header.e_shstrndx >= header.e_shnum) {
    return std::string("not a 32-bit ELF file");
  }
  std::vector<Elf32_Shdr> sections(header.e_shnum);
  if (!readAt(file, header.e_shoff, sections.data(), sections.size() * sizeof(Elf32_Shdr))) {
    return std::string("its section headers are cut off");
  }
  const Elf32_Shdr& names = sections[header.e_shstrndx];
  std::vector<char> nameTable(names.sh_size + 1, '\0');
  if (!readAt(file, names.sh_offset, nameTable.data(), names.sh_size)) {
    return std::string("its section names are cut off");
  }
  for (const Elf32_Shdr& section : sections) {
    // A name offset outside the table counts as no match and does not fail the file.
    if (section.sh_name >= names.sh_size || std::strcmp(&nameTable[section.sh_name], TABRIK_VERSION_SECTION) != 0) {
      continue;
    }
    TabrikFixedVersion fixed;
    // The first section of that name decides: if it is too short or lacks the signature, the
    // search ends. A longer one is accepted.
    if (section.sh_size < sizeof fixed || !readAt(file, section.sh_offset, &fixed, sizeof fixed) ||
        fixed.signature != TABRIK_VERSION_SIGNATURE) {
      return std::string("its version section is damaged");
    }
    return fromWords(fixed.fileVersionMS, fixed.fileVersionLS);
  }
  return std::string("no version section");
}

#endif

}  // namespace

std::string FileVersion::text() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) + "." +
         std::to_string(build);
}

const char* toolVersion() { return TABRIK_VERSION_TEXT; }

Result<FileVersion, std::string> fileVersion(const std::string& path) {
#ifdef _WIN32
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return std::string("no version resource");
  std::vector<char> info(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, info.data())) return std::string("no version resource");
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // On success fixed points into info, so the buffer must live until the words are read.
  if (!VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
      length < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != 0xFEEF04BDu) {
    return std::string("its version resource has no fixed part");
  }
  return fromWords(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
#else
  return elfVersion(path);
#endif
}

std::string loadedPath(const Module& module) {
  std::vector<char> path(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameA(module.handle(), path.data(), DWORD(path.size()));
    if (length == 0) return module.path();
    // A cut path fills the whole buffer, so only a length below its size is complete; otherwise
    // the buffer doubles, from 260 to 520 on Windows.
    if (length < path.size()) return std::string(path.data(), length);
    path.resize(path.size() * 2);
  }
}

Result<FileVersion, std::string> moduleVersion(const Module& module) { return fileVersion(loadedPath(module)); }

}  // namespace tabrik
