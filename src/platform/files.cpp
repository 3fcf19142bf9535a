// Files in the Win32 manner over POSIX descriptors.
//
// Divisions: error translation; the handle table with the share rules;
// CreateFileA; ReadFile and WriteFile; SetFilePointer; CloseHandle;
// DeleteFileA and the attribute calls.
//
// Handles are keys of our own table, never descriptors, so no handle value
// can reach a descriptor that this table did not open. Share modes and the
// read-only attribute are enforced here because POSIX knows neither: the
// attribute is "no write permission bit", checked by mode so that it holds
// for root as well.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "standin_internal.h"

namespace {

// Error translation

enum class Transfer { none, reading, writing };

DWORD errorFromErrno(int error, Transfer transfer) {
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL:
    case EFAULT:
    case ESPIPE: return ERROR_INVALID_PARAMETER;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    default: break;
    }
    switch (transfer) {
    case Transfer::reading: return ERROR_READ_FAULT;
    case Transfer::writing: return ERROR_WRITE_FAULT;
    case Transfer::none: break;
    }
    return ERROR_OPEN_FAILED;
}

// Windows tells a missing file (2) from a missing folder on the way (3).
DWORD missingPathError(const char* path) {
    std::string folder(path);
    const std::string::size_type slash = folder.find_last_of('/');
    if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;
    folder.resize(slash == 0 ? 1 : slash);
    struct stat status;
    const bool folderExists = ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    return folderExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

DWORD pathError(const char* path, int error) {
    return error == ENOENT ? missingPathError(path) : errorFromErrno(error, Transfer::none);
}

// 0 when the path may be handed to the system.
DWORD pathArgumentError(const char* path) {
    if (!path || !*path) return ERROR_PATH_NOT_FOUND;
    if (std::strlen(path) > MAX_PATH - 1) return ERROR_FILENAME_EXCED_RANGE;
    return ERROR_SUCCESS;
}

bool hasNoWriteBit(const struct stat& status) {
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// The handle table and the share rules

struct OpenFile {
    int descriptor;
    DWORD access;  // the GENERIC_READ and GENERIC_WRITE bits granted
    DWORD shareMode;
    dev_t device;
    ino_t inode;
    bool regular;  // short transfers are retried only on regular files
};

std::mutex fileMutex;
std::map<std::uintptr_t, OpenFile> openFiles;
std::uintptr_t lastHandleValue = 0;

// Handles are multiples of 4 from 4 on and are not reused until the values
// wrap, so a stale handle fails instead of reaching a newer file.
std::uintptr_t newHandleValue() {
    do {
        lastHandleValue += 4;
    } while (lastHandleValue == 0 || openFiles.count(lastHandleValue) != 0);
    return lastHandleValue;
}

OpenFile* findFile(HANDLE file) {
    auto found = openFiles.find(reinterpret_cast<std::uintptr_t>(file));
    return found == openFiles.end() ? nullptr : &found->second;
}

bool isSameFile(const OpenFile& open, const struct stat& status) {
    return open.device == status.st_dev && open.inode == status.st_ino;
}

bool isOpenInProcess(const struct stat& status) {
    return std::any_of(openFiles.begin(), openFiles.end(),
                       [&](const auto& entry) { return isSameFile(entry.second, status); });
}

// An open without data access takes no part in sharing, as on Windows.
bool sharingConflicts(DWORD access, DWORD shareMode, const OpenFile& other) {
    if (access == 0 || other.access == 0) return false;
    return ((access & GENERIC_READ) && !(other.shareMode & FILE_SHARE_READ)) ||
           ((access & GENERIC_WRITE) && !(other.shareMode & FILE_SHARE_WRITE)) ||
           ((other.access & GENERIC_READ) && !(shareMode & FILE_SHARE_READ)) ||
           ((other.access & GENERIC_WRITE) && !(shareMode & FILE_SHARE_WRITE));
}

bool conflictsWithOpenFiles(const struct stat& status, DWORD access, DWORD shareMode) {
    return std::any_of(openFiles.begin(), openFiles.end(), [&](const auto& entry) {
        return isSameFile(entry.second, status) && sharingConflicts(access, shareMode, entry.second);
    });
}

bool fileFaultInjected() {
    DWORD error;
    if (!standin::injectedFault(STANDIN_FILE_OPERATION, error)) return false;
    SetLastError(error);
    return true;
}

template <typename Result>
Result failWith(DWORD error, Result result) {
    SetLastError(error);
    return result;
}

// Tells the observer, if any, what a call did; the fields are those of
// StandinFileEvent.
void reportFileEvent(StandinFileOperation operation, HANDLE handle, LPCSTR path, DWORD requested, DWORD mode,
                     DWORD result, bool success) {
    const StandinFileEvent event = {operation, handle, path, requested, mode, result, success ? TRUE : FALSE,
                                    success ? ERROR_SUCCESS : GetLastError()};
    standin::notifyFileEvent(event);
}

// CreateFileA

HANDLE createFile(LPCSTR path, DWORD access, DWORD shareMode, DWORD disposition,
                  DWORD attributes) {
    if (fileFaultInjected()) return INVALID_HANDLE_VALUE;
    if (DWORD error = pathArgumentError(path)) return failWith(error, INVALID_HANDLE_VALUE);
    const bool knownArguments =
        !(access & ~(GENERIC_READ | GENERIC_WRITE)) &&
        !(shareMode & ~DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE)) &&
        disposition >= CREATE_NEW && disposition <= TRUNCATE_EXISTING &&
        (disposition != TRUNCATE_EXISTING || (access & GENERIC_WRITE));
    if (!knownArguments) return failWith(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);

    std::lock_guard<std::mutex> guard(fileMutex);
    struct stat status;
    const bool exists = ::stat(path, &status) == 0;
    const bool truncates = exists && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING);
    if (!exists) {
        if (errno != ENOENT) return failWith(pathError(path, errno), INVALID_HANDLE_VALUE);
        if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
            return failWith(missingPathError(path), INVALID_HANDLE_VALUE);
        }
    } else {
        if (disposition == CREATE_NEW) return failWith(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
        if (S_ISDIR(status.st_mode)) return failWith(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
        // Truncating writes the file whatever access was asked for.
        const DWORD effectiveAccess = access | (truncates ? GENERIC_WRITE : 0);
        if ((effectiveAccess & GENERIC_WRITE) && hasNoWriteBit(status)) {
            return failWith(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
        }
        // Checked before the open so that a refused open truncates nothing.
        if (conflictsWithOpenFiles(status, effectiveAccess, shareMode)) {
            return failWith(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
        }
    }

    int flags = O_CLOEXEC;
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE)) {
        flags |= O_RDWR;
    } else if (access & GENERIC_WRITE) {
        flags |= O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    // Opens in this process are serialised by the lock, so O_EXCL only
    // trips when another process creates the file in between.
    if (!exists) flags |= O_CREAT | O_EXCL;
    if (truncates) flags |= O_TRUNC;
    const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    const int descriptor = ::open(path, flags, mode);
    if (descriptor < 0) return failWith(pathError(path, errno), INVALID_HANDLE_VALUE);
    if (::fstat(descriptor, &status) != 0) {
        const DWORD error = errorFromErrno(errno, Transfer::none);
        ::close(descriptor);
        return failWith(error, INVALID_HANDLE_VALUE);
    }

    const std::uintptr_t value = newHandleValue();
    openFiles.emplace(value, OpenFile{descriptor, access, shareMode, status.st_dev, status.st_ino,
                                      S_ISREG(status.st_mode)});
    // As Windows and Wine report it: whether an "always" disposition found the
    // file there, and no error otherwise.
    const bool foundExisting = exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
    SetLastError(foundExisting ? ERROR_ALREADY_EXISTS : NO_ERROR);
    return reinterpret_cast<HANDLE>(value);
}

// ReadFile and WriteFile

// Neither call moves more than this at once; Linux itself stops short of 2 GiB.
constexpr DWORD largestTransfer = 0x40000000;

BOOL readFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, void* overlapped) {
    if (bytesRead) *bytesRead = 0;
    if (fileFaultInjected()) return FALSE;
    if (overlapped || !bytesRead) return failWith(ERROR_INVALID_PARAMETER, FALSE);
    std::lock_guard<std::mutex> guard(fileMutex);
    const OpenFile* openFile = findFile(file);
    if (!openFile) return failWith(ERROR_INVALID_HANDLE, FALSE);
    if (!(openFile->access & GENERIC_READ)) return failWith(ERROR_ACCESS_DENIED, FALSE);
    char* target = static_cast<char*>(buffer);
    DWORD done = 0;
    while (done < bytesToRead) {
        const ssize_t count = ::read(openFile->descriptor, target + done,
                                     std::min(bytesToRead - done, largestTransfer));
        if (count < 0) {
            if (errno == EINTR) continue;
            *bytesRead = done;
            return failWith(errorFromErrno(errno, Transfer::reading), FALSE);
        }
        done += static_cast<DWORD>(count);
        if (count == 0 || !openFile->regular) break;
    }
    *bytesRead = done;
    return TRUE;
}

BOOL writeFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               void* overlapped) {
    if (bytesWritten) *bytesWritten = 0;
    if (fileFaultInjected()) return FALSE;
    if (overlapped || !bytesWritten) return failWith(ERROR_INVALID_PARAMETER, FALSE);
    std::lock_guard<std::mutex> guard(fileMutex);
    const OpenFile* openFile = findFile(file);
    if (!openFile) return failWith(ERROR_INVALID_HANDLE, FALSE);
    if (!(openFile->access & GENERIC_WRITE)) return failWith(ERROR_ACCESS_DENIED, FALSE);
    const char* source = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < bytesToWrite) {
        const ssize_t count = ::write(openFile->descriptor, source + done,
                                      std::min(bytesToWrite - done, largestTransfer));
        if (count < 0 && errno == EINTR) continue;
        // A regular file that takes nothing is full.
        const int error = count < 0 ? errno : count == 0 ? ENOSPC : 0;
        if (error) {
            *bytesWritten = done;
            return failWith(errorFromErrno(error, Transfer::writing), FALSE);
        }
        done += static_cast<DWORD>(count);
        if (!openFile->regular) break;
    }
    *bytesWritten = done;
    return TRUE;
}

