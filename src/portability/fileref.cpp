// Portability layer: FileRef operations and the translation of Win32 errors.
// Every operation clears the last error when it succeeds, so the file check sees only fresh
// failures, and keeps the OS number when it fails, so a report can carry it.
#include "fileref.h"

#include <cstring>

namespace {

struct Access {
  DWORD desired;
  DWORD share;
};

Access accessFor(int16_t permission) {
  switch (permission) {
    case PERMISSION_READ: return {GENERIC_READ, 0};
    case PERMISSION_WRITE: return {GENERIC_WRITE, 0};
    case PERMISSION_SHARED_READ_WRITE: return {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
    case PERMISSION_SHARED_READ: return {GENERIC_READ, FILE_SHARE_READ};
    default: return {GENERIC_READ | GENERIC_WRITE, 0};
  }
}

HANDLE osHandleOf(const FileRef& ref) { return reinterpret_cast<HANDLE>(uintptr_t(ref.osHandle)); }

Status record(FileRef& ref) {
  ref.result = resultFromLastError();
  return Status(ref.result);
}

// The frame of every operation: lock the record, run the operation, unlock. Win32's GlobalUnlock
// clears the last error when the lock count reaches zero, which would erase the number that an
// error report is about to carry, so it is saved across the unlock.
template <typename Operation>
auto onFileRef(SizedHandle handle, Operation operation) -> decltype(operation(*static_cast<FileRef*>(nullptr))) {
  FileRef* ref = reinterpret_cast<FileRef*>(lockSizedHandle(handle));
  if (!ref) return resultFromLastError();
  decltype(operation(*ref)) outcome;
  if (ref->pathTooLong) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    outcome = record(*ref);
  } else {
    outcome = operation(*ref);
  }
  DWORD error = GetLastError();
  unlockSizedHandle(handle);
  SetLastError(error);
  return outcome;
}

}  // namespace

