// Portability layer: memory blocks that record their own payload size in their first four bytes,
// kept in moveable Win32 global memory. Used by every layer above; calls only the Win32 memory API.
#pragma once
#include "platform.h"

typedef HGLOBAL SizedHandle;

// The largest block (size word included) that resizing may produce.
constexpr uint32_t SIZED_HANDLE_BLOCK_LIMIT = 0x7FFFFFFE;

SizedHandle newSizedHandle(int32_t size);
uint8_t* lockSizedHandle(SizedHandle handle);
BOOL unlockSizedHandle(SizedHandle handle);
SizedHandle freeSizedHandle(SizedHandle handle);
// Frees a block on the way to a memory report, keeping the last error that the report carries.
void releaseBeforeReport(SizedHandle handle);
int32_t getSizedHandleSize(SizedHandle handle);
SizedHandle appendToSizedHandle(const void* source, SizedHandle handle, int32_t count);
SizedHandle growSizedHandle(SizedHandle handle, uint32_t count);
