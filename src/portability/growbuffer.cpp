// Portability layer: the growable buffer over a sized handle.
#include "growbuffer.h"

#include <cstring>

void growBufferCreate(GrowBuffer* buffer, uint32_t capacity) {
  *buffer = GrowBuffer{};
  buffer->headroom = GROW_BUFFER_HEADROOM;
  buffer->increment = GROW_BUFFER_INCREMENT;
  buffer->handle = newSizedHandle(int32_t(capacity));
  // Without a block there is nothing to lock, and trying would replace the allocation's error,
  // which the memory check is about to report.
  if (!buffer->handle) return;
  buffer->data = lockSizedHandle(buffer->handle);
  buffer->capacity = uint32_t(getSizedHandleSize(buffer->handle));
  buffer->dirty = buffer->capacity;  // a new block's payload is not initialised
}

uint16_t growBufferEnsure(GrowBuffer* buffer, uint32_t length) {
  if (!buffer->handle) {
    growBufferCreate(buffer, length + GROW_BUFFER_INCREMENT + GROW_BUFFER_HEADROOM);
    return 1;
  }
  if (uint64_t(buffer->headroom) + length <= buffer->capacity) return 0;
  SizedHandle old = buffer->handle;
  unlockSizedHandle(old);
  SizedHandle grown = growSizedHandle(old, buffer->increment + buffer->headroom + length);
  if (!grown) {
    // The old block is still ours and would leak.
    releaseBeforeReport(old);
    *buffer = GrowBuffer{};
    return 1;
  }
  buffer->handle = grown;
  buffer->data = lockSizedHandle(grown);
  buffer->capacity = uint32_t(getSizedHandleSize(grown));
  return 1;
}

void growBufferFree(GrowBuffer* buffer) {
  if (!buffer->handle) return;
  freeSizedHandle(buffer->handle);
  *buffer = GrowBuffer{};
}
