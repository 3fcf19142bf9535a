// Files: handles, dispositions, share modes, the read-only attribute, error
// numbers for missing paths, and positioning inside and beyond 32 bits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <standin_control.h>
#include <unistd.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using standin_test::pathExists;
using standin_test::readWholeFile;
using standin_test::writeWholeFile;

constexpr DWORD readWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD shareBoth = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The open helper defaults to share mode 0 and OPEN_EXISTING, so a test that leaves these out gets
// exclusive use of a file that must exist already.
class Files : public ::testing::Test {
protected:
    void SetUp() override { filesAtStart = standinOpenFiles(); }
    // A handle that a failed assertion leaves open also shows up here, so read the first failure
    // of a test before this one.
    void TearDown() override { EXPECT_EQ(standinOpenFiles(), filesAtStart) << "a handle was left open"; }

    static HANDLE open(const std::string& path, DWORD access, DWORD share = 0,
                       DWORD disposition = OPEN_EXISTING) {
        return CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    // Moves by zero and returns where that ends. It is itself a SetFilePointer call, so read the
    // last error before using it, and without a high part it fails for positions that do not fit
    // in 32 bits.
    static DWORD position(HANDLE file) { return SetFilePointer(file, 0, nullptr, FILE_CURRENT); }

    standin_test::TempFolder folder;
    unsigned filesAtStart = 0;
};

TEST_F(Files, WrittenBytesReadBackAndReadingAtTheEndGivesZeroBytes) {
    const std::string path = folder / "data.txt";
    HANDLE file = open(path, readWrite, 0, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "hello world", 11, &written, nullptr));
    EXPECT_EQ(written, 11u);
    // The write left the position at 11; without this move the read would begin at the end and
    // give nothing.
    ASSERT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);

    char buffer[64] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "hello world");
    // The end of the file is a success with count 0, not an error. The 99 shows that the count is
    // really written.
    read = 99;
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(readWholeFile(path), "hello world");
}

TEST_F(Files, LargeTransfersMoveEveryByte) {
    const std::string path = folder / "large.bin";
    std::string content(300000, '\0');
    // As 31 is odd, any 256 neighbouring bytes take all 256 values, zeros and line ends among
    // them. A transfer that stopped at a zero or translated line ends would be noticed.
    for (std::size_t index = 0; index < content.size(); ++index) content[index] = static_cast<char>(index * 31);
    HANDLE file = open(path, readWrite, 0, CREATE_NEW);
    DWORD moved = 0;
    ASSERT_TRUE(WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &moved, nullptr));
    EXPECT_EQ(moved, content.size());
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    std::string back(content.size(), '\0');
    ASSERT_TRUE(ReadFile(file, &back[0], static_cast<DWORD>(back.size()), &moved, nullptr));
    EXPECT_EQ(moved, content.size());
    // Compared inside EXPECT_TRUE so that a failure does not print 300000 bytes.
    EXPECT_TRUE(back == content);
    CloseHandle(file);
}

