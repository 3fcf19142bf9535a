// The versions that `tabrik --version` reports: the built module's, read from its file as a host
// loaded it (the version resource on Windows, the version section on Linux), the tool's own, and
// files that carry none or a damaged one.
#include <gtest/gtest.h>

#include <string>

#include "tabrik/moduleversion.h"
#include "testfiles.h"

namespace tabrik {
namespace {

const FileVersion released{1, 0, 0, 87};

TEST(ModuleVersion, TheLoadedModuleCarriesTheReleasedVersion) {
  Result<Module, LoadError> module = Module::load();
  ASSERT_TRUE(module) << "TABRIK.ZOV must lie beside the test program";
  EXPECT_EQ(loadedPath(module.value()).find_last_of("\\/") + 1 + std::string("TABRIK.ZOV").size(),
            loadedPath(module.value()).size());

  Result<FileVersion, std::string> version = moduleVersion(module.value());
  ASSERT_TRUE(version) << version.error();
  EXPECT_EQ(version.value(), released);
  EXPECT_EQ(version->text(), "1.0.0.87");
}

TEST(ModuleVersion, TheToolIsTheModulesVersion) { EXPECT_STREQ(toolVersion(), "1.0.0.87"); }

TEST(ModuleVersion, TextHasEveryPartInDecimal) {
  EXPECT_EQ((FileVersion{12, 0, 65535, 7}).text(), "12.0.65535.7");
}

TEST(ModuleVersion, FilesWithoutVersionGiveAReason) {
  ScratchFolder folder;
  const std::string cases[] = {
      besideProgram("KOLVEX.DLL"),              // a library built without version data
      folder.path("missing.zov"),               // no file
      folder.write("text.zov", "not a module"), // no executable format at all
      folder.write("empty.zov", ""),
  };
  for (const std::string& path : cases) {
    Result<FileVersion, std::string> version = fileVersion(path);
    ASSERT_FALSE(version) << path << " read as " << version->text();
    EXPECT_FALSE(version.error().empty()) << path;
  }
}

#ifdef _WIN32

TEST(ModuleVersion, TheToolProgramHasAVersionResourceOfItsOwn) {
  Result<FileVersion, std::string> version = fileVersion(besideProgram("tabrik.exe"));
  ASSERT_TRUE(version) << version.error();
  EXPECT_EQ(version.value(), released);
}

#else

// A copy of the module with its bytes changed at the first place where from stands.
std::string alteredModule(const ScratchFolder& folder, const std::string& name, const std::string& from,
                          const std::string& to) {
  std::string bytes = readBytes(defaultModulePath());
  std::string::size_type at = bytes.find(from);
  if (at == std::string::npos) return std::string();
  bytes.replace(at, to.size(), to);
  return folder.write(name, bytes);
}

TEST(ModuleVersion, DamagedVersionDataIsRefusedNotMisread) {
  ScratchFolder folder;
  // The record begins with its signature and structure version, little-endian.
  const std::string head("\xBD\x04\xEF\xFE\x00\x00\x01\x00", 8);
  const std::string damaged = alteredModule(folder, "damaged.zov", head, std::string("\xBD\x04\xEF\xFF", 4));
  ASSERT_FALSE(damaged.empty()) << "no version record in the module";
  Result<FileVersion, std::string> version = fileVersion(damaged);
  EXPECT_FALSE(version);

  // Cut before its section headers: no read past the end of the file.
  std::string bytes = readBytes(defaultModulePath());
  for (std::size_t length : {std::size_t(16), std::size_t(52), bytes.size() / 2, bytes.size() - 1}) {
    const std::string cut = folder.write("cut.zov", bytes.substr(0, length));
    EXPECT_FALSE(fileVersion(cut)) << "cut to " << length << " bytes";
  }

  // The intact copy still reads: the changes above are what the reader refused.
  const std::string intact = folder.write("intact.zov", bytes);
  ASSERT_TRUE(fileVersion(intact));
  EXPECT_EQ(fileVersion(intact).value(), released);
}

#endif

}  // namespace
}  // namespace tabrik
