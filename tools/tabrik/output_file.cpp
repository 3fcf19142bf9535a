// The safe replacement of an output: POSIX calls on Linux, the wide Win32 calls on Windows, and
// on both the Win32 open that the module itself would use, to find a target that is read-only
// or held by another program before anything is written.
#include "output_file.h"

#include <windows.h>

#include <cstdio>
#include <ostream>
#include <vector>

#include "file_calls.h"
#include "file_names.h"
#include "tabrik/records.h"

#include <cerrno>

#ifdef _WIN32
#include <random>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#endif

namespace tabrik::tool {

namespace {

Failure refused(int16_t status, std::string detail) { return Failure{"output", status, {}, std::move(detail), false}; }

// A Win32 error as the module's status would carry it.
int16_t statusOfSystemError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return STATUS_FILE_NOT_FOUND;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return STATUS_FILE_LOCKED;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return STATUS_PERMISSION;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return STATUS_DISK_FULL;
    default: return int16_t(error);
  }
}

const char FOLDER_GIVEN[] = "it is a folder; name a file to write";

std::string missingFolder(const std::string& folder) { return "the folder " + folder + " does not exist"; }

// Opens the existing target for writing as the module would, and closes it again: a read-only
// file or one that another program holds is refused before the module is called.
std::optional<Failure> probeWritable(const std::string& target) {
#ifdef _WIN32
  // The attribute binds even a user whom the file system would let write.
  if (GetFileAttributesW(wideOf(target).c_str()) & FILE_ATTRIBUTE_READONLY)
    return refused(STATUS_PERMISSION, std::string());
  HANDLE file = CreateFileW(wideOf(target).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
#else
  HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
#endif
  if (file == INVALID_HANDLE_VALUE) return refused(statusOfSystemError(GetLastError()), std::string());
  CloseHandle(file);
  return std::nullopt;
}

#ifdef _WIN32

std::string folderOf(const std::string& path) {
  const std::string::size_type at = path.find_last_of("\\/");
  if (at == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  if (at == 0 || (at == 2 && path[1] == ':')) return path.substr(0, at + 1);
  return path.substr(0, at);
}

std::string temporaryFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  std::wstring folder(buffer, length <= MAX_PATH ? length : 0);
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder.empty() ? "." : nameOf(folder);
}

// The name of the file that an open handle designates, links followed, without the \\?\ form.
std::string finalNameOf(HANDLE file, const std::string& otherwise) {
  std::wstring name(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, &name[0], DWORD(name.size()), 0);
  if (length >= name.size()) {
    name.resize(length + 1);
    length = GetFinalPathNameByHandleW(file, &name[0], DWORD(name.size()), 0);
  }
  if (!length || length >= name.size()) return otherwise;
  name.resize(length);
  if (name.compare(0, 8, L"\\\\?\\UNC\\") == 0) return "\\\\" + nameOf(name.substr(8));
  if (name.compare(0, 4, L"\\\\?\\") == 0) return nameOf(name.substr(4));
  return nameOf(name);
}

#else

std::string folderOf(const std::string& path) {
  const std::string::size_type at = path.find_last_of('/');
  if (at == std::string::npos) return ".";
  return at == 0 ? "/" : path.substr(0, at);
}

Failure refusedByErrno(int error, const std::string& what) {
  return refused(statusOfCError(error), what + ": " + std::strerror(error));
}

std::string temporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

// Follows a chain of symbolic links to the name that it ends at, which need not exist.
bool followLinks(std::string& path, int& error) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat facts;
    if (lstat(path.c_str(), &facts) != 0) {
      // A name that leads nowhere is the target to make; its folder is examined next.
      error = errno;
      return error == ENOENT || error == ENOTDIR;
    }
    if (!S_ISLNK(facts.st_mode)) return true;
    std::vector<char> link(PATH_MAX + 1);
    const ssize_t length = readlink(path.c_str(), link.data(), link.size());
    if (length < 0 || std::size_t(length) >= link.size()) {
      error = length < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    const std::string next(link.data(), std::size_t(length));
    path = next[0] == '/' ? next : folderOf(path) + "/" + next;
  }
  error = ELOOP;
  return false;
}

const char* kindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

#endif

}  // namespace

Failure standardOutputFailure() { return refused(STATUS_IO, "standard output could not be written"); }

