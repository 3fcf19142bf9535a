// Modules: finding a bare name among the loaded objects, beside the program
// and never in the current folder, procedures by name, module handles by
// address and by name, module file names and the system folder.
#include <gtest/gtest.h>
#include <standin_control.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Loads a small probe module built beside the test program and checks how modules are found,
// named, counted and released. Loader holds one reference to the probe for the length of a test,
// so a test has to balance its own loads and frees around it. LoaderSearch instead plants a
// renamed copy in a temporary folder and makes that the current folder, to show that a bare name
// does not reach it. Expected paths are worked out from the program's own path, independently of
// the calls under test.
const char probeName[] = "STANDINPROBE.DLL";

// Reads the link to the running program. readlink writes no terminator, so the string is built
// from the returned length; a failure gives an empty string.
std::string programPath() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? std::string(path, length) : std::string();
}

// Keeps the path up to and including its last slash, so "/a/b/test" gives "/a/b/" plus the name.
std::string besideProgram(const std::string& name) {
    const std::string program = programPath();
    return program.substr(0, program.rfind('/') + 1) + name;
}

// Cast through void (*)(void), the type that stands for any function.
template <typename Function>
Function procedure(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)(void)>(GetProcAddress(module, name)));
}

// Builds the string from the returned length, so a wrong length shows up in the comparison as well
// as wrong text. A null module names the program itself.
std::string moduleFileName(HMODULE module) {
    char name[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, name, sizeof name);
    return std::string(name, length);
}

class Loader : public ::testing::Test {
protected:
    void SetUp() override {
        probe = LoadLibraryA(probeName);
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use probe
        // without checking it.
        ASSERT_NE(probe, nullptr) << "the probe module is built beside the test program";
    }
    // Expects the reference taken in SetUp to be there still; a test that gives it up has to load
    // the probe again.
    void TearDown() override { EXPECT_TRUE(FreeLibrary(probe)); }

    HMODULE probe = nullptr;
};

TEST_F(Loader, ABareNameIsFoundBesideTheProgram) {
    EXPECT_EQ(moduleFileName(probe), besideProgram(probeName));
    // Loading by full path gives the same handle but still counts a reference, hence the
    // FreeLibrary below.
    HMODULE byPath = LoadLibraryA(besideProgram(probeName).c_str());
    EXPECT_EQ(byPath, probe) << "one module, however it is named";
    FreeLibrary(byPath);
}

TEST_F(Loader, ABareNameFallsBackToTheSystemSearch) {
    HMODULE system = LoadLibraryA("libm.so.6");
    ASSERT_NE(system, nullptr);
    EXPECT_NE(GetProcAddress(system, "cos"), nullptr);
    FreeLibrary(system);
}

TEST_F(Loader, MissingModulesFailWithModNotFound) {
    // The second name ends in the file name of the loaded probe, yet GetModuleHandleA must not
    // find it: a name with a folder is not matched by its last part alone.
    const char* const names[] = {"NOSUCHMODULE.DLL", "/nonexistent/STANDINPROBE.DLL", ""};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
        SetLastError(0);
        EXPECT_EQ(GetModuleHandleA(name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    }
}

TEST_F(Loader, ProceduresAreFoundByNameAndKeepTheirConvention) {
    using Subtract = int(WINAPI*)(int, int);
    // The pointer type carries WINAPI, so the call is made with the convention the probe was built
    // with. Subtraction also reveals swapped arguments: 10 and 3 would give -7.
    auto subtract = procedure<Subtract>(probe, "probeSubtract");
    ASSERT_NE(subtract, nullptr);
    EXPECT_EQ(subtract(10, 3), 7);
    EXPECT_EQ(subtract(-4, 6), -10);

    // registerAtLoad exists in the probe but has internal linkage, so it is not exported. The last
    // entry is the number 1 passed as a pointer, the Win32 form for an ordinal; it must not be
    // read as text, which is why this loop does not trace the name.
    const char* const missing[] = {"noSuchProcedure", "registerAtLoad", reinterpret_cast<const char*>(1)};
    for (const char* name : missing) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(probe, name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    }
}

TEST_F(Loader, AModuleLearnsItsOwnHandleAtLoad) {
    using OwnHandle = HMODULE(WINAPI*)(void);
    auto ownHandle = procedure<OwnHandle>(probe, "probeOwnHandle");
    ASSERT_NE(ownHandle, nullptr);
    // The probe stored this handle in its constructor, which runs while LoadLibraryA is still
    // loading it, so the address lookup has to work before the load returns.
    EXPECT_EQ(ownHandle(), probe);
    EXPECT_EQ(standinModuleOf(reinterpret_cast<const void*>(GetProcAddress(probe, "probeSubtract"))), probe);
}

TEST_F(Loader, ModuleOfAnAddressNamesTheObjectThatHoldsIt) {
    static int inProgram = 0;
    // A stack address lies in no loaded object, unlike the static above, which is part of the
    // program's own data.
    int onStack = 0;
    EXPECT_EQ(standinModuleOf(&inProgram), GetModuleHandleA(nullptr));
    HMODULE standin = GetModuleHandleA("libwin32standin.so");
    ASSERT_NE(standin, nullptr);
    EXPECT_EQ(standinModuleOf(reinterpret_cast<const void*>(&GlobalAlloc)), standin);
    EXPECT_NE(standin, GetModuleHandleA(nullptr));
    EXPECT_EQ(standinModuleOf(&onStack), nullptr);
}

TEST_F(Loader, GetModuleHandleCountsNoReference) {
    EXPECT_EQ(GetModuleHandleA(probeName), probe);
    HMODULE second = LoadLibraryA(probeName);
    EXPECT_TRUE(FreeLibrary(second));
    // Gives up the reference from SetUp, the last one. Had GetModuleHandleA counted a reference
    // above, the module would still be loaded after this.
    EXPECT_TRUE(FreeLibrary(probe));
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleA(probeName), nullptr) << "unloaded once every LoadLibraryA is matched";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // Loads the probe again so that TearDown has a reference to release.
    probe = LoadLibraryA(probeName);
}

