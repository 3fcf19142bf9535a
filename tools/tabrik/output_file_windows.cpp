// The safe replacement of an output on Windows: the wide Win32 calls, and the open that the
// module itself would use, to find a target that is read-only or held by another program before
// anything is written.
#include <windows.h>

#include <cstdio>
#include <random>

#include "file_calls.h"
#include "file_names.h"
#include "output_file.h"
#include "output_file_platform.h"
#include "tabrik/records.h"

namespace tabrik::tool {

namespace {

// Gets an output ready without touching the target, and later swaps the finished file in. prepare
// resolves the named target, checks that it can be replaced, and creates an empty temporary file
// in the same folder, or in the temporary folder when the name is "-". The writing goes to that
// file under moduleName_, and replaceTarget then moves temporary_ over target_. A refusal carries
// a status and a text that tells the user what stands in the way.
const char FOLDER_GIVEN[] = "it is a folder; name a file to write";

std::string missingFolder(const std::string& folder) { return "the folder " + folder + " does not exist"; }

// Opens the existing target for writing as the module would, and closes it again: a read-only
// file or one that another program holds is refused before the module is called.
std::optional<Failure> probeWritable(const std::string& target) {
  // The attribute binds even a user whom the file system would let write.
  if (GetFileAttributesW(wideOf(target).c_str()) & FILE_ATTRIBUTE_READONLY)
    return refusedOutput(STATUS_PERMISSION, std::string());
  // Share mode 0 asks for the file alone, so the open fails while another program has it open for
  // reading or writing. OPEN_EXISTING neither creates nor empties anything.
  HANDLE file = CreateFileW(wideOf(target).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return refusedOutput(statusOfSystemError(GetLastError()), std::string());
  CloseHandle(file);
  return std::nullopt;
}

// A root keeps its separator: "C:\a.csv" gives "C:\" and "\a.csv" gives "\", since a bare "C:"
// means the drive's current folder. That is why "C:a.csv" gives "C:"; a name with neither folder
// nor drive gives ".".
std::string folderOf(const std::string& path) {
  const std::string::size_type at = path.find_last_of("\\/");
  if (at == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  if (at == 0 || (at == 2 && path[1] == ':')) return path.substr(0, at + 1);
  return path.substr(0, at);
}

std::string temporaryFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  // GetTempPathW returns 0 on failure and the needed size when the buffer is too small; both leave
  // the folder empty here, and the result is then ".". The trimming below stops at three
  // characters so that "C:\" keeps its backslash.
  std::wstring folder(buffer, length <= MAX_PATH ? length : 0);
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder.empty() ? "." : nameOf(folder);
}

// The name of the file that an open handle designates, links followed, without the \\?\ form.
std::string finalNameOf(HANDLE file, const std::string& otherwise) {
  std::wstring name(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, &name[0], DWORD(name.size()), 0);
  // On success the length excludes the terminating null and is below the buffer's size; for a
  // buffer too small it is the size needed. A result of 300 against 260 characters leads to a
  // second call with 301.
  if (length >= name.size()) {
    name.resize(length + 1);
    length = GetFinalPathNameByHandleW(file, &name[0], DWORD(name.size()), 0);
  }
  if (!length || length >= name.size()) return otherwise;
  name.resize(length);
  // "\\?\UNC\server\share\a.csv" becomes "\\server\share\a.csv". This test stands first because
  // such a name also begins with the four characters that the next one strips.
  if (name.compare(0, 8, L"\\\\?\\UNC\\") == 0) return "\\\\" + nameOf(name.substr(8));
  if (name.compare(0, 4, L"\\\\?\\") == 0) return nameOf(name.substr(4));
  return nameOf(name);
}

}  // namespace

Failure refusedBySystem(int error, const std::string& what) {
  return refusedOutput(statusOfSystemError(DWORD(error)), what);
}

// Returns null with the reason in refusal, or an object whose temporary file exists, empty and
// closed. target_ stays empty for "-", and replaced_ stays null when there is no earlier file.
std::unique_ptr<OutputFile> OutputFile::prepare(const std::string& named, Failure& refusal) {
  std::unique_ptr<OutputFile> output(new OutputFile);
  std::string folder;
  if (named == "-") {
    folder = temporaryFolder();
  } else {
    std::string target = named;
    const std::wstring wide = wideOf(named);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        refusal = refusedOutput(STATUS_PERMISSION, FOLDER_GIVEN);
        return nullptr;
      }
      // Access 0 asks for neither reading nor writing, which is enough to learn the type and final
      // name, and the full sharing keeps out of other programs' way.
      HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE) {
        refusal = refusedOutput(statusOfSystemError(GetLastError()), std::string());
        return nullptr;
      }
      const DWORD type = GetFileType(file);
      // With a link resolved to its file, the later move replaces that file and leaves the link
      // itself in place.
      if (type == FILE_TYPE_DISK) target = finalNameOf(file, named);
      CloseHandle(file);
      if (type != FILE_TYPE_DISK) {
        refusal = refusedOutput(STATUS_PARAMETER, std::string(type == FILE_TYPE_PIPE ? "it is a pipe" : "it is a device") +
                                                ", not a regular file; name a regular file, or - for standard output");
        return nullptr;
      }
      if (std::optional<Failure> busy = probeWritable(target)) {
        refusal = *busy;
        return nullptr;
      }
      output->replaced_.reset(new Replaced{GetFileAttributesW(wideOf(target).c_str()), 0, 0});
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND) {
      // A missing file is simply a new output, and a missing path goes on to the folder check
      // below, which can name the folder.
      refusal = refusedOutput(statusOfSystemError(GetLastError()), std::string());
      return nullptr;
    }
    folder = folderOf(target);
    const DWORD folderAttributes = GetFileAttributesW(wideOf(folder).c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES || !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      refusal = refusedOutput(STATUS_FILE_NOT_FOUND, folderAttributes == INVALID_FILE_ATTRIBUTES
                                                   ? missingFolder(folder)
                                                   : folder + " is not a folder");
      return nullptr;
    }
    output->target_ = target;
  }
  std::string moduleFolder, problem;
  if (!moduleNameOf(folder, moduleFolder, problem)) {
    refusal = refusedOutput(STATUS_PARAMETER, "the folder " + folder + ": " + problem);
    return nullptr;
  }
  // A folder ending in a separator or a drive's colon takes the leaf directly; a backslash after
  // "C:" would change the drive's current folder into its root.
  const char separator = folder.back() == '\\' || folder.back() == '/' || folder.back() == ':' ? '\0' : '\\';
  std::random_device entropy;
  for (int attempt = 0; attempt < 100 && output->temporary_.empty(); ++attempt) {
    char leaf[32];
    std::snprintf(leaf, sizeof leaf, ".tabrik-%08x.tmp", unsigned(entropy()));
    const std::string candidate = folder + (separator ? std::string(1, separator) : std::string()) + leaf;
    // CREATE_NEW fails if the name is taken, so no existing file is reused; a collision draws
    // another number, up to 100 attempts.
    HANDLE file = CreateFileW(wideOf(candidate).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      refusal = refusedOutput(statusOfSystemError(GetLastError()), "no new file can be made in the folder " + folder);
      return nullptr;
    }
    // Opened with share mode 0, this handle would shut the module out of the file; closing it
    // leaves the file holding its name.
    CloseHandle(file);
    output->temporary_ = candidate;
    output->moduleName_ = moduleFolder + (separator ? std::string(1, separator) : std::string()) + leaf;
  }
  if (output->temporary_.empty()) {
    refusal = refusedOutput(STATUS_IO, "no new file can be made in the folder " + folder);
    return nullptr;
  }
  return output;
}

std::optional<Failure> OutputFile::replaceTarget() {
  int error = 0;
  if (replaced_) {
    // The new file takes over these four attributes of the old one. A target with none of them
    // yields 0, for which FILE_ATTRIBUTE_NORMAL stands in.
    const DWORD kept = replaced_->permissions & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    setFileMode(temporary_, kept ? kept : FILE_ATTRIBUTE_NORMAL, error);
  }
  // The move writes the new file through before its name takes the target's place.
  if (!renameFile(temporary_, target_, error)) {
    removeFile(temporary_, error);
    return refusedBySystem(error, "the new file could not take its place");
  }
  return std::nullopt;
}

}  // namespace tabrik::tool
