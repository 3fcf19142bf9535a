// Fault injection, call counts and the file-operation observer.
#include <gtest/gtest.h>
#include <standin_control.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using standin_test::pathExists;
using standin_test::readWholeFile;
using standin_test::writeWholeFile;

class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        standinClearFaults();
        standinResetCounts();
        // CallsAreCountedByKind expects exact totals, so calls made by earlier tests must not be
        // included.
        blocksAtStart = standinLiveBlocks();
        filesAtStart = standinOpenFiles();
    }
    void TearDown() override {
        standinClearFaults();
        // The context registered by the observer test is a vector local to that test, gone by now;
        // a later file operation must not reach it.
        standinSetFileObserver(nullptr, nullptr);
        // Compared with the number at the start rather than with zero, so blocks held elsewhere in
        // the process do not matter.
        EXPECT_EQ(standinLiveBlocks(), blocksAtStart);
        EXPECT_EQ(standinOpenFiles(), filesAtStart);
    }

    standin_test::TempFolder folder;
    unsigned blocksAtStart = 0;
    unsigned filesAtStart = 0;
};

TEST_F(Faults, TheNthAllocationFailsOnceWithTheChosenError) {
    const struct {
        unsigned nth;
        DWORD error;
    } cases[] = {{1, ERROR_NOT_ENOUGH_MEMORY}, {2, ERROR_OUTOFMEMORY}, {4, ERROR_INVALID_PARAMETER}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.nth);
        // The count starts at the arming: the second row means the second allocation from here,
        // although the first row already made six. The last argument 0 makes the fault strike
        // once.
        standinFailCall(STANDIN_ALLOCATION, row.nth, row.error, 0);
        std::vector<HGLOBAL> blocks;
        for (unsigned call = 1; call <= 6; ++call) {
            // Looks at the flag before the call is made. With nth 2 it is clear before calls 1 and
            // 2 and set before calls 3 to 6. Arming the next row must clear it again, since that
            // row expects it clear before its first call.
            EXPECT_EQ(standinFaultFired() != 0, call > row.nth) << "before call " << call;
            SetLastError(0);
            HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 16);
            if (call == row.nth) {
                EXPECT_EQ(memory, nullptr);
                EXPECT_EQ(GetLastError(), row.error);
            } else {
                EXPECT_NE(memory, nullptr) << "call " << call;
                blocks.push_back(memory);
            }
        }
        // Six calls less the failed one leave five blocks.
        EXPECT_EQ(standinLiveBlocks(), blocksAtStart + 5) << "the failed call allocated nothing";
        // The blocks go before the next row, which counts from the same starting number.
        for (HGLOBAL memory : blocks) GlobalFree(memory);
    }
}

TEST_F(Faults, APersistentFaultFailsEveryCallFromTheNthOn) {
    // The last argument 1 keeps the fault in force: call 1 succeeds, and call 2 and those after it
    // fail until the faults are cleared.
    standinFailCall(STANDIN_ALLOCATION, 2, ERROR_OUTOFMEMORY, 1);
    HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(first, nullptr);
    for (int call = 2; call <= 5; ++call) {
        SetLastError(0);
        EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 16), nullptr) << "call " << call;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OUTOFMEMORY));
    }
    EXPECT_EQ(GlobalReAlloc(first, 64, 0), nullptr) << "resizing is an allocation too";
    EXPECT_NE(standinFaultFired(), 0);
    // Clearing does two things: it resets the fired flag, and it lets the next allocation succeed.
    standinClearFaults();
    EXPECT_EQ(standinFaultFired(), 0);
    HGLOBAL after = GlobalAlloc(GMEM_MOVEABLE, 16);
    EXPECT_NE(after, nullptr);
    GlobalFree(after);
    GlobalFree(first);
}

TEST_F(Faults, AFailedResizeLeavesTheBlockAsItWas) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 8);
    std::memcpy(GlobalLock(memory), "abcdefgh", 8);
    GlobalUnlock(memory);
    // Armed only after the block exists, so the first counted allocation is the resize below.
    standinFailCall(STANDIN_ALLOCATION, 1, ERROR_NOT_ENOUGH_MEMORY, 0);
    EXPECT_EQ(GlobalReAlloc(memory, 4096, 0), nullptr);
    // A failed resize returns null but does not free the block: the old handle keeps its 8 bytes,
    // can still be locked, and must still be freed by the caller.
    EXPECT_EQ(GlobalSize(memory), 8u);
    EXPECT_EQ(std::string(static_cast<char*>(GlobalLock(memory)), 8), "abcdefgh");
    GlobalUnlock(memory);
    GlobalFree(memory);
}