void OutputFile::writeBackEarly() {
  if (toStandardOutput() || writeBack_) return;
  writeBack_ = std::make_unique<WriteBack>(temporary_);
  writeBack_->start();
}

int16_t statusOfCError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return STATUS_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return STATUS_PERMISSION;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return STATUS_DISK_FULL;
    case EBUSY:
    case ETXTBSY: return STATUS_FILE_LOCKED;
    default: return STATUS_IO;
  }
}

#ifdef _WIN32

struct OutputFile::Replaced {
  DWORD attributes;
};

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
        refusal = refused(STATUS_PERMISSION, FOLDER_GIVEN);
        return nullptr;
      }
      HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE) {
        refusal = refused(statusOfSystemError(GetLastError()), std::string());
        return nullptr;
      }
      const DWORD type = GetFileType(file);
      if (type == FILE_TYPE_DISK) target = finalNameOf(file, named);
      CloseHandle(file);
      if (type != FILE_TYPE_DISK) {
        refusal = refused(STATUS_PARAMETER, std::string(type == FILE_TYPE_PIPE ? "it is a pipe" : "it is a device") +
                                                ", not a regular file; name a regular file, or - for standard output");
        return nullptr;
      }
      if (std::optional<Failure> busy = probeWritable(target)) {
        refusal = *busy;
        return nullptr;
      }
      output->replaced_.reset(new Replaced{GetFileAttributesW(wideOf(target).c_str())});
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND) {
      refusal = refused(statusOfSystemError(GetLastError()), std::string());
      return nullptr;
    }
    folder = folderOf(target);
    const DWORD folderAttributes = GetFileAttributesW(wideOf(folder).c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES || !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      refusal = refused(STATUS_FILE_NOT_FOUND, folderAttributes == INVALID_FILE_ATTRIBUTES
                                                   ? missingFolder(folder)
                                                   : folder + " is not a folder");
      return nullptr;
    }
    output->target_ = target;
  }
  std::string moduleFolder, problem;
  if (!moduleNameOf(folder, moduleFolder, problem)) {
    refusal = refused(STATUS_PARAMETER, "the folder " + folder + ": " + problem);
    return nullptr;
  }
  const char separator = folder.back() == '\\' || folder.back() == '/' || folder.back() == ':' ? '\0' : '\\';
  std::random_device entropy;
  for (int attempt = 0; attempt < 100 && output->temporary_.empty(); ++attempt) {
    char leaf[32];
    std::snprintf(leaf, sizeof leaf, ".tabrik-%08x.tmp", unsigned(entropy()));
    const std::string candidate = folder + (separator ? std::string(1, separator) : std::string()) + leaf;
    HANDLE file = CreateFileW(wideOf(candidate).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      refusal = refused(statusOfSystemError(GetLastError()), "no new file can be made in the folder " + folder);
      return nullptr;
    }
    CloseHandle(file);
    output->temporary_ = candidate;
    output->moduleName_ = moduleFolder + (separator ? std::string(1, separator) : std::string()) + leaf;
  }
  if (output->temporary_.empty()) {
    refusal = refused(STATUS_IO, "no new file can be made in the folder " + folder);
    return nullptr;
  }
  return output;
}

#else

struct OutputFile::Replaced {
  mode_t mode;
  uid_t owner;
  gid_t group;
};

