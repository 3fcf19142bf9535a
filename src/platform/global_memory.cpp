// Moveable global memory: blocks reached through opaque handles, pinned by a
// lock count. An unlocked block moves on every resize, so that a pointer
// kept past its unlock points at freed memory, which AddressSanitizer
// reports; a locked block is resized only within its allocation.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "standin_internal.h"

namespace {

// 32-bit Windows cannot hand out a block of 2 GiB or more.
constexpr SIZE_T largestBlock = 0x7FFFFFFF;

struct Block {
    unsigned char* data;  // never null, even for a block of 0 bytes
    SIZE_T size;          // the size the caller asked for
    SIZE_T capacity;      // bytes allocated at data
    unsigned lockCount;
};

std::mutex memoryMutex;
std::unordered_map<std::uintptr_t, Block> blocks;
std::uintptr_t lastSerial = 0;

// A handle is a serial number shifted left by 3 with bit 2 set. Data
// addresses are at least 8-byte aligned, so no handle equals one, and
// serials are not reused until they wrap, so a freed handle stays invalid.
std::uintptr_t newHandleValue() {
    std::uintptr_t value;
    do {
        ++lastSerial;
        value = (lastSerial << 3) | 4;
    } while (blocks.count(value) != 0);
    return value;
}

Block* findBlock(HGLOBAL memory) {
    auto found = blocks.find(reinterpret_cast<std::uintptr_t>(memory));
    if (found == blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &found->second;
}

unsigned char* allocateData(SIZE_T bytes) {
    return static_cast<unsigned char*>(std::malloc(std::max<SIZE_T>(bytes, 1)));
}

bool allocationFaultInjected() {
    DWORD error;
    if (!standin::injectedFault(STANDIN_ALLOCATION, error)) return false;
    SetLastError(error);
    return true;
}

}  // namespace

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (allocationFaultInjected()) return nullptr;
    // Only moveable blocks exist here: code that takes a fixed block's handle
    // for its address must fail on this build rather than pass by chance.
    if (!(flags & GMEM_MOVEABLE) || (flags & ~UINT(GMEM_MOVEABLE | GMEM_ZEROINIT))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    unsigned char* data = bytes > largestBlock ? nullptr : allocateData(bytes);
    if (!data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (flags & GMEM_ZEROINIT) std::memset(data, 0, bytes);
    std::lock_guard<std::mutex> guard(memoryMutex);
    const std::uintptr_t value = newHandleValue();
    blocks.emplace(value, Block{data, bytes, bytes, 0});
    return reinterpret_cast<HGLOBAL>(value);
}

LPVOID WINAPI GlobalLock(HGLOBAL memory) {
    std::lock_guard<std::mutex> guard(memoryMutex);
    Block* block = findBlock(memory);
    if (!block) return nullptr;
    ++block->lockCount;
    return block->data;
}

BOOL WINAPI GlobalUnlock(HGLOBAL memory) {
    std::lock_guard<std::mutex> guard(memoryMutex);
    Block* block = findBlock(memory);
    if (!block) return FALSE;
    if (block->lockCount == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--block->lockCount > 0) return TRUE;
    // Windows clears the last error here so that the caller can tell the
    // last unlock from a failed one.
    SetLastError(NO_ERROR);
    return FALSE;
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags) {
    if (allocationFaultInjected()) return nullptr;
    if (flags & ~UINT(GMEM_MOVEABLE | GMEM_ZEROINIT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(memoryMutex);
    Block* block = findBlock(memory);
    if (!block) return nullptr;
    if (bytes > largestBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // GMEM_MOVEABLE lets even a locked block move; without it a locked block
    // stays where its holder's pointer says it is.
    const bool mayMove = block->lockCount == 0 || (flags & GMEM_MOVEABLE);
    unsigned char* moved = mayMove ? allocateData(bytes) : nullptr;
    if (moved) {
        std::memcpy(moved, block->data, std::min(block->size, bytes));
        std::free(block->data);
        block->data = moved;
        block->capacity = bytes;
    } else if (bytes > block->capacity) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if ((flags & GMEM_ZEROINIT) && bytes > block->size) {
        std::memset(block->data + block->size, 0, bytes - block->size);
    }
    block->size = bytes;
    return memory;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL memory) {
    if (!memory) return nullptr;
    std::lock_guard<std::mutex> guard(memoryMutex);
    Block* block = findBlock(memory);
    if (!block) return memory;
    std::free(block->data);
    blocks.erase(reinterpret_cast<std::uintptr_t>(memory));
    return nullptr;
}

SIZE_T WINAPI GlobalSize(HGLOBAL memory) {
    std::lock_guard<std::mutex> guard(memoryMutex);
    Block* block = findBlock(memory);
    return block ? block->size : 0;
}

unsigned standinLiveBlocks(void) {
    std::lock_guard<std::mutex> guard(memoryMutex);
    return static_cast<unsigned>(blocks.size());
}
