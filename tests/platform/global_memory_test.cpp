// Moveable global memory: handles, lock counts, resizing locked and
// unlocked blocks, freeing, and the per-thread last error.
#include <gtest/gtest.h>
#include <standin_control.h>
#include <windows.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Drives moveable blocks through their handles and checks sizes, contents and the last error after
// locking, resizing and freeing. Bytes are reached through GlobalLock, and an address is trusted
// only while its lock holds, because a resize may move the data while the handle stays the same.
// The fixture takes the count of live blocks before a test and compares it afterwards, so a test
// has to free what it allocates. Before a call whose error matters, the last error is set to a
// known value, so that one left by an earlier call cannot pass for the result.
class GlobalMemory : public ::testing::Test {
protected:
    void SetUp() override { blocksAtStart = standinLiveBlocks(); }
    // The count is compared with the starting value rather than zero, so blocks allocated before
    // the test do not matter. A failed ASSERT returns from the test before its GlobalFree, so this
    // check can then fail as a consequence.
    void TearDown() override { EXPECT_EQ(standinLiveBlocks(), blocksAtStart) << "a block was left allocated"; }

    // Writes the whole block at its current size, as GlobalSize reports it. The lock is released
    // again, so the lock count is the same after the call as before.
    static void fill(HGLOBAL memory, unsigned char value) {
        auto* data = static_cast<unsigned char*>(GlobalLock(memory));
        std::memset(data, value, GlobalSize(memory));
        GlobalUnlock(memory);
    }

    unsigned blocksAtStart = 0;
};

TEST_F(GlobalMemory, HandleIsOpaqueAndGivesTheRequestedSize) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 100);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(standinLiveBlocks(), blocksAtStart + 1);
    EXPECT_EQ(GlobalSize(memory), 100u);
    void* data = GlobalLock(memory);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data, memory);
    std::memset(data, 0x5A, 100);
    GlobalUnlock(memory);
    EXPECT_EQ(GlobalFree(memory), nullptr);
}

TEST_F(GlobalMemory, LockCountsDownAndTheLastUnlockClearsTheLastError) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 16);
    void* first = GlobalLock(memory);
    EXPECT_EQ(GlobalLock(memory), first);
    EXPECT_EQ(GlobalLock(memory), first);

    // Three locks are held here. The first two unlocks leave 2 and then 1 and return nonzero; the
    // third reaches 0 and returns FALSE.
    EXPECT_NE(GlobalUnlock(memory), FALSE);
    EXPECT_NE(GlobalUnlock(memory), FALSE);
    // FALSE means both "now unlocked" and "failed", and only the last error tells them apart.
    // Planting 1234 shows that the final unlock really writes NO_ERROR.
    SetLastError(1234);
    EXPECT_EQ(GlobalUnlock(memory), FALSE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));

    // The count is already 0, so this unlock returns the same FALSE but reports ERROR_NOT_LOCKED.
    SetLastError(1234);
    EXPECT_EQ(GlobalUnlock(memory), FALSE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    GlobalFree(memory);
}

