// Modules over the dynamic linker: a module handle is the dlopen handle of
// the shared object, or of the program.
//
// A bare name is looked for as Windows looks for a DLL: first in the folder
// of the running program, then along the system's own library search, so a
// host on Linux finds a library shipped beside it without LD_LIBRARY_PATH.
// Handles given out for modules already loaded (GetModuleHandleA,
// standinModuleOf) hold no reference, as on Windows.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "standin_internal.h"

namespace {

std::string programPath() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    return length > 0 && length < static_cast<ssize_t>(sizeof path) ? std::string(path, length)
                                                                  : std::string();
}

// The names to try for name, in order.
std::vector<std::string> searchCandidates(const char* name) {
    if (std::strchr(name, '/')) return {name};
    std::vector<std::string> candidates;
    const std::string program = programPath();
    const std::string::size_type slash = program.rfind('/');
    if (slash != std::string::npos) candidates.push_back(program.substr(0, slash + 1) + name);
    candidates.push_back(name);
    return candidates;
}

HMODULE asModule(void* handle) { return static_cast<HMODULE>(handle); }

// The handle of an object already loaded, without adding a reference.
HMODULE loadedModule(const char* name) {
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return asModule(handle);
}

}  // namespace

HMODULE standin::programHandle() {
    static void* const handle = ::dlopen(nullptr, RTLD_NOW);
    return asModule(handle);
}

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
    if (fileName && *fileName) {
        for (const std::string& candidate : searchCandidates(fileName)) {
            if (void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return asModule(handle);
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
    // A value below 0x10000 is an ordinal, which ELF objects do not have.
    const bool byName = reinterpret_cast<std::uintptr_t>(procName) >= 0x10000;
    void* symbol = byName ? ::dlsym(module ? module : standin::programHandle(), procName) : nullptr;
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (::dlclose(module) != 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
    if (!moduleName) return standin::programHandle();
    if (*moduleName) {
        for (const std::string& candidate : searchCandidates(moduleName)) {
            if (HMODULE module = loadedModule(candidate.c_str())) return module;
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    struct link_map* map = nullptr;
    if (::dlinfo(module ? module : standin::programHandle(), RTLD_DI_LINKMAP, &map) != 0 || !map) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    // The program's own entry carries no name; Windows gives full paths.
    std::string path;
    if (map->l_name[0] == '\0') {
        path = programPath();
    } else if (char* resolved = ::realpath(map->l_name, nullptr)) {
        path = resolved;
        std::free(resolved);
    } else {
        path = map->l_name;
    }
    if (size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() < size) {
        std::memcpy(fileName, path.c_str(), path.size() + 1);
        return static_cast<DWORD>(path.size());
    }
    // Cut and terminated, returning the size, as Windows does since XP.
    std::memcpy(fileName, path.data(), size - 1);
    fileName[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

HMODULE standinModuleOf(const void* address) {
    Dl_info info;
    struct link_map* map = nullptr;
    if (!::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) {
        return nullptr;
    }
    if (map->l_name[0] == '\0') return standin::programHandle();
    return loadedModule(map->l_name);
}
