// Portability layer: a byte buffer in one sized handle, kept locked for its whole life and
// enlarged ahead of need. Its owner keeps the length in use and names it when it asks for room.
#pragma once
#include "sizedhandle.h"

struct GrowBuffer {
  SizedHandle handle;  // null when the buffer has no block
  uint8_t* data;       // the payload; valid whenever handle is set
  uint32_t capacity;   // payload size, as last read from the block
  uint32_t headroom;   // bytes that must stay free past the length the owner names
  uint32_t increment;  // extra growth at each enlargement
};

constexpr uint32_t GROW_BUFFER_HEADROOM = 256;
constexpr uint32_t GROW_BUFFER_INCREMENT = 1024;

void growBufferCreate(GrowBuffer* buffer, uint32_t capacity);
uint16_t growBufferEnsure(GrowBuffer* buffer, uint32_t length);
void growBufferClear(GrowBuffer* buffer);
void growBufferFree(GrowBuffer* buffer);