// SetFilePointer

// A move from the current position without a high part, the one that
// readers make, in one lseek: the kernel refuses a negative result without
// moving, and a result that does not fit in 32 bits is undone.
bool moveFromCurrent(int descriptor, LONG distance, DWORD& position) {
    const long long target = ::lseek(descriptor, distance, SEEK_CUR);
    if (target < 0) {
        if (errno == EINVAL && distance < 0) return failWith(ERROR_NEGATIVE_SEEK, false);
        return failWith(errorFromErrno(errno, Transfer::none), false);
    }
    if (target >= static_cast<long long>(INVALID_SET_FILE_POINTER)) {
        ::lseek(descriptor, -static_cast<long long>(distance), SEEK_CUR);
        return failWith(ERROR_INVALID_PARAMETER, false);
    }
    position = static_cast<DWORD>(target);
    return true;
}

// The new position's low half goes to position; it stays
// INVALID_SET_FILE_POINTER when the call fails.
bool setFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod,
                    DWORD& position) {
    position = INVALID_SET_FILE_POINTER;
    if (fileFaultInjected()) return false;
    std::lock_guard<std::mutex> guard(fileMutex);
    const OpenFile* openFile = findFile(file);
    if (!openFile) return failWith(ERROR_INVALID_HANDLE, false);
    if (moveMethod == FILE_CURRENT && !distanceHigh) return moveFromCurrent(openFile->descriptor, distance, position);

    long long base = 0;
    if (moveMethod == FILE_CURRENT) {
        base = ::lseek(openFile->descriptor, 0, SEEK_CUR);
    } else if (moveMethod == FILE_END) {
        struct stat status;
        base = ::fstat(openFile->descriptor, &status) == 0 ? status.st_size : -1;
    } else if (moveMethod != FILE_BEGIN) {
        return failWith(ERROR_INVALID_PARAMETER, false);
    }
    if (base < 0) return failWith(errorFromErrno(errno, Transfer::none), false);

    // Without a high part the distance is a signed 32-bit value; with one,
    // the two halves form a signed 64-bit distance.
    const long long offset =
        distanceHigh ? static_cast<long long>((static_cast<unsigned long long>(
                                                   static_cast<DWORD>(*distanceHigh))
                                               << 32) |
                                              static_cast<DWORD>(distance))
                     : static_cast<long long>(distance);
    long long target;
    if (__builtin_add_overflow(base, offset, &target)) {
        return failWith(ERROR_INVALID_PARAMETER, false);
    }
    if (target < 0) return failWith(ERROR_NEGATIVE_SEEK, false);
    // Without a high part the result must fit in 32 bits and differ from the
    // failure value.
    if (!distanceHigh && target >= static_cast<long long>(INVALID_SET_FILE_POINTER)) {
        return failWith(ERROR_INVALID_PARAMETER, false);
    }
    if (::lseek(openFile->descriptor, target, SEEK_SET) < 0) {
        return failWith(errorFromErrno(errno, Transfer::none), false);
    }
    position = static_cast<DWORD>(target);
    if (distanceHigh) {
        *distanceHigh = static_cast<LONG>(target >> 32);
        // With a high part the failure value is a valid low half; the
        // cleared last error tells the caller so.
        if (position == INVALID_SET_FILE_POINTER) SetLastError(NO_ERROR);
    }
    return true;
}