TEST_F(GlobalMemory, InvalidHandlesFailWithInvalidHandle) {
    HGLOBAL live = GlobalAlloc(GMEM_MOVEABLE, 8);
    HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 8);
    GlobalFree(freed);
    // The address is kept only as a value to pass off as a handle; it is never read through.
    void* liveData = GlobalLock(live);
    GlobalUnlock(live);

    const struct {
        const char* what;
        HGLOBAL handle;
    } cases[] = {
        {"made-up value", reinterpret_cast<HGLOBAL>(0x1234)},
        {"freed handle", freed},
        {"data address", liveData},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        SetLastError(0);
        EXPECT_EQ(GlobalLock(row.handle), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_EQ(GlobalUnlock(row.handle), FALSE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_EQ(GlobalSize(row.handle), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_EQ(GlobalReAlloc(row.handle, 64, 0), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(0);
        // GlobalFree reports failure by giving the handle back, and success by returning null.
        EXPECT_EQ(GlobalFree(row.handle), row.handle);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    // Null is checked apart from the table: GlobalFree gives null for it either way, so its result
    // cannot tell success from failure.
    SetLastError(0);
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    EXPECT_EQ(GlobalSize(live), 8u) << "the live block must be untouched";
    GlobalFree(live);
}

TEST_F(GlobalMemory, ResizeKeepsContentsUpToTheSmallerSize) {
    const struct {
        SIZE_T from;
        SIZE_T to;
    } cases[] = {{64, 200}, {200, 64}, {64, 64}, {1, 4096}, {4096, 1}};
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.from << " -> " << row.to);
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, row.from);
        auto* data = static_cast<unsigned char*>(GlobalLock(memory));
        // The factor 7 is odd, so the byte pattern repeats only after 256 bytes and contents
        // copied to a shifted place would show. Index 37, for example, gives 259, stored as 3.
        for (SIZE_T index = 0; index < row.from; ++index) data[index] = static_cast<unsigned char>(index * 7);
        GlobalUnlock(memory);

        ASSERT_EQ(GlobalReAlloc(memory, row.to, 0), memory);
        EXPECT_EQ(GlobalSize(memory), row.to);
        data = static_cast<unsigned char*>(GlobalLock(memory));
        // Only the bytes both sizes share are compared: 64 for 64 -> 200, and 1 for 4096 -> 1.
        // Without GMEM_ZEROINIT the grown bytes have no promised value.
        const SIZE_T kept = row.from < row.to ? row.from : row.to;
        for (SIZE_T index = 0; index < kept; ++index) {
            ASSERT_EQ(data[index], static_cast<unsigned char>(index * 7)) << "at " << index;
        }
        GlobalUnlock(memory);
        GlobalFree(memory);
    }
}

TEST_F(GlobalMemory, LockedBlockIsResizedOnlyInPlace) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 64);
    fill(memory, 0xC3);
    // The lock inside fill was released, so this one brings the count to 1 and is held through all
    // the resizes below.
    auto* pinned = static_cast<unsigned char*>(GlobalLock(memory));

    ASSERT_EQ(GlobalReAlloc(memory, 32, 0), memory) << "shrinking in place";
    EXPECT_EQ(GlobalSize(memory), 32u);
    // Shrinking to 32 did not give up the original 64 bytes, so growing back to 64 fits in place
    // while 65 does not.
    ASSERT_EQ(GlobalReAlloc(memory, 64, 0), memory) << "growing back within the allocation";
    EXPECT_EQ(GlobalSize(memory), 64u);

    SetLastError(0);
    EXPECT_EQ(GlobalReAlloc(memory, 65, 0), nullptr) << "growing past the allocation";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(GlobalSize(memory), 64u);

    // A second lock takes the count to 2. Getting the same address back shows that neither the
    // resizes nor the failed growth moved the block.
    EXPECT_EQ(GlobalLock(memory), pinned);
    // Bytes 32 to 63 were given up by the shrink, so only the first 32 are still certain to hold
    // the fill.
    for (int index = 0; index < 32; ++index) ASSERT_EQ(pinned[index], 0xC3) << "at " << index;
    EXPECT_NE(GlobalUnlock(memory), FALSE) << "still locked by the first lock";
    EXPECT_EQ(GlobalUnlock(memory), FALSE);
    GlobalFree(memory);
}

TEST_F(GlobalMemory, MoveableFlagLetsALockedBlockMove) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 64);
    fill(memory, 0x42);
    void* pinned = GlobalLock(memory);
    // With GMEM_MOVEABLE the resize may move the block despite the lock. The handle stays valid
    // but the old address does not, so pinned is only compared from here on, never read.
    ASSERT_EQ(GlobalReAlloc(memory, 4096, GMEM_MOVEABLE), memory);
    auto* moved = static_cast<unsigned char*>(GlobalLock(memory));
    EXPECT_NE(static_cast<void*>(moved), pinned);
    for (int index = 0; index < 64; ++index) ASSERT_EQ(moved[index], 0x42) << "at " << index;
    GlobalFree(memory);
}

TEST_F(GlobalMemory, UnlockedBlockMovesOnEveryGrowth) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 16);
    std::vector<void*> addresses;
    // On entry to each round the block holds exactly size bytes. The sizes run 16, 32, 64, 128,
    // 256 and 512, and the last round grows the block to 1024.
    for (SIZE_T size = 16; size <= 16 * 32; size *= 2) {
        auto* data = static_cast<unsigned char*>(GlobalLock(memory));
        for (SIZE_T index = 0; index < size; ++index) data[index] = static_cast<unsigned char>(index);
        addresses.push_back(data);
        GlobalUnlock(memory);
        ASSERT_EQ(GlobalReAlloc(memory, size * 2, 0), memory);
        data = static_cast<unsigned char*>(GlobalLock(memory));
        // Only the address just before the growth is compared, as an older one may have been
        // released and handed out again.
        EXPECT_NE(static_cast<void*>(data), addresses.back()) << "growth to " << size * 2;
        for (SIZE_T index = 0; index < size; ++index) ASSERT_EQ(data[index], static_cast<unsigned char>(index));
        GlobalUnlock(memory);
    }
    GlobalFree(memory);
}

