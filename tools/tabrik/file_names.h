// File names between the user, the platform and the module. Part of the tool; calls the
// platform only. The tool holds every name in UTF-8 (on Windows the UTF-16 names as WTF-8, so
// that even a lone surrogate comes through); the module opens files by names in the ANSI code
// page, which on Windows cannot hold every name.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace tabrik::tool {

// The program's arguments after its name: on Windows read from the UTF-16 command line, so that
// no name is narrowed to look-alike letters of the ANSI code page; on Linux as they stand.
std::vector<std::string> programArguments(int argc, char** argv);

// The words with each one whose last part holds * or ? replaced by the names of the files that it
// matches, in order of their names, as Windows programs expand them (cmd hands them over as
// typed); a pattern that matches nothing stays. On Linux the words as they stand: the shell has
// expanded them.
std::vector<std::string> expandWildcards(const std::vector<std::string>& words);

// The name by which the module can open the existing file or folder path: on Windows its ANSI
// form when that is exact, else its short 8.3 name when the volume gives one that is; false,
// with the reason in problem, when neither is. On Linux the path itself.
bool moduleNameOf(const std::string& path, std::string& name, std::string& problem);

// A name in the ANSI code page, as a library's path comes from the system, as the tool holds
// names (on Linux the bytes as they stand).
std::string nameFromAnsi(const std::string& ansi);

// Opens a file by its name as fopen does.
std::FILE* openFile(const std::string& path, const char* mode);

#ifdef _WIN32
std::wstring wideOf(const std::string& name);
std::string nameOf(const std::wstring& wide);
#endif

}  // namespace tabrik::tool