TEST_F(Faults, NthZeroArmsNothing) {
    // Even with the persistent flag set, nth 0 matches no call, so the allocation below succeeds
    // and the fired flag stays clear.
    standinFailCall(STANDIN_ALLOCATION, 0, ERROR_OUTOFMEMORY, 1);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 16);
    EXPECT_NE(memory, nullptr);
    EXPECT_EQ(standinFaultFired(), 0);
    GlobalFree(memory);
}

TEST_F(Faults, CallsAreCountedByKind) {
    const std::string path = folder / "counted.txt";
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 16);
    GlobalReAlloc(memory, 32, 0);
    GlobalLock(memory);
    GlobalUnlock(memory);
    GlobalSize(memory);
    GlobalFree(memory);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written;
    WriteFile(file, "ab", 2, &written, nullptr);
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    CloseHandle(file);
    GetFileAttributesA(path.c_str());
    DeleteFileA(path.c_str());
    // GlobalAlloc and GlobalReAlloc make the two; locking, unlocking, asking the size and freeing
    // do not count.
    EXPECT_EQ(standinCallCount(STANDIN_ALLOCATION), 2u);
    // Create, write, seek, close and delete make the five. GetFileAttributesA is not counted, so a
    // fault set on the nth file operation passes over it.
    EXPECT_EQ(standinCallCount(STANDIN_FILE_OPERATION), 5u);
    standinResetCounts();
    EXPECT_EQ(standinCallCount(STANDIN_ALLOCATION), 0u);
    EXPECT_EQ(standinCallCount(STANDIN_FILE_OPERATION), 0u);
}

TEST_F(Faults, AFailingFileOperationDoesNothing) {
    const std::string path = folder / "target.txt";
    const std::string other = folder / "other.txt";
    struct Case {
        const char* name;
        std::function<bool(HANDLE)> operation;  // true when the call reports success
        // Runs while the fault is still armed but already spent, so the file calls made in here go
        // through. It gets the handle still open and must leave it so.
        std::function<void(HANDLE)> unchanged;
    };
    const Case cases[] = {
        {"CreateFileA truncating",
         [&](HANDLE) {
             // Had this call gone through, it would have emptied other.txt, so the content shows
             // whether anything happened before the failure.
             HANDLE file = CreateFileA(other.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
             return file != INVALID_HANDLE_VALUE;
         },
         [&](HANDLE) { EXPECT_EQ(readWholeFile(other), "other"); }},
        {"CreateFileA creating",
         [&](HANDLE) {
             const std::string fresh = folder / "fresh.txt";
             return CreateFileA(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr) !=
                    INVALID_HANDLE_VALUE;
         },
         [&](HANDLE) { EXPECT_FALSE(pathExists(folder / "fresh.txt")); }},
        {"WriteFile",
         [](HANDLE file) {
             // 77 is a value the call cannot leave by chance: a failed transfer must set the count
             // to 0, not leave it alone.
             DWORD written = 77;
             const bool success = WriteFile(file, "XYZ", 3, &written, nullptr);
             EXPECT_EQ(written, 0u);
             return success;
         },
         [&](HANDLE file) {
             EXPECT_EQ(readWholeFile(path), "0123456789");
             EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 4u);
         }},
        {"ReadFile",
         [](HANDLE file) {
             char buffer[4];
             DWORD read = 77;
             const bool success = ReadFile(file, buffer, sizeof buffer, &read, nullptr);
             EXPECT_EQ(read, 0u);
             return success;
         },
         [](HANDLE file) { EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 4u); }},
        {"SetFilePointer",
         [](HANDLE file) { return SetFilePointer(file, 8, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER; },
         [](HANDLE file) { EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 4u); }},
        {"CloseHandle",
         [](HANDLE file) { return CloseHandle(file) != FALSE; },
         [&](HANDLE file) {
             // The position is still 4 in "0123456789", so two bytes give "45".
             char buffer[2];
             DWORD read = 0;
             EXPECT_TRUE(ReadFile(file, buffer, 2, &read, nullptr)) << "the handle is still open";
             EXPECT_EQ(std::string(buffer, read), "45");
             // The row's handle was opened with share mode 0, so a second open is refused as long
             // as that handle lives.
             EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
                       INVALID_HANDLE_VALUE)
                 << "and still holds its share mode";
         }},
        {"DeleteFileA",
         [&](HANDLE) { return DeleteFileA(other.c_str()) != FALSE; },
         [&](HANDLE) { EXPECT_TRUE(pathExists(other)); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Written anew for each row, so that no row depends on what the one before did to the
        // files.
        writeWholeFile(path, "0123456789");
        writeWholeFile(other, "other");
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        // A position other than 0 tells a file left alone from one that was rewound, and 4 is the
        // value the unchanged checks look for.
        ASSERT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4u);
        const unsigned openBefore = standinOpenFiles();

        // Armed after the open and the seek, which are counted file operations too; armed earlier,
        // the fault would hit them instead of the row's call.
        standinFailCall(STANDIN_FILE_OPERATION, 1, ERROR_WRITE_PROTECT, 0);
        SetLastError(0);
        EXPECT_FALSE(row.operation(file));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
        EXPECT_NE(standinFaultFired(), 0);
        // A failed create must add no handle and a failed close must take none away.
        EXPECT_EQ(standinOpenFiles(), openBefore);
        row.unchanged(file);
        standinClearFaults();
        // Succeeds in the CloseHandle row as well, because the failed close left the handle open.
        // The next row needs it closed, as it opens the same path with share mode 0.
        EXPECT_TRUE(CloseHandle(file));
    }
}