TEST_F(Files, HandleZeroAndClosedHandlesAreNeverValid) {
    char buffer[4];
    DWORD count = 0;
    const HANDLE invalid[] = {nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(4098)};
    for (HANDLE handle : invalid) {
        SCOPED_TRACE(handle);
        // Cleared before each call, because the call before it leaves the same error number and
        // would hide one that sets none.
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(handle));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_FALSE(ReadFile(handle, buffer, sizeof buffer, &count, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_FALSE(WriteFile(handle, "x", 1, &count, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_EQ(SetFilePointer(handle, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }

    writeWholeFile(folder / "a.txt", "first");
    writeWholeFile(folder / "b.txt", "second");
    HANDLE first = open(folder / "a.txt", GENERIC_READ);
    ASSERT_TRUE(CloseHandle(first));
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // A later open must not take over the closed handle's value.
    HANDLE second = open(folder / "b.txt", GENERIC_READ);
    // If the value were used again, code still holding the old handle would act on the new file.
    EXPECT_NE(second, first);
    // Closing the stale handle once more must fail and leave the second file open, which the read
    // below proves with the first four bytes of "second".
    EXPECT_FALSE(CloseHandle(first));
    ASSERT_TRUE(ReadFile(second, buffer, 4, &count, nullptr));
    EXPECT_EQ(std::string(buffer, count), "seco");
    CloseHandle(second);
}

// Descriptors are small integers, so a handle that was merely a descriptor in disguise would let
// CloseHandle shut the standard streams or a pipe. The pipe gives two descriptors known to be open
// whose survival can be tested.
TEST_F(Files, NoHandleValueReachesADescriptorOfTheProcess) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const int descriptors[] = {0, 1, 2, pipeEnds[0], pipeEnds[1]};
    for (int descriptor : descriptors) {
        SCOPED_TRACE(descriptor);
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(descriptor))));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    // Sending two bytes through needs both ends, so this write and the read after it show that
    // neither was closed.
    EXPECT_EQ(::write(pipeEnds[1], "ok", 2), 2) << "the pipe must still be open";
    char received[2];
    EXPECT_EQ(::read(pipeEnds[0], received, 2), 2);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST_F(Files, ShareModesAreEnforcedBetweenOpens) {
    // Both sides must agree: the first open has to share what the second wants to do, and the
    // second has to share what the first already does. Read and write with both shared, then a
    // read sharing only reads, fails because the second does not allow the first one's writing.
    // Access 0 neither reads nor writes, so the last two rows pass even with share mode 0.
    const struct {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        DWORD expectedError;
    } cases[] = {
        {GENERIC_READ, 0, GENERIC_READ, 0, ERROR_SHARING_VIOLATION},
        {GENERIC_READ, 0, GENERIC_READ, shareBoth, ERROR_SHARING_VIOLATION},
        {GENERIC_READ, shareBoth, GENERIC_READ, 0, ERROR_SHARING_VIOLATION},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, ERROR_SUCCESS},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, ERROR_SHARING_VIOLATION},
        {GENERIC_READ, shareBoth, GENERIC_WRITE, FILE_SHARE_READ, ERROR_SUCCESS},
        {GENERIC_WRITE, FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_WRITE, ERROR_SUCCESS},
        {GENERIC_WRITE, FILE_SHARE_WRITE, GENERIC_READ, shareBoth, ERROR_SHARING_VIOLATION},
        {readWrite, shareBoth, readWrite, shareBoth, ERROR_SUCCESS},
        {readWrite, shareBoth, GENERIC_READ, FILE_SHARE_READ, ERROR_SHARING_VIOLATION},
        {0, 0, GENERIC_READ, 0, ERROR_SUCCESS},
        {GENERIC_READ, 0, 0, 0, ERROR_SUCCESS},
    };
    const std::string path = folder / "shared.txt";
    writeWholeFile(path, "content");
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << row.firstAccess << "/" << row.firstShare << " then "
                                        << row.secondAccess << "/" << row.secondShare);
        HANDLE first = open(path, row.firstAccess, row.firstShare);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        SetLastError(0);
        HANDLE second = open(path, row.secondAccess, row.secondShare);
        if (row.expectedError == ERROR_SUCCESS) {
            EXPECT_NE(second, INVALID_HANDLE_VALUE);
            CloseHandle(second);
        } else {
            EXPECT_EQ(second, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), row.expectedError);
        }
        CloseHandle(first);
        // The same request that may have been refused above now succeeds, so only the first handle
        // stood in its way.
        HANDLE afterClose = open(path, row.secondAccess, row.secondShare);
        EXPECT_NE(afterClose, INVALID_HANDLE_VALUE) << "sharing ends with the close";
        CloseHandle(afterClose);
    }
}

