// File names: the UTF-16 command line and the ANSI names of the module on Windows; on Linux
// names are bytes and pass as they stand.
#include "file_names.h"

#include "unicode.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace tabrik::tool {

#ifdef _WIN32

// UTF-16 to WTF-8 and back: UTF-8, where a surrogate without its partner is encoded alone.
std::string nameOf(const std::wstring& wide) {
  std::string out;
  // Going by code points joins a surrogate pair into one character before it is encoded.
  for (char32_t codePoint : codePointsOfUtf16(wide.data(), wide.size())) appendUtf8(out, codePoint);
  return out;
}

std::wstring wideOf(const std::string& name) { return utf16Of(codePointsOfWtf8(name)); }

// Both parameters go unused, as the words are split afresh from the UTF-16 command line. Index 0
// is the program's name and is skipped; if the split fails, the list is empty.
std::vector<std::string> programArguments(int, char**) {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int index = 1; words && index < count; ++index) arguments.push_back(nameOf(words[index]));
  // The array and its strings are one block, freed by a single call once nameOf has copied the
  // words.
  if (words) LocalFree(words);
  return expandWildcards(arguments);
}

std::vector<std::string> expandWildcards(const std::vector<std::string>& words) {
  std::vector<std::string> expanded;
  for (const std::string& word : words) {
    // Where the last part begins: in data\*.csv the backslash is at 4, so leaf is 5. Without a
    // separator npos + 1 wraps to 0, and the whole word is the last part. Wildcards before leaf
    // don't start an expansion.
    const std::string::size_type leaf = word.find_last_of("\\/:") + 1;
    if (word.find_first_of("*?", leaf) == std::string::npos) {
      expanded.push_back(word);
      continue;
    }
    std::vector<std::string> matches;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wideOf(word).c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        // The search gives bare names, so the word's folder part is put back in front. Folders
        // that match are kept too, except the entries for the folder itself and its parent.
        if (name != L"." && name != L"..") matches.push_back(word.substr(0, leaf) + nameOf(name));
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    // A pattern that matches nothing stays as it was given, as the C runtime's expansion leaves it.
    std::sort(matches.begin(), matches.end());
    if (matches.empty()) matches.push_back(word);
    // Sorting covers the matches of one word only, so the words keep the order they were typed in,
    // and a file that two patterns match comes twice.
    expanded.insert(expanded.end(), matches.begin(), matches.end());
  }
  return expanded;
}

namespace {

// The ANSI form of a name when it gives back exactly that name; empty otherwise.
std::string exactAnsi(const std::wstring& wide) {
  // The conversion rejects a length of 0. An empty result means failure to the caller, so an empty
  // name counts as one that cannot be used.
  if (wide.empty()) return std::string();
  const bool utf8 = GetACP() == CP_UTF8;  // takes neither the flag nor the default-character test
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* defaultUsed = utf8 ? nullptr : &usedDefault;
  const int size = int(wide.size());
  // This first call only measures. It already sets usedDefault when a character has no place in
  // the code page, so such a name ends here.
  int length = WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr, defaultUsed);
  if (length <= 0 || usedDefault) return std::string();
  std::string ansi(std::size_t(length), '\0');
  WideCharToMultiByte(CP_ACP, flags, wide.data(), size, &ansi[0], length, nullptr, defaultUsed);
  if (usedDefault) return std::string();
  // The spare unit leaves room for a result one longer than the name. If the text needs still
  // more, the conversion gives 0, back becomes empty and the comparison fails.
  std::wstring back(wide.size() + 1, L'\0');
  length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), &back[0], int(back.size()));
  back.resize(std::size_t(length > 0 ? length : 0));
  return back == wide ? ansi : std::string();
}

}  // namespace

bool moduleNameOf(const std::string& path, std::string& name, std::string& problem) {
  const std::wstring wide = wideOf(path);
  name = exactAnsi(wide);
  if (!name.empty()) return true;
  std::wstring shortName(MAX_PATH, L'\0');
  DWORD length = GetShortPathNameW(wide.c_str(), &shortName[0], DWORD(shortName.size()));
  // On success the length leaves out the closing null; for a buffer that is too small it is the
  // size needed with the null, hence the second call.
  if (length > shortName.size()) {
    shortName.resize(length);
    length = GetShortPathNameW(wide.c_str(), &shortName[0], DWORD(shortName.size()));
  }
  // A length of 0, or one that still doesn't fit, leaves the name empty. exactAnsi then gives an
  // empty string, and the function goes on to report the problem.
  shortName.resize(length < shortName.size() ? length : 0);
  name = exactAnsi(shortName);
  if (!name.empty()) return true;
  problem = "the module takes file names in the ANSI code page " + std::to_string(GetACP()) +
            ", which cannot hold this name, and the volume gives it no short name that it can";
  return false;
}

std::string nameFromAnsi(const std::string& ansi) {
  // Asks for the length only; it is 0 for an empty name or a failed conversion, and the result is
  // then an empty name.
  const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), nullptr, 0);
  std::wstring wide(std::size_t(length), L'\0');
  if (length) MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), &wide[0], length);
  return nameOf(wide);
}

std::FILE* openFile(const std::string& path, const char* mode) {
  // _wfopen takes its mode as wide text too, so mode goes through the same conversion.
  return _wfopen(wideOf(path).c_str(), wideOf(mode).c_str());
}

#else

std::vector<std::string> programArguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

std::vector<std::string> expandWildcards(const std::vector<std::string>& words) { return words; }

// Any byte string will do as a name here, so this never fails and leaves the caller's problem text
// untouched.
bool moduleNameOf(const std::string& path, std::string& name, std::string&) {
  name = path;
  return true;
}

std::FILE* openFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::string nameFromAnsi(const std::string& ansi) { return ansi; }

#endif

}  // namespace tabrik::tool
