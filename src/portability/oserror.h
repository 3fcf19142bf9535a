// Portability layer: the thread's last Win32 error, which a report to the host carries, and a
// failure that the module sets itself where no Win32 call failed. Calls only Win32.
#pragma once
#include "platform.h"

inline uint32_t lastOsError() { return GetLastError(); }
inline void setLastOsError(uint32_t error) { SetLastError(error); }
