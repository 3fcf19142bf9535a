// Portability layer: files in the manner of a classic file manager. A FileRef names one file,
// holds its Win32 handle while open and records the result code of its latest operation; Win32
// errors become classic result codes through one table. Calls only Win32 and the sized handles.
#pragma once
#include "sizedhandle.h"
#include "status.h"

struct FileRef {
  uint32_t osHandle;  // the Win32 handle while open, else 0
  int32_t result;     // latest recorded result code, sign-extended
  uint16_t extraWord1;
  uint32_t extraLong1;
  uint16_t extraWord2;
  uint32_t extraLong2;
  uint32_t fileType;
  uint32_t fileCreator;
  char name[MAX_PATH];  // at most MAX_PATH - 1 bytes and the terminator
  uint16_t reservedWord;
  uint32_t reservedLong;
  // Set when the path given did not fit in name: the cut path could name another file, so every
  // operation fails instead of acting on it.
  uint16_t pathTooLong;
};

enum : int16_t {
  PERMISSION_READ = 1,
  PERMISSION_WRITE = 2,
  PERMISSION_READ_WRITE = 3,
  PERMISSION_SHARED_READ_WRITE = 4,
  PERMISSION_SHARED_READ = 5,
};

enum : int16_t { POSITION_FROM_START = 0, POSITION_FROM_CURRENT = 1, POSITION_FROM_END = 2 };

constexpr uint32_t FILE_TYPE_TEXT = fourCharCode("TEXT");
constexpr uint32_t FILE_CREATOR_MDOS = fourCharCode("mdos");

SizedHandle makeFileRef(const char* name, uint16_t extraWord1, uint32_t extraLong1, uint32_t extraLong2,
                        uint16_t extraWord2);
void freeFileRef(SizedHandle fileRef);
Status fileOpen(SizedHandle fileRef, int16_t permission);
Status fileCreate(SizedHandle fileRef);
Status fileDelete(SizedHandle fileRef);
Status fileClose(SizedHandle fileRef);
int16_t fileRead(SizedHandle fileRef, void* buffer, uint16_t count);
// A read that records its success too, as a write does, for a reader whose file check follows the
// read alone: a result left by an earlier failure would fail a read that succeeds.
int16_t fileReadRecorded(SizedHandle fileRef, void* buffer, uint16_t count);
int16_t fileWrite(SizedHandle fileRef, const void* buffer, uint16_t count);
Status fileSetPosition(SizedHandle fileRef, int32_t offset, int16_t mode);
int32_t fileGetPosition(SizedHandle fileRef);
uint32_t fileGetSize(SizedHandle fileRef);

Status resultFromLastError();
Status resultFromOsError(uint32_t error);
