// Portability layer: finding the host's library, KOLVEX.DLL, for a report. Calls only Win32.
#pragma once
#include "platform.h"

// The host library that the process has loaded; otherwise the one in the host program's own
// folder, then the one in the system folder, loaded by its full path. Never one found through
// the current folder or the search path: the current folder is often a folder of files that
// came from elsewhere. Null when there is none.
HMODULE findHostLibrary();
// The entry point of that name that the library exports, or null.
FARPROC libraryEntry(HMODULE library, const char* name);
