// Modules over the dynamic linker: a module handle is the dlopen handle of
// the shared object, or of the program.
//
// A bare name is looked for as Windows looks for a DLL that is already
// loaded or lies beside the program: first among the objects loaded (by
// their file name, letter case aside), then in the folder of the running
// program, then in the folders of the dynamic linker's own search
// (LD_LIBRARY_PATH, then the system's). A bare name is never handed to
// dlopen itself: an empty or "." entry in LD_LIBRARY_PATH would make it
// search the current folder, and the current folder is never searched.
// Handles given out for modules already loaded (GetModuleHandleA,
// standinModuleOf) hold no reference, as on Windows.
#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <link.h>
#include <strings.h>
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

std::string folderOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

HMODULE asModule(void* handle) { return static_cast<HMODULE>(handle); }

// The handle of an object already loaded, without adding a reference.
HMODULE loadedModule(const char* name) {
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return asModule(handle);
}

// The path under which a loaded object of that file name was loaded, as
// Windows matches a bare name against the modules loaded; empty if none.
std::string loadedPathOf(const char* name) {
    struct Search {
        const char* name;
        std::string path;
    } search{name, {}};
    ::dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* data) {
            Search& search = *static_cast<Search*>(data);
            const char* path = info->dlpi_name;
            if (!path || !*path) return 0;
            const char* slash = std::strrchr(path, '/');
            if (::strcasecmp(slash ? slash + 1 : path, search.name) != 0) return 0;
            search.path = path;
            return 1;
        },
        &search);
    return search.path;
}

// The folders of the dynamic linker's search for a dlopen made by the
// stand-in, which has no search path of its own; relative ones, which
// would mean the current folder, are left out.
std::vector<std::string> libraryFolders() {
    std::vector<std::string> folders;
    Dl_info info;
    if (!::dladdr(reinterpret_cast<const void*>(&libraryFolders), &info) || !info.dli_fname) return folders;
    void* self = loadedModule(info.dli_fname);
    if (!self) return folders;
    Dl_serinfo size;
    if (::dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0) return folders;
    std::vector<std::uint64_t> room((size.dls_size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    Dl_serinfo* serinfo = reinterpret_cast<Dl_serinfo*>(room.data());
    *serinfo = size;
    if (::dlinfo(self, RTLD_DI_SERINFOSIZE, serinfo) != 0 || ::dlinfo(self, RTLD_DI_SERINFO, serinfo) != 0) {
        return folders;
    }
    for (unsigned i = 0; i < serinfo->dls_cnt; ++i) {
        const char* folder = serinfo->dls_serpath[i].dls_name;
        if (folder[0] == '/') folders.push_back(folder);
    }
    return folders;
}

// The paths to try for a bare name, in order, once no loaded object has it.
std::vector<std::string> searchCandidates(const char* name) {
    std::vector<std::string> candidates;
    const std::string program = folderOf(programPath());
    if (!program.empty()) candidates.push_back(program + '/' + name);
    for (const std::string& folder : libraryFolders()) candidates.push_back(folder + '/' + name);
    return candidates;
}

}  // namespace

HMODULE standin::programHandle() {
    static void* const handle = ::dlopen(nullptr, RTLD_NOW);
    return asModule(handle);
}

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
    if (fileName && *fileName) {
        if (std::strchr(fileName, '/')) {
            if (void* handle = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL)) return asModule(handle);
        } else {
            const std::string loaded = loadedPathOf(fileName);
            if (!loaded.empty()) {
                if (void* handle = ::dlopen(loaded.c_str(), RTLD_NOW | RTLD_LOCAL)) return asModule(handle);
            }
            for (const std::string& candidate : searchCandidates(fileName)) {
                if (void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return asModule(handle);
            }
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
        const std::string path = std::strchr(moduleName, '/') ? std::string(moduleName) : loadedPathOf(moduleName);
        if (!path.empty()) {
            if (HMODULE module = loadedModule(path.c_str())) return module;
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

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
    // The system's folder of libraries: the one that holds the C library.
    Dl_info info;
    if (!::dladdr(reinterpret_cast<const void*>(&::gnu_get_libc_version), &info) || !info.dli_fname) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    const std::string folder = folderOf(info.dli_fname);
    if (folder.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    // Too small a buffer gets the size needed, terminator included, and nothing written.
    if (folder.size() >= size) return static_cast<UINT>(folder.size() + 1);
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return static_cast<UINT>(folder.size());
}