std::unique_ptr<OutputFile> OutputFile::prepare(const std::string& named, Failure& refusal) {
  std::unique_ptr<OutputFile> output(new OutputFile);
  std::string folder;
  if (named == "-") {
    folder = temporaryFolder();
  } else {
    std::string target = named;
    int error = 0;
    // What the name leads to first, so that a link of /proc to a pipe or a terminal is refused
    // as what it leads to; then the name of the file that it leads to.
    struct stat led;
    if (stat(named.c_str(), &led) == 0 && !S_ISREG(led.st_mode) && !S_ISDIR(led.st_mode)) {
      refusal = refused(STATUS_PARAMETER, std::string("it is ") + kindOf(led.st_mode) +
                                              ", not a regular file; name a regular file, or - for standard output");
      return nullptr;
    }
    if (!followLinks(target, error)) {
      refusal = error == ELOOP ? refused(STATUS_PARAMETER, "its symbolic links go round in a loop")
                               : refusedByErrno(error, "its symbolic link cannot be followed");
      return nullptr;
    }
    struct stat facts;
    if (stat(target.c_str(), &facts) == 0) {
      if (S_ISDIR(facts.st_mode)) {
        refusal = refused(STATUS_PERMISSION, FOLDER_GIVEN);
        return nullptr;
      }
      if (!S_ISREG(facts.st_mode)) {
        refusal = refused(STATUS_PARAMETER, std::string("it is ") + kindOf(facts.st_mode) +
                                                ", not a regular file; name a regular file, or - for standard output");
        return nullptr;
      }
      if (std::optional<Failure> busy = probeWritable(target)) {
        refusal = *busy;
        return nullptr;
      }
      output->replaced_.reset(new Replaced{facts.st_mode, facts.st_uid, facts.st_gid});
    } else if (errno != ENOENT && errno != ENOTDIR) {
      refusal = refusedByErrno(errno, "it cannot be examined");
      return nullptr;
    }
    folder = folderOf(target);
    struct stat folderFacts;
    const bool exists = stat(folder.c_str(), &folderFacts) == 0;
    if (!exists || !S_ISDIR(folderFacts.st_mode)) {
      refusal = refused(STATUS_FILE_NOT_FOUND, exists ? folder + " is not a folder" : missingFolder(folder));
      return nullptr;
    }
    output->target_ = target;
  }
  std::string name = (folder == "/" ? folder : folder + "/") + ".tabrik-XXXXXX.tmp";
  const int file = mkstemps(&name[0], 4);
  if (file < 0) {
    refusal = refusedByErrno(errno, "no new file can be made in the folder " + folder);
    return nullptr;
  }
  close(file);
  output->temporary_ = name;
  output->moduleName_ = name;
  return output;
}

#endif

OutputFile::~OutputFile() {
  writeBack_.reset();
  int error = 0;
  if (!done_ && !temporary_.empty()) removeFile(temporary_, error);
}

std::optional<Failure> OutputFile::append(const std::string& bytes) {
  int error = 0;
  if (appendToFile(temporary_, bytes.data(), bytes.size(), error)) return std::nullopt;
  const std::string detail = "the new file could not be written";
#ifdef _WIN32
  return refused(statusOfSystemError(DWORD(error)), detail);
#else
  return refusedByErrno(error, detail);
#endif
}

std::optional<Failure> OutputFile::commit(std::ostream& standardOutput) {
  done_ = true;
  writeBack_.reset();
  if (toStandardOutput()) {
    std::FILE* file = openFile(temporary_, "rb");
    bool copied = file != nullptr;
    std::vector<char> buffer(1 << 16);
    while (copied) {
      const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file);
      if (count) copied = bool(standardOutput.write(buffer.data(), std::streamsize(count)));
      if (count < buffer.size()) break;
    }
    if (file) {
      copied = copied && !std::ferror(file);
      std::fclose(file);
    }
    standardOutput.flush();
    int error = 0;
    removeFile(temporary_, error);
    if (!copied || !standardOutput) return standardOutputFailure();
    return std::nullopt;
  }
  int error = 0;
#ifdef _WIN32
  if (replaced_) {
    const DWORD kept = replaced_->attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    setFileMode(temporary_, kept ? kept : FILE_ATTRIBUTE_NORMAL, error);
  }
  // The move writes the new file through before its name takes the target's place.
  if (!renameFile(temporary_, target_, error)) {
    removeFile(temporary_, error);
    return refused(statusOfSystemError(DWORD(error)), "the new file could not take its place");
  }
#else
  if (replaced_) {
    // The owner first: a change of owner clears the set-user and set-group bits.
    if (chown(temporary_.c_str(), replaced_->owner, replaced_->group) != 0) {
      // Only root may give a file away: the new file then stays the user's own.
    }
    setFileMode(temporary_, replaced_->mode & 07777, error);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    setFileMode(temporary_, 0666 & ~mask, error);
  }
  // The data reaches the disk before the name does, so that a crash leaves the old file or the new one.
  if (!flushFile(temporary_, error)) {
    int removal = 0;
    removeFile(temporary_, removal);
    return refusedByErrno(error, "the new file could not be written to the disk");
  }
  if (!renameFile(temporary_, target_, error)) {
    int removal = 0;
    removeFile(temporary_, removal);
    return refusedByErrno(error, "the new file could not take its place");
  }
  const int folder = open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
#endif
  return std::nullopt;
}

}  // namespace tabrik::tool
