// Portability layer: the one include through which the module reaches the Win32 calls.
// On Windows these are the real ones; on Linux, the stand-in of src/platform.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

static_assert(sizeof(void*) == 4, "host records carry 32-bit addresses");
