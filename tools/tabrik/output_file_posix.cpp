// The safe replacement of an output on Linux: the POSIX calls, and the stand-in's Win32 open
// that the module itself would use, to find a target that is read-only or held by another
// program before anything is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "file_calls.h"
#include "output_file.h"
#include "output_file_platform.h"
#include "tabrik/records.h"

namespace tabrik::tool {

Failure refusedBySystem(int error, const std::string& what) {
  return refusedOutput(statusOfCError(error), what + ": " + std::strerror(error));
}

namespace {

const char FOLDER_GIVEN[] = "it is a folder; name a file to write";

std::string missingFolder(const std::string& folder) { return "the folder " + folder + " does not exist"; }

// Opens the existing target for writing as the module would (through the stand-in's Win32 open),
// and closes it again: a read-only file or one that another program holds is refused before the
// module is called.
std::optional<Failure> probeWritable(const std::string& target) {
  HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return refusedOutput(statusOfSystemError(GetLastError()), std::string());
  CloseHandle(file);
  return std::nullopt;
}

std::string folderOf(const std::string& path) {
  const std::string::size_type at = path.find_last_of('/');
  if (at == std::string::npos) return ".";
  return at == 0 ? "/" : path.substr(0, at);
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

}  // namespace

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
      refusal = refusedOutput(STATUS_PARAMETER, std::string("it is ") + kindOf(led.st_mode) +
                                              ", not a regular file; name a regular file, or - for standard output");
      return nullptr;
    }
    if (!followLinks(target, error)) {
      refusal = error == ELOOP ? refusedOutput(STATUS_PARAMETER, "its symbolic links go round in a loop")
                               : refusedBySystem(error, "its symbolic link cannot be followed");
      return nullptr;
    }
    struct stat facts;
    if (stat(target.c_str(), &facts) == 0) {
      if (S_ISDIR(facts.st_mode)) {
        refusal = refusedOutput(STATUS_PERMISSION, FOLDER_GIVEN);
        return nullptr;
      }
      if (!S_ISREG(facts.st_mode)) {
        refusal = refusedOutput(STATUS_PARAMETER, std::string("it is ") + kindOf(facts.st_mode) +
                                                ", not a regular file; name a regular file, or - for standard output");
        return nullptr;
      }
      if (std::optional<Failure> busy = probeWritable(target)) {
        refusal = *busy;
        return nullptr;
      }
      output->replaced_.reset(new Replaced{facts.st_mode, facts.st_uid, facts.st_gid});
    } else if (errno != ENOENT && errno != ENOTDIR) {
      refusal = refusedBySystem(errno, "it cannot be examined");
      return nullptr;
    }
    folder = folderOf(target);
    struct stat folderFacts;
    const bool exists = stat(folder.c_str(), &folderFacts) == 0;
    if (!exists || !S_ISDIR(folderFacts.st_mode)) {
      refusal = refusedOutput(STATUS_FILE_NOT_FOUND, exists ? folder + " is not a folder" : missingFolder(folder));
      return nullptr;
    }
    output->target_ = target;
  }
  std::string name = (folder == "/" ? folder : folder + "/") + ".tabrik-XXXXXX.tmp";
  const int file = mkstemps(&name[0], 4);
  if (file < 0) {
    refusal = refusedBySystem(errno, "no new file can be made in the folder " + folder);
    return nullptr;
  }
  close(file);
  output->temporary_ = name;
  output->moduleName_ = name;
  return output;
}

std::optional<Failure> OutputFile::replaceTarget() {
  int error = 0;
  if (replaced_) {
    // The owner first: a change of owner clears the set-user and set-group bits.
    if (chown(temporary_.c_str(), uid_t(replaced_->owner), gid_t(replaced_->group)) != 0) {
      // Only root may give a file away: the new file then stays the user's own.
    }
    setFileMode(temporary_, unsigned(replaced_->permissions & 07777), error);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    setFileMode(temporary_, 0666 & ~mask, error);
  }
  // The data reaches the disk before the name does, so that a crash leaves the old file or the new one.
  if (!flushFile(temporary_, error)) {
    int removal = 0;
    removeFile(temporary_, removal);
    return refusedBySystem(error, "the new file could not be written to the disk");
  }
  if (!renameFile(temporary_, target_, error)) {
    int removal = 0;
    removeFile(temporary_, removal);
    return refusedBySystem(error, "the new file could not take its place");
  }
  const int folder = open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return std::nullopt;
}

}  // namespace tabrik::tool
