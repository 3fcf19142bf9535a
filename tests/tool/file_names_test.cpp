// File names that the ANSI code page cannot hold: the module is given the short name of the
// very file that the user named, never a look-alike. Runs with LC_ALL=C.UTF-8: code page 1252,
// which has no Polish letters but ó, and file names in UTF-8 under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include "file_names.h"
#include "testfiles.h"

namespace tabrik::tool {
namespace {

// What the module does with a name: open it by the ANSI call and read it.
std::string readAsTheModule(const std::string& name) {
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(cannot open)";
  char buffer[64];
  DWORD count = 0;
  ReadFile(file, buffer, sizeof buffer, &count, nullptr);
  CloseHandle(file);
  return std::string(buffer, count);
}

// The bytes of a file, read by the tool's own call.
std::string readByName(const std::string& path) {
  std::FILE* file = openFile(path, "rb");
  if (!file) return "(cannot open)";
  char buffer[64];
  const std::size_t count = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  return std::string(buffer, count);
}

// The name of a file in the folder, its bytes as they stand: the standard library's paths would
// take a narrow name in the ANSI code page on Windows.
std::string inFolder(const ScratchFolder& folder, const std::string& name) { return folder.path("") + name; }

void writeByName(const std::string& path, const std::string& bytes) {
  std::FILE* file = openFile(path, "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

TEST(FileNames, TheModuleOpensTheFileThatTheUserNamed) {
  ASSERT_EQ(GetACP(), 1252u);
  ScratchFolder folder;
  const std::string named = inFolder(folder, "\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87.csv");  // żółć.csv
  writeByName(named, "named\r\n");
  writeByName(inFolder(folder, "z\xC3\xB3lc.csv"), "look-alike\r\n");  // zólc.csv, as best fit would make it
  EXPECT_EQ(readByName(named), "named\r\n");
  std::string name, problem;
  ASSERT_TRUE(moduleNameOf(named, name, problem)) << problem;
  EXPECT_EQ(readAsTheModule(name), "named\r\n") << name;
#ifdef _WIN32
  // The fixture shows the fault: the name narrowed with best fit opens the look-alike.
  const std::wstring wide = wideOf(named);
  char narrowed[MAX_PATH] = {};
  WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, narrowed, MAX_PATH, nullptr, nullptr);
  EXPECT_EQ(readAsTheModule(narrowed), "look-alike\r\n");
#endif
}

TEST(FileNames, ANameThatTheCodePageHoldsIsGivenInIt) {
  ScratchFolder folder;
  const std::string named = inFolder(folder, "caf\xC3\xA9.csv");  // café.csv
  writeByName(named, "cafe\r\n");
  std::string name, problem;
  ASSERT_TRUE(moduleNameOf(named, name, problem)) << problem;
#ifdef _WIN32
  EXPECT_EQ(name, folder.path("") + "caf\xE9.csv");
#else
  EXPECT_EQ(name, named);
#endif
  EXPECT_EQ(readAsTheModule(name), "cafe\r\n");
}

#ifdef _WIN32

TEST(FileNames, ANameWithoutAnExactOrShortFormIsRefusedWithTheCodePage) {
  ScratchFolder folder;
  std::string name, problem;
  EXPECT_FALSE(moduleNameOf(inFolder(folder, "\xC5\x81od\xC5\xBA.txt"), name, problem));  // Łodź.txt, not made
  EXPECT_NE(problem.find("ANSI code page 1252"), std::string::npos) << problem;
}

TEST(FileNames, WideNamesComeThroughWhole) {
  const std::wstring wide = L"\u017C\u00F3\u0142\u0107 \U0001F600 a\xD800z";  // a lone surrogate too
  EXPECT_EQ(nameOf(wide), "\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xF0\x9F\x98\x80 a\xED\xA0\x80z");
  EXPECT_EQ(wideOf(nameOf(wide)), wide);
}

#endif

// cmd hands a wildcard over as typed: the tool expands it as Windows programs do, in the order
// of the names, and keeps a pattern that matches nothing; on Linux the shell has expanded them.
TEST(FileNames, WildcardsAreExpandedAsWindowsProgramsExpandThem) {
  ScratchFolder folder;
  folder.write("b.csv", "x");
  folder.write("a.csv", "x");
  folder.write("c.txt", "x");
  const std::string pattern = folder.path("*.csv");
  const std::vector<std::string> words = {"recognize", pattern, folder.path("none-*.csv"), "--help"};
#ifdef _WIN32
  EXPECT_EQ(expandWildcards(words), (std::vector<std::string>{"recognize", folder.path("a.csv"), folder.path("b.csv"),
                                                              folder.path("none-*.csv"), "--help"}));
#else
  EXPECT_EQ(expandWildcards(words), words);
#endif
}

}  // namespace
}  // namespace tabrik::tool