#if defined(__SANITIZE_ADDRESS__)
// The reason unlocked blocks move: a pointer kept past its unlock is caught.
TEST(GlobalMemoryDeathTest, APointerKeptAcrossAnUnlockedGrowthIsReported) {
    // The statement runs in a child process, so neither the crash nor the block left allocated
    // reaches this one. The pointer is volatile so that the compiler keeps the stale write.
    EXPECT_DEATH(
        {
            HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 16);
            auto* stale = static_cast<volatile char*>(GlobalLock(memory));
            GlobalUnlock(memory);
            GlobalReAlloc(memory, 64, 0);
            stale[0] = 1;
        },
        "heap-use-after-free");
}
#endif

TEST_F(GlobalMemory, ZeroInitClearsNewBlocksAndGrownBytes) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 256);
    auto* data = static_cast<unsigned char*>(GlobalLock(memory));
    for (int index = 0; index < 256; ++index) ASSERT_EQ(data[index], 0) << "at " << index;
    // Nonzero old contents separate the two rules checked next: growing with GMEM_ZEROINIT clears
    // bytes 256 to 511 and leaves the first 256 alone.
    std::memset(data, 0xAA, 256);
    GlobalUnlock(memory);

    ASSERT_EQ(GlobalReAlloc(memory, 512, GMEM_ZEROINIT), memory);
    data = static_cast<unsigned char*>(GlobalLock(memory));
    for (int index = 0; index < 256; ++index) ASSERT_EQ(data[index], 0xAA) << "at " << index;
    for (int index = 256; index < 512; ++index) ASSERT_EQ(data[index], 0) << "at " << index;
    GlobalUnlock(memory);
    GlobalFree(memory);
}

TEST_F(GlobalMemory, FreeReleasesALockedBlock) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 32);
    ASSERT_NE(GlobalLock(memory), nullptr);
    ASSERT_NE(GlobalLock(memory), nullptr);
    // Two locks are outstanding, yet the free succeeds and the live count drops at once; no
    // unlocks are needed first.
    EXPECT_EQ(GlobalFree(memory), nullptr);
    EXPECT_EQ(standinLiveBlocks(), blocksAtStart);
    SetLastError(0);
    EXPECT_EQ(GlobalLock(memory), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(GlobalMemory, SizesThatWin32CannotSupplyFailWithNotEnoughMemory) {
    const SIZE_T sizes[] = {0x80000000UL, 0xFFFFFFFFUL};
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 16);
    fill(memory, 0x11);
    for (SIZE_T size : sizes) {
        SCOPED_TRACE(size);
        SetLastError(0);
        EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, size), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
        SetLastError(0);
        // A refused resize must leave the block as it was, which the size check here and the
        // contents check after the loop confirm.
        EXPECT_EQ(GlobalReAlloc(memory, size, 0), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
        EXPECT_EQ(GlobalSize(memory), 16u);
    }
    auto* data = static_cast<unsigned char*>(GlobalLock(memory));
    for (int index = 0; index < 16; ++index) ASSERT_EQ(data[index], 0x11);
    GlobalUnlock(memory);
    GlobalFree(memory);
}

TEST_F(GlobalMemory, FlagsBeyondMoveableAndZeroInitAreRefused) {
    // The first two values lack GMEM_MOVEABLE and the third adds a further bit, so the moveable
    // flag is required and not merely allowed.
    const UINT allocationFlags[] = {0, GMEM_ZEROINIT, GMEM_MOVEABLE | 0x0100};
    for (UINT flags : allocationFlags) {
        SCOPED_TRACE(flags);
        SetLastError(0);
        EXPECT_EQ(GlobalAlloc(flags, 16), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 16);
    SetLastError(0);
    // A size of 32 would be acceptable, so the refusal can only come from the flag.
    EXPECT_EQ(GlobalReAlloc(memory, 32, 0x0080), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GlobalSize(memory), 16u);
    GlobalFree(memory);
}

TEST(LastError, IsKeptPerThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    // Starts as a value neither thread sets, so the check fails if the other thread never stores
    // what it read. The join comes before the checks and makes reading it here free of a race.
    DWORD seenByOther = 0xDEAD;
    std::thread other([&] {
        seenByOther = GetLastError();
        SetLastError(ERROR_SHARING_VIOLATION);
    });
    other.join();
    EXPECT_EQ(seenByOther, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace
