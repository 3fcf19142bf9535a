// Portability layer: sized handles. Successful allocations, resizes and size queries clear the
// last error, because the memory check judges a present handle by the last error alone.
#include "sizedhandle.h"

#include <cstring>

namespace {

// The stored size leaves out these four bytes: a payload of 100 sits in a block of 104.
void writeSizeWord(uint8_t* block, int32_t size) { std::memcpy(block, &size, sizeof size); }

// No flags: a block that is locked right now can only be resized in place.
SizedHandle resize(SizedHandle handle, uint32_t payload) {
  // The result may be a different handle and replaces the old one; on null the old block is still
  // valid and still the caller's.
  return GlobalReAlloc(handle, payload + 4, 0);
}

}  // namespace

// Zero is accepted and gives a block with only the size word. The payload is left uninitialised.
SizedHandle newSizedHandle(int32_t size) {
  if (size < 0) return nullptr;
  SizedHandle handle = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(uint32_t(size) + 4));
  if (!handle) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(GlobalLock(handle));
  if (!block) {
    GlobalFree(handle);
    return nullptr;
  }
  writeSizeWord(block, size);
  GlobalUnlock(handle);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

// The pointer is past the size word, so release goes through the handle, not through this address.
uint8_t* lockSizedHandle(SizedHandle handle) {
  uint8_t* block = static_cast<uint8_t*>(GlobalLock(handle));
  return block ? block + 4 : nullptr;
}

// GlobalUnlock also returns FALSE when the last lock is released, so FALSE alone does not mean
// failure.
BOOL unlockSizedHandle(SizedHandle handle) { return GlobalUnlock(handle); }

SizedHandle freeSizedHandle(SizedHandle handle) { return GlobalFree(handle); }

void releaseBeforeReport(SizedHandle handle) {
  DWORD error = GetLastError();
  freeSizedHandle(handle);
  SetLastError(error);
}

// Zero means an empty payload or a failed lock; only the failure leaves the last error set. Locks
// nest, so this works on a block already locked.
int32_t getSizedHandleSize(SizedHandle handle) {
  const uint8_t* block = static_cast<const uint8_t*>(GlobalLock(handle));
  if (!block) return 0;
  int32_t size;
  std::memcpy(&size, block, sizeof size);
  GlobalUnlock(handle);
  SetLastError(ERROR_SUCCESS);
  return size;
}

// A negative count shortens the payload: 100 with -30 leaves 70 and copies nothing. The source
// must not lie in this block, which the resize may move.
SizedHandle appendToSizedHandle(const void* source, SizedHandle handle, int32_t count) {
  int32_t old = getSizedHandleSize(handle);
  // Summed in 64 bits so the limit check sees the true total before it is narrowed.
  int64_t wanted = int64_t(old) + count;
  if (wanted < 0 || wanted + 4 > SIZED_HANDLE_BLOCK_LIMIT) return nullptr;
  SizedHandle resized = resize(handle, uint32_t(wanted));
  if (!resized) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(GlobalLock(resized));
  if (!block) return nullptr;
  writeSizeWord(block, int32_t(wanted));
  if (count > 0) std::memcpy(block + 4 + old, source, size_t(count));
  GlobalUnlock(resized);
  SetLastError(ERROR_SUCCESS);
  return resized;
}

SizedHandle growSizedHandle(SizedHandle handle, uint32_t count) {
  int32_t old = getSizedHandleSize(handle);
  uint64_t wanted = uint64_t(uint32_t(old)) + count;
  if (wanted + 4 > SIZED_HANDLE_BLOCK_LIMIT) return nullptr;
  SizedHandle resized = resize(handle, uint32_t(wanted));
  if (!resized) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(GlobalLock(resized));
  if (!block) return nullptr;
  writeSizeWord(block, int32_t(wanted));
  // The resize leaves added bytes undefined. growBufferEnsure keeps its dirty mark unchanged after
  // growing, so it depends on these zeros.
  std::memset(block + 4 + old, 0, count);
  GlobalUnlock(resized);
  SetLastError(ERROR_SUCCESS);
  return resized;
}
