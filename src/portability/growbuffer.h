// Portability layer: a byte buffer in one sized handle, kept locked for its whole life and
// enlarged ahead of need. Its owner keeps the length in use and names it when it asks for room.
#pragma once
#include "bytes.h"
#include "sizedhandle.h"

struct GrowBuffer {
  SizedHandle handle;  // null when the buffer has no block
  uint8_t* data;       // the payload; valid whenever handle is set
  uint32_t capacity;   // payload size, as last read from the block
  uint32_t headroom;   // bytes that must stay free past the length the owner names
  uint32_t increment;  // extra growth at each enlargement
  // Bytes from data on that may be non-zero: what the owner wrote since the last clear (it says
  // so with growBufferWritten), or the whole payload of a block that was never cleared. Clearing
  // only these leaves the same all-zero payload as clearing the whole capacity.
  uint32_t dirty;
};

constexpr uint32_t GROW_BUFFER_HEADROOM = 256;
constexpr uint32_t GROW_BUFFER_INCREMENT = 1024;

void growBufferCreate(GrowBuffer* buffer, uint32_t capacity);
uint16_t growBufferEnsure(GrowBuffer* buffer, uint32_t length);
// The zeroing of growBufferKeepZeroed over copies of the buffer's fields, for an owner that keeps
// them for a while: the payload from zeroEnd to the dirty end.
inline void zeroDirtyPast(uint8_t* data, uint32_t capacity, uint32_t dirty, uint32_t zeroEnd) {
  // Without a block nothing is dirty.
  if (dirty <= zeroEnd) return;
  const uint32_t end = dirty < capacity ? dirty : capacity;
  // Past the dirty end the payload is zero already, so whole blocks may reach into it.
  if (end + 64 <= capacity)
    zeroBlocks(data + zeroEnd, end - zeroEnd);
  else if (end > zeroEnd)
    zeroBytes(data + zeroEnd, end - zeroEnd);
}
// Zeroes the payload past its first `length` bytes, which the owner has just written, where the
// owner has not written zeros up to zeroEnd already. The capacity is already what the block holds
// (it changes only where it is read back), and only the bytes written since the last clear can be
// non-zero.
inline void growBufferKeepZeroed(GrowBuffer* buffer, uint32_t length, uint32_t zeroEnd) {
  zeroDirtyPast(buffer->data, buffer->capacity, buffer->dirty, zeroEnd);
  buffer->dirty = length;
}
inline void growBufferKeep(GrowBuffer* buffer, uint32_t length) { growBufferKeepZeroed(buffer, length, length); }
// Zeroes the whole payload.
inline void growBufferClear(GrowBuffer* buffer) { growBufferKeep(buffer, 0); }
// The owner wrote bytes up to this offset from data.
inline void growBufferWritten(GrowBuffer* buffer, uint32_t end) {
  if (end > buffer->dirty) buffer->dirty = end;
}
void growBufferFree(GrowBuffer* buffer);