SizedHandle makeFileRef(const char* name, uint16_t extraWord1, uint32_t extraLong1, uint32_t extraLong2,
                        uint16_t extraWord2) {
  SizedHandle handle = newSizedHandle(sizeof(FileRef));
  if (!handle) return nullptr;
  FileRef* ref = reinterpret_cast<FileRef*>(lockSizedHandle(handle));
  std::memset(ref, 0, sizeof *ref);
  size_t length = std::strlen(name);
  ref->pathTooLong = length >= MAX_PATH;
  if (ref->pathTooLong) length = MAX_PATH - 1;
  std::memcpy(ref->name, name, length);
  ref->extraWord1 = extraWord1;
  ref->extraLong1 = extraLong1;
  ref->extraLong2 = extraLong2;
  ref->extraWord2 = extraWord2;
  ref->fileType = FILE_TYPE_TEXT;
  ref->fileCreator = FILE_CREATOR_MDOS;
  unlockSizedHandle(handle);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

void freeFileRef(SizedHandle fileRef) { freeSizedHandle(fileRef); }

Status fileOpen(SizedHandle fileRef, int16_t permission) {
  return onFileRef(fileRef, [permission](FileRef& ref) {
    Access access = accessFor(permission);
    HANDLE file = CreateFileA(ref.name, access.desired, access.share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      ref.osHandle = uint32_t(reinterpret_cast<uintptr_t>(file));
      SetLastError(ERROR_SUCCESS);
    }
    return record(ref);
  });
}

Status fileCreate(SizedHandle fileRef) {
  return onFileRef(fileRef, [](FileRef& ref) {
    HANDLE file = CreateFileA(ref.name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // A new file that could not be closed stays open without sharing, and the open that follows
    // would fail for that: the failed close is the create's result, and the handle is kept so
    // that closing the FileRef can still release it.
    if (file != INVALID_HANDLE_VALUE) {
      if (CloseHandle(file)) {
        ref.osHandle = 0;
        SetLastError(ERROR_SUCCESS);
      } else {
        ref.osHandle = uint32_t(reinterpret_cast<uintptr_t>(file));
      }
    }
    return record(ref);
  });
}

Status fileDelete(SizedHandle fileRef) {
  return onFileRef(fileRef, [](FileRef& ref) {
    if (DeleteFileA(ref.name)) SetLastError(ERROR_SUCCESS);
    return record(ref);
  });
}

Status fileClose(SizedHandle fileRef) {
  return onFileRef(fileRef, [](FileRef& ref) {
    if (CloseHandle(osHandleOf(ref))) {
      SetLastError(ERROR_SUCCESS);
      ref.osHandle = 0;
    }
    return record(ref);
  });
}

namespace {

template <bool RecordSuccess>
int16_t readFrom(SizedHandle fileRef, void* buffer, uint16_t count) {
  return onFileRef(fileRef, [buffer, count](FileRef& ref) -> int16_t {
    DWORD moved = 0;
    if (!ReadFile(osHandleOf(ref), buffer, count, &moved, nullptr)) return record(ref);
    SetLastError(ERROR_SUCCESS);
    if (RecordSuccess) record(ref);
    return int16_t(moved);
  });
}

}  // namespace

int16_t fileRead(SizedHandle fileRef, void* buffer, uint16_t count) { return readFrom<false>(fileRef, buffer, count); }

int16_t fileReadRecorded(SizedHandle fileRef, void* buffer, uint16_t count) {
  return readFrom<true>(fileRef, buffer, count);
}

// Unlike a read, a successful write records its success: every write is followed by a file
// check, and a result left by an earlier failed write would make a retry that succeeds fail too.
int16_t fileWrite(SizedHandle fileRef, const void* buffer, uint16_t count) {
  return onFileRef(fileRef, [buffer, count](FileRef& ref) -> int16_t {
    DWORD moved = 0;
    if (!WriteFile(osHandleOf(ref), buffer, count, &moved, nullptr)) return record(ref);
    SetLastError(ERROR_SUCCESS);
    record(ref);
    return int16_t(moved);
  });
}

Status fileSetPosition(SizedHandle fileRef, int32_t offset, int16_t mode) {
  return onFileRef(fileRef, [offset, mode](FileRef& ref) {
    if (SetFilePointer(osHandleOf(ref), offset, nullptr, DWORD(int32_t(mode))) != INVALID_SET_FILE_POINTER)
      SetLastError(ERROR_SUCCESS);
    return record(ref);
  });
}

int32_t fileGetPosition(SizedHandle fileRef) {
  return onFileRef(fileRef, [](FileRef& ref) -> int32_t {
    DWORD position = SetFilePointer(osHandleOf(ref), 0, nullptr, FILE_CURRENT);
    if (position != INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
    Status code = record(ref);
    return position != INVALID_SET_FILE_POINTER ? int32_t(position) : int32_t(code);
  });
}

uint32_t fileGetSize(SizedHandle fileRef) {
  return onFileRef(fileRef, [](FileRef& ref) -> uint32_t {
    HANDLE file = osHandleOf(ref);
    DWORD current = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
    if (current == INVALID_SET_FILE_POINTER) {
      record(ref);
      return 0;
    }
    DWORD end = SetFilePointer(file, 0, nullptr, FILE_END);
    DWORD back = SetFilePointer(file, LONG(current), nullptr, FILE_BEGIN);
    if (end != INVALID_SET_FILE_POINTER && back != INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
    record(ref);
    return end;
  });
}

Status resultFromLastError() {
  DWORD error = GetLastError();
  Status code = error == ERROR_SUCCESS ? STATUS_OK : resultFromOsError(error);
  SetLastError(error);
  return code;
}

Status resultFromOsError(uint32_t error) {
  switch (error) {
    case 0: return STATUS_OK;
    case 2:   // ERROR_FILE_NOT_FOUND
    case 3:   // ERROR_PATH_NOT_FOUND
      return fnfErr;
    case 5:   // ERROR_ACCESS_DENIED
    case 12:  // ERROR_INVALID_ACCESS
      return permErr;
    case 8:   // ERROR_NOT_ENOUGH_MEMORY
    case 14:  // ERROR_OUTOFMEMORY
      return memFullErr;
    case 19:   // ERROR_WRITE_PROTECT
    case 32:   // ERROR_SHARING_VIOLATION
    case 33:   // ERROR_LOCK_VIOLATION
    case 108:  // ERROR_DRIVE_LOCKED
      return fLckdErr;
    case 29:   // ERROR_WRITE_FAULT
    case 30:   // ERROR_READ_FAULT
    case 110:  // ERROR_OPEN_FAILED
      return ioErr;
    case 39:   // ERROR_HANDLE_DISK_FULL
    case 112:  // ERROR_DISK_FULL
      return dskFulErr;
    case 87:  // ERROR_INVALID_PARAMETER
      return paramErr;
    default: return Status(uint16_t(error));
  }
}