TEST_F(Loader, ModuleFileNamesAreFullPathsAndCutToTheBuffer) {
    EXPECT_EQ(moduleFileName(nullptr), programPath());
    EXPECT_EQ(moduleFileName(GetModuleHandleA(nullptr)), programPath());

    char name[8];
    std::memset(name, 'x', sizeof name);
    SetLastError(0);
    // A size of 5 leaves room for 4 characters and the terminator. When the name is cut the result
    // is the buffer size, 5, not the 4 characters stored, and the byte after the buffer stays 'x'.
    EXPECT_EQ(GetModuleFileNameA(probe, name, 5), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(name), besideProgram(probeName).substr(0, 4));
    EXPECT_EQ(name[5], 'x');
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(probe, name, 0), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(Loader, LoadStringReadsTheTableTheModuleRegisteredAtLoad) {
    char text[64];
    EXPECT_EQ(LoadStringA(probe, 1, text, sizeof text), 5);
    EXPECT_STREQ(text, "Sonda");
    EXPECT_EQ(LoadStringA(probe, 2, text, sizeof text), 0);
    EXPECT_EQ(LoadStringA(GetModuleHandleA("libwin32standin.so"), 1, text, sizeof text), 0)
        << "a module without a table has no strings";
}

// A bare name is never looked for in the current folder, whatever the
// library path says; the CTest entry that runs these cases again with
// LD_LIBRARY_PATH=":.:" proves it for the entries meaning that folder.
class LoaderSearch : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array.
        char templ[] = "/tmp/standin-loader-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        folder = templ;
        std::ifstream from(besideProgram(probeName), std::ios::binary);
        // The planted file is a full copy of a module that loads, so a failed load means it was
        // not searched for, not that it is broken.
        std::ofstream to(folder + "/" + plantedName, std::ios::binary);
        to << from.rdbuf();
        ASSERT_TRUE(to.good());
        to.close();
        // The old folder has to be saved before the change, because TearDown returns to it.
        ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(::chdir(folder.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(::chdir(previous), 0);
        // rmdir removes only an empty folder, so the file goes first.
        std::remove((folder + "/" + plantedName).c_str());
        ::rmdir(folder.c_str());
    }

    static constexpr const char* plantedName = "PLANTEDPROBE.DLL";
    std::string folder;
    char previous[PATH_MAX] = {};
};

TEST_F(LoaderSearch, ABareNameIsNeverFoundInTheCurrentFolder) {
    SetLastError(0);
    HMODULE planted = LoadLibraryA(plantedName);
    EXPECT_EQ(planted, nullptr) << "loaded from the current folder: " << moduleFileName(planted);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(GetModuleHandleA(plantedName), nullptr);
    // The search beside the program and along the system's folders still works.
    HMODULE probe = LoadLibraryA(probeName);
    EXPECT_NE(probe, nullptr);
    FreeLibrary(probe);
    HMODULE system = LoadLibraryA("libm.so.6");
    EXPECT_NE(system, nullptr);
    FreeLibrary(system);
}

TEST_F(LoaderSearch, ALoadedModuleIsFoundByItsFileNameWhereverItCameFrom) {
    HMODULE byPath = LoadLibraryA((folder + "/" + plantedName).c_str());
    ASSERT_NE(byPath, nullptr);
    // Matched by file name, letter case aside, as Windows matches loaded modules.
    EXPECT_EQ(GetModuleHandleA(plantedName), byPath);
    EXPECT_EQ(GetModuleHandleA("plantedprobe.dll"), byPath);
    EXPECT_EQ(GetModuleHandleA("PROBE.DLL"), nullptr) << "the whole file name, not its end";
    // The current folder holds this file, but the test above shows a bare name is not searched for
    // there, so success comes from the module already loaded. The call adds a second reference,
    // and two frees are needed.
    HMODULE again = LoadLibraryA(plantedName);
    EXPECT_EQ(again, byPath) << "the loaded module wins over any search";
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_TRUE(FreeLibrary(byPath));
    EXPECT_EQ(GetModuleHandleA(plantedName), nullptr) << "LoadLibraryA of a loaded module counts a reference";
}

TEST(SystemDirectory, NamesTheFolderOfTheSystemsLibraries) {
    char folder[MAX_PATH];
    const UINT length = GetSystemDirectoryA(folder, sizeof folder);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, sizeof folder);
    const std::string name(folder);
    EXPECT_EQ(name.size(), length);
    EXPECT_EQ(name[0], '/');
    EXPECT_NE(name.back(), '/');
    struct stat info;
    EXPECT_EQ(::stat((name + "/libc.so.6").c_str(), &info), 0) << name;

    // Too small a buffer: the size needed, terminator included, and nothing written.
    char small[4];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(GetSystemDirectoryA(small, sizeof small), length + 1);
    EXPECT_EQ(small[0], 'x');
    // One byte short, then an exact fit. For a name of 20 characters, a buffer of 20 returns 21,
    // the size needed, and a buffer of 21 returns 20, the length without the terminator.
    EXPECT_EQ(GetSystemDirectoryA(folder, length), length + 1);
    EXPECT_EQ(GetSystemDirectoryA(folder, length + 1), length);
}

}  // namespace