// A copy of one event that can be compared after the call has returned. The path is held as a
// string, and a null path becomes an empty one.
struct RecordedEvent {
    StandinFileOperation operation;
    HANDLE handle;
    std::string path;
    DWORD requested;
    DWORD mode;
    DWORD result;
    BOOL success;
    DWORD error;
};

// The context must be the vector passed at registration, since it is cast back unchecked. The
// initializers follow the field order of RecordedEvent; a field added there needs its place here
// too.
void record(const StandinFileEvent* event, void* context) {
    static_cast<std::vector<RecordedEvent>*>(context)->push_back(
        {event->operation, event->handle, event->path ? event->path : "", event->requested, event->mode,
         event->result, event->success, event->error});
    // The observer's own calls must not reach the observed call's last error.
    SetLastError(999);
}

TEST_F(Faults, TheObserverSeesEveryFileOperationInOrder) {
    const std::string path = folder / "observed.txt";
    std::vector<RecordedEvent> events;
    standinSetFileObserver(record, &events);

    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    DWORD count = 0;
    WriteFile(file, "hello", 5, &count, nullptr);
    // After five written bytes the position is 5, so moving back 3 gives 2, the result in the
    // expected event.
    SetFilePointer(file, -3, nullptr, FILE_CURRENT);
    char buffer[10];
    // From position 2 of "hello" only "llo" is left: 3 bytes of the 10 asked for, then 0 from the
    // second read. Both count as successes.
    ReadFile(file, buffer, sizeof buffer, &count, nullptr);
    ReadFile(file, buffer, sizeof buffer, &count, nullptr);
    CloseHandle(file);
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(file));
    // The observer has just set 999, yet the caller must see the error of the close.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The first delete fails and is still reported, with the injected error; the second one really
    // removes the file.
    standinFailCall(STANDIN_FILE_OPERATION, 1, ERROR_LOCK_VIOLATION, 0);
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
    DeleteFileA(path.c_str());
    standinSetFileObserver(nullptr, nullptr);
    // No longer observed: this failing open adds no event.
    CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);

    // What requested and mode hold depends on the operation: access and disposition for an open,
    // distance and method for a seek, the byte count for a transfer. The distance -3 appears as an
    // unsigned value. A path is given only where the call takes one, and a delete has a null
    // handle.
    const RecordedEvent expected[] = {
        {STANDIN_CREATE_FILE, file, path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, 0, TRUE, 0},
        {STANDIN_WRITE_FILE, file, "", 5, 0, 5, TRUE, 0},
        {STANDIN_SET_FILE_POINTER, file, "", static_cast<DWORD>(-3), FILE_CURRENT, 2, TRUE, 0},
        {STANDIN_READ_FILE, file, "", 10, 0, 3, TRUE, 0},
        {STANDIN_READ_FILE, file, "", 10, 0, 0, TRUE, 0},
        {STANDIN_CLOSE_HANDLE, file, "", 0, 0, 0, TRUE, 0},
        {STANDIN_CLOSE_HANDLE, file, "", 0, 0, 0, FALSE, ERROR_INVALID_HANDLE},
        {STANDIN_DELETE_FILE, nullptr, path, 0, 0, 0, FALSE, ERROR_LOCK_VIOLATION},
        {STANDIN_DELETE_FILE, nullptr, path, 0, 0, 0, TRUE, 0},
    };
    // Stops the test on a mismatch, since the loop indexes both lists by the number of events
    // seen.
    ASSERT_EQ(events.size(), std::size(expected));
    for (std::size_t index = 0; index < events.size(); ++index) {
        SCOPED_TRACE(index);
        const RecordedEvent& seen = events[index];
        const RecordedEvent& want = expected[index];
        EXPECT_EQ(seen.operation, want.operation);
        EXPECT_EQ(seen.handle, want.handle);
        EXPECT_EQ(seen.path, want.path);
        EXPECT_EQ(seen.requested, want.requested);
        EXPECT_EQ(seen.mode, want.mode);
        EXPECT_EQ(seen.result, want.result);
        EXPECT_EQ(seen.success, want.success);
        EXPECT_EQ(seen.error, want.error);
    }
}

}  // namespace