TEST_F(Files, RefusedOpenDoesNotTruncate) {
    const std::string path = folder / "kept.txt";
    writeWholeFile(path, "keep me");
    // Shares reading only, so the writers below are refused although they share both themselves.
    HANDLE reader = open(path, GENERIC_READ, FILE_SHARE_READ);
    const DWORD dispositions[] = {CREATE_ALWAYS, TRUNCATE_EXISTING};
    for (DWORD disposition : dispositions) {
        SCOPED_TRACE(disposition);
        SetLastError(0);
        EXPECT_EQ(open(path, GENERIC_WRITE, shareBoth, disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        // Both dispositions would empty the file. The sharing check therefore has to come before
        // any truncation, or a refused open would already have destroyed the content.
        EXPECT_EQ(readWholeFile(path), "keep me");
    }
    CloseHandle(reader);
}

TEST_F(Files, DispositionsActOnExistingAndMissingFiles) {
    const struct {
        DWORD disposition;
        bool exists;
        DWORD expectedError;  // ERROR_SUCCESS: the open succeeds
        const char* contentAfter;  // null: no file afterwards
        // Read only in rows that succeed. CREATE_ALWAYS and OPEN_ALWAYS report
        // ERROR_ALREADY_EXISTS on an existing file although the open worked, so the last error
        // alone does not mean failure.
        DWORD lastErrorAfterSuccess;
    } cases[] = {
        {CREATE_NEW, true, ERROR_FILE_EXISTS, "old", 0},
        {CREATE_NEW, false, ERROR_SUCCESS, "", NO_ERROR},
        {CREATE_ALWAYS, true, ERROR_SUCCESS, "", ERROR_ALREADY_EXISTS},
        {CREATE_ALWAYS, false, ERROR_SUCCESS, "", NO_ERROR},
        {OPEN_EXISTING, true, ERROR_SUCCESS, "old", NO_ERROR},
        {OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr, 0},
        {OPEN_ALWAYS, true, ERROR_SUCCESS, "old", ERROR_ALREADY_EXISTS},
        {OPEN_ALWAYS, false, ERROR_SUCCESS, "", NO_ERROR},
        {TRUNCATE_EXISTING, true, ERROR_SUCCESS, "", NO_ERROR},
        {TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr, 0},
    };
    int serial = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << "disposition " << row.disposition
                                        << (row.exists ? " existing" : " missing"));
        // A new name for each row, so a file created by one row cannot turn a later "missing" row
        // into an existing one.
        const std::string path = folder / ("file" + std::to_string(serial++));
        if (row.exists) writeWholeFile(path, "old");
        // Rows that expect NO_ERROR would fail if a successful open just left the last error
        // alone: 1234 would still be there.
        SetLastError(1234);
        HANDLE file = open(path, readWrite, 0, row.disposition);
        if (row.expectedError == ERROR_SUCCESS) {
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            // Comes before the close, which may set the last error itself.
            EXPECT_EQ(GetLastError(), row.lastErrorAfterSuccess);
            CloseHandle(file);
        } else {
            EXPECT_EQ(file, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), row.expectedError);
        }
        // Checked after failures too: CREATE_NEW on an existing file must leave "old", and opening
        // or truncating a missing file must not create it.
        if (row.contentAfter) {
            EXPECT_EQ(readWholeFile(path), row.contentAfter);
        } else {
            EXPECT_FALSE(pathExists(path));
        }
    }
}

TEST_F(Files, MissingFileAndMissingFolderHaveTheirOwnErrors) {
    // Serves the last row, where a plain file stands in the place of a folder; that counts as a
    // missing path, not a missing file.
    writeWholeFile(folder / "plain.txt", "x");
    const struct {
        const char* relative;
        DWORD expectedError;
    } cases[] = {
        {"missing.txt", ERROR_FILE_NOT_FOUND},
        {"no-folder/missing.txt", ERROR_PATH_NOT_FOUND},
        {"no-folder/deeper/missing.txt", ERROR_PATH_NOT_FOUND},
        {"plain.txt/inside.txt", ERROR_PATH_NOT_FOUND},
    };
    // If only the last part is missing the error is ERROR_FILE_NOT_FOUND; if a folder before it is
    // missing, ERROR_PATH_NOT_FOUND. Opening, deleting and asking for attributes must agree on
    // this.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.relative);
        const std::string path = folder / row.relative;
        SetLastError(0);
        EXPECT_EQ(open(path, GENERIC_READ), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), row.expectedError);
        SetLastError(0);
        EXPECT_FALSE(DeleteFileA(path.c_str()));
        EXPECT_EQ(GetLastError(), row.expectedError);
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), row.expectedError);
    }
}