// CloseHandle

BOOL closeHandle(HANDLE object) {
    if (fileFaultInjected()) return FALSE;
    std::lock_guard<std::mutex> guard(fileMutex);
    auto found = openFiles.find(reinterpret_cast<std::uintptr_t>(object));
    if (found == openFiles.end()) return failWith(ERROR_INVALID_HANDLE, FALSE);
    const int descriptor = found->second.descriptor;
    openFiles.erase(found);
    // Linux releases the descriptor even when close reports an error.
    if (::close(descriptor) != 0 && errno != EINTR) {
        return failWith(errorFromErrno(errno, Transfer::writing), FALSE);
    }
    return TRUE;
}

// DeleteFileA and the attribute calls

BOOL deleteFile(LPCSTR path) {
    if (fileFaultInjected()) return FALSE;
    if (DWORD error = pathArgumentError(path)) return failWith(error, FALSE);
    std::lock_guard<std::mutex> guard(fileMutex);
    struct stat status;
    if (::lstat(path, &status) != 0) return failWith(pathError(path, errno), FALSE);
    // A symbolic link has every permission bit, so only a read-only file
    // itself is refused.
    if (S_ISDIR(status.st_mode) || hasNoWriteBit(status)) return failWith(ERROR_ACCESS_DENIED, FALSE);
    // No open offers FILE_SHARE_DELETE.
    if (isOpenInProcess(status)) return failWith(ERROR_SHARING_VIOLATION, FALSE);
    if (::unlink(path) != 0) return failWith(pathError(path, errno), FALSE);
    return TRUE;
}

}  // namespace

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, void*,
                          DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
    HANDLE file = createFile(fileName, desiredAccess, shareMode, creationDisposition, flagsAndAttributes);
    reportFileEvent(STANDIN_CREATE_FILE, file, fileName, desiredAccess, creationDisposition, 0,
                    file != INVALID_HANDLE_VALUE);
    return file;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     void* overlapped) {
    const BOOL success = readFile(file, buffer, bytesToRead, bytesRead, overlapped);
    reportFileEvent(STANDIN_READ_FILE, file, nullptr, bytesToRead, 0, bytesRead ? *bytesRead : 0, success);
    return success;
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      void* overlapped) {
    const BOOL success = writeFile(file, buffer, bytesToWrite, bytesWritten, overlapped);
    reportFileEvent(STANDIN_WRITE_FILE, file, nullptr, bytesToWrite, 0, bytesWritten ? *bytesWritten : 0,
                    success);
    return success;
}

DWORD WINAPI SetFilePointer(HANDLE file, LONG distanceToMove, PLONG distanceToMoveHigh,
                            DWORD moveMethod) {
    DWORD position;
    const bool success = setFilePointer(file, distanceToMove, distanceToMoveHigh, moveMethod, position);
    reportFileEvent(STANDIN_SET_FILE_POINTER, file, nullptr, static_cast<DWORD>(distanceToMove), moveMethod,
                    position, success);
    return position;
}

BOOL WINAPI CloseHandle(HANDLE object) {
    const BOOL success = closeHandle(object);
    reportFileEvent(STANDIN_CLOSE_HANDLE, object, nullptr, 0, 0, 0, success);
    return success;
}

BOOL WINAPI DeleteFileA(LPCSTR fileName) {
    const BOOL success = deleteFile(fileName);
    reportFileEvent(STANDIN_DELETE_FILE, nullptr, fileName, 0, 0, 0, success);
    return success;
}

DWORD WINAPI GetFileAttributesA(LPCSTR fileName) {
    if (DWORD error = pathArgumentError(fileName)) return failWith(error, INVALID_FILE_ATTRIBUTES);
    struct stat status;
    if (::stat(fileName, &status) != 0) return failWith(pathError(fileName, errno), INVALID_FILE_ATTRIBUTES);
    if (S_ISDIR(status.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    return hasNoWriteBit(status) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD attributes) {
    if (DWORD error = pathArgumentError(fileName)) return failWith(error, FALSE);
    struct stat status;
    if (::stat(fileName, &status) != 0) return failWith(pathError(fileName, errno), FALSE);
    mode_t mode = status.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    } else if (hasNoWriteBit(status)) {
        mode |= S_IWUSR;
    }
    if (::chmod(fileName, mode) != 0) return failWith(pathError(fileName, errno), FALSE);
    return TRUE;
}

unsigned standinOpenFiles(void) {
    std::lock_guard<std::mutex> guard(fileMutex);
    return static_cast<unsigned>(openFiles.size());
}