TEST_F(Files, FolderOpenedAsFileIsAccessDenied) {
    // Includes CREATE_ALWAYS, which might otherwise report that the name exists or try to empty
    // it.
    const DWORD dispositions[] = {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS};
    for (DWORD disposition : dispositions) {
        SCOPED_TRACE(disposition);
        SetLastError(0);
        EXPECT_EQ(open(folder.path(), GENERIC_READ, 0, disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    SetLastError(0);
    EXPECT_FALSE(DeleteFileA(folder.path().c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(GetFileAttributesA(folder.path().c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(Files, FileWithoutWriteBitsIsReadOnlyEvenForRoot) {
    // Root passes the system's own permission check, so a test run as root proves more: the
    // refusals must come from the mode bits and not from a failing system open. The property
    // records which case was run.
    RecordProperty("effective_uid", static_cast<int>(::geteuid()));
    const std::string path = folder / "locked.txt";
    writeWholeFile(path, "locked");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));

    // The row with GENERIC_READ and CREATE_ALWAYS asks for no write access but would empty the
    // file, so the disposition has to be checked as well as the access.
    const struct {
        DWORD access;
        DWORD disposition;
    } refused[] = {
        {GENERIC_WRITE, OPEN_EXISTING},
        {readWrite, OPEN_EXISTING},
        {GENERIC_READ, CREATE_ALWAYS},
        {GENERIC_WRITE, TRUNCATE_EXISTING},
        {GENERIC_WRITE, OPEN_ALWAYS},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(testing::Message() << std::hex << row.access << " disposition " << row.disposition);
        SetLastError(0);
        EXPECT_EQ(open(path, row.access, 0, row.disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    SetLastError(0);
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(readWholeFile(path), "locked");

    HANDLE reader = open(path, GENERIC_READ);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "reading is still allowed";
    CloseHandle(reader);

    // FILE_ATTRIBUTE_NORMAL takes the read-only state away again, after which the delete refused
    // above succeeds.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA(path.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(pathExists(path));
}

TEST_F(Files, ReadOnlyAttributeAtCreationAndBySetFileAttributes) {
    const std::string created = folder / "created-read-only.txt";
    // The attribute binds later opens, not the handle that creates the file, so a program can fill
    // a file that is read-only from the start.
    HANDLE file = CreateFileA(created.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr)) << "the creating handle may write";
    CloseHandle(file);
    EXPECT_EQ(GetFileAttributesA(created.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));

    const std::string later = folder / "made-read-only.txt";
    writeWholeFile(later, "x");
    ASSERT_TRUE(SetFileAttributesA(later.c_str(), FILE_ATTRIBUTE_READONLY));
    SetLastError(0);
    EXPECT_EQ(open(later, GENERIC_WRITE), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(Files, DeletingAFileOpenInTheProcessIsASharingViolation) {
    const std::string path = folder / "busy.txt";
    writeWholeFile(path, "busy");
    // Sharing both reading and writing still gives no leave to delete; the file can go only after
    // the close.
    HANDLE file = open(path, GENERIC_READ, shareBoth);
    SetLastError(0);
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(pathExists(path));
    CloseHandle(file);
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(pathExists(path));
}

// A path of exactly length bytes under the scratch folder whose folders do
// not exist, in parts short enough for any file system.
std::string pathOfLength(const std::string& base, std::size_t length) {
    std::string path = base;
    // Each round adds a slash and at least one letter and never passes the length. The + 1 stops
    // the loop when a single character is missing, as a slash there would end the path. For a base
    // of 56 and a length of 259 the path grows to 157 and then 258, and the resize below adds the
    // last letter.
    while (path.size() + 1 < length) {
        path += '/';
        path.append(std::min<std::size_t>(100, length - path.size()), 'd');
    }
    path.resize(length, 'f');
    return path;
}

TEST_F(Files, PathsLongerThanMaxPathAreRefused) {
    // MAX_PATH is 260 and counts the terminating null, so 259 characters just fit and that row
    // fails only for its missing folders. From 260 on the length is refused first, with an error
    // of its own.
    const struct {
        std::size_t length;
        DWORD expectedError;
    } cases[] = {
        {MAX_PATH - 1, ERROR_PATH_NOT_FOUND},
        {MAX_PATH, ERROR_FILENAME_EXCED_RANGE},
        {MAX_PATH + 40, ERROR_FILENAME_EXCED_RANGE},
    };
    // A longer base would leave no room for a slash and a name within 259 characters, and
    // pathOfLength would then just stretch or cut the base.
    ASSERT_LT(folder.path().size() + 2, static_cast<std::size_t>(MAX_PATH) - 1) << "scratch folder path too long";
    for (const auto& row : cases) {
        const std::string path = pathOfLength(folder.path(), row.length);
        ASSERT_EQ(path.size(), row.length);
        SCOPED_TRACE(row.length);
        SetLastError(0);
        EXPECT_EQ(open(path, GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), row.expectedError);
        SetLastError(0);
        EXPECT_FALSE(DeleteFileA(path.c_str()));
        EXPECT_EQ(GetLastError(), row.expectedError);
    }
    // A null path must be answered with an error like an empty one, not read.
    const char* const empty[] = {nullptr, ""};
    for (const char* path : empty) {
        SetLastError(0);
        EXPECT_EQ(CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    }
}

TEST_F(Files, AccessModeLimitsTransfersAndArgumentsAreChecked) {
    const std::string path = folder / "modes.txt";
    writeWholeFile(path, "modes");
    char buffer[8];
    DWORD count = 0;
    // Reader and writer share both modes so that they can be open together; each then fails only
    // because its own access lacks the transfer asked for.
    HANDLE reader = open(path, GENERIC_READ, shareBoth);
    SetLastError(0);
    EXPECT_FALSE(WriteFile(reader, "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HANDLE writer = open(path, GENERIC_WRITE, shareBoth);
    SetLastError(0);
    EXPECT_FALSE(ReadFile(writer, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    char overlapped[20] = {};
    SetLastError(0);
    // The reader may read, so the refusal here is due to the non-null last argument alone.
    EXPECT_FALSE(ReadFile(reader, buffer, sizeof buffer, &count, overlapped));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    CloseHandle(reader);
    CloseHandle(writer);
    EXPECT_EQ(readWholeFile(path), "modes");

    // Dispositions run from 1 to 5, so 0 and 6 lie just outside. TRUNCATE_EXISTING needs write
    // access, which its row does not ask for. The last row has an access bit that is neither
    // GENERIC_READ nor GENERIC_WRITE; access 0, by contrast, is accepted in the sharing test.
    const struct {
        DWORD access;
        DWORD disposition;
    } invalid[] = {
        {GENERIC_READ, 0}, {GENERIC_READ, 6}, {GENERIC_READ, TRUNCATE_EXISTING}, {0x10000000, OPEN_EXISTING},
    };
    for (const auto& row : invalid) {
        SCOPED_TRACE(testing::Message() << std::hex << row.access << " disposition " << row.disposition);
        SetLastError(0);
        EXPECT_EQ(open(path, row.access, 0, row.disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

TEST_F(Files, SetFilePointerWithoutHighPart) {
    const std::string path = folder / "ten.txt";
    writeWholeFile(path, "0123456789");
    // The file has 10 bytes. Moving past its end is allowed (20), moving before its start is not:
    // 4 - 5 and 10 - 11 both give -1. Two moves of 0x7FFFFFFF reach 0xFFFFFFFE, and the last row's
    // distance is -0x7FFFFFFF, which leads back to exactly 0.
    const struct {
        DWORD startAt;
        LONG distance;
        DWORD method;
        DWORD expectedPosition;  // INVALID_SET_FILE_POINTER: fails, position kept
        DWORD expectedError;
    } cases[] = {
        {0, 5, FILE_BEGIN, 5, 0},
        {7, 0, FILE_BEGIN, 0, 0},
        {0, 20, FILE_BEGIN, 20, 0},
        {4, 3, FILE_CURRENT, 7, 0},
        {4, -4, FILE_CURRENT, 0, 0},
        {4, -5, FILE_CURRENT, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK},
        {0, -1, FILE_BEGIN, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK},
        {0, 0, FILE_END, 10, 0},
        {0, -10, FILE_END, 0, 0},
        {3, -11, FILE_END, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK},
        {3, 0, 3, INVALID_SET_FILE_POINTER, ERROR_INVALID_PARAMETER},
        {0, 0x7FFFFFFF, FILE_BEGIN, 0x7FFFFFFF, 0},
        {0x7FFFFFFF, 0x7FFFFFFF, FILE_CURRENT, 0xFFFFFFFE, 0},
        // The distance is signed: 0x80000000 moves back 2 GiB.
        {0x7FFFFFFF, static_cast<LONG>(0x80000000), FILE_CURRENT, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK},
        {0x7FFFFFFF, static_cast<LONG>(0x80000001), FILE_CURRENT, 0, 0},
    };
    HANDLE file = open(path, GENERIC_READ);
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << "from " << row.startAt << " move " << row.distance << " method "
                                        << row.method);
        // Each row starts from an absolute position, so it does not depend on where the last one
        // ended. No start is above 0x7FFFFFFF, so the cast to the signed type never turns
        // negative.
        ASSERT_EQ(SetFilePointer(file, static_cast<LONG>(row.startAt), nullptr, FILE_BEGIN), row.startAt);
        SetLastError(0);
        EXPECT_EQ(SetFilePointer(file, row.distance, nullptr, row.method), row.expectedPosition);
        if (row.expectedPosition == INVALID_SET_FILE_POINTER) {
            // Has to be read before position, which makes a further SetFilePointer call.
            EXPECT_EQ(GetLastError(), row.expectedError);
            EXPECT_EQ(position(file), row.startAt) << "a failed move leaves the position";
        }
    }
    // The distance is a signed 32-bit value, so one move gets no further than 0x7FFFFFFF and it
    // takes two to reach 0xFFFFFFFE, the highest position that can be returned without a high
    // part.
    ASSERT_EQ(SetFilePointer(file, 0x7FFFFFFF, nullptr, FILE_BEGIN), 0x7FFFFFFFu);
    ASSERT_EQ(SetFilePointer(file, 0x7FFFFFFF, nullptr, FILE_CURRENT), 0xFFFFFFFEu);
    SetLastError(0);
    EXPECT_EQ(SetFilePointer(file, 1, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER)
        << "0xFFFFFFFF cannot be told from the failure value";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(position(file), 0xFFFFFFFEu);
    CloseHandle(file);
}

TEST_F(Files, PositionsBeyond32BitsNeedTheHighPart) {
    const std::string path = folder / "sparse.bin";
    // The LL matters: 5 << 30 is 5368709120, too large for a 32-bit int.
    const long long fiveGiB = 5LL << 30;
    {
        // Made with POSIX calls, as ftruncate sets the size without writing 5 GiB of data.
        const int descriptor = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(::ftruncate(descriptor, fiveGiB), 0) << "a sparse file of 5 GiB";
        ::close(descriptor);
    }
    HANDLE file = open(path, GENERIC_READ);
    SetLastError(0);
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The refused move to the end must not have happened in secret.
    EXPECT_EQ(position(file), 0u);

    LONG high = 0;
    // 5 GiB is one times 4 GiB plus 0x40000000: the high part comes back through the pointer and
    // the low part as the result.
    EXPECT_EQ(SetFilePointer(file, 0, &high, FILE_END), 0x40000000u);
    EXPECT_EQ(high, 1);
    SetLastError(0);
    EXPECT_EQ(position(file), INVALID_SET_FILE_POINTER) << "the position itself is beyond 32 bits";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // High and low part form one signed 64-bit distance, here -4 GiB. From 5 GiB that leaves 1
    // GiB, so the low part is 0x40000000 and the high part 0.
    high = -1;
    EXPECT_EQ(SetFilePointer(file, 0, &high, FILE_CURRENT), 0x40000000u) << "a negative high part moves back 4 GiB";
    EXPECT_EQ(high, 0);

    high = 0;
    // With a high part given, the low part is unsigned, so this moves to 4294967295 and not to -1.
    // The result then looks like the failure value, and only the last error tells them apart: the
    // 1234 must have become NO_ERROR.
    SetLastError(1234);
    EXPECT_EQ(SetFilePointer(file, static_cast<LONG>(0xFFFFFFFF), &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR)) << "a valid position 0xFFFFFFFF clears the error";
    EXPECT_EQ(high, 0);

    // A distance of -8 GiB from a position just below 4 GiB would end before the start of the
    // file. The result is the same value as in the success above, but now with an error set.
    high = -2;
    SetLastError(0);
    EXPECT_EQ(SetFilePointer(file, 0, &high, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    CloseHandle(file);
}

}  // namespace
