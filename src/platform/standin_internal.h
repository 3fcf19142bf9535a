// What the stand-in's own sources share: the fault gate and the observer
// hook (faults.cpp), the program's module handle (loader.cpp), and the
// code page table (code_page.cpp). Nothing here is exported.
#pragma once

#include <standin_control.h>
#include <windows.h>

namespace standin {

// Counts one call of that kind and tells whether the armed fault makes it
// fail; if so, error is set to the Win32 error it must fail with.
bool injectedFault(StandinCallKind kind, DWORD& error);

// Hands event to the observer, if one is set, keeping the caller's last error.
void notifyFileEvent(const StandinFileEvent& event);

// The running program's module handle; what GetModuleHandleA(nullptr) gives.
HMODULE programHandle();

struct CodePageInfo {
    UINT number;
    const char* iconvName;
    // Pairs of first and last lead byte, ended by a zero pair.
    BYTE leadByteRanges[6];
};

// The code page by number; null for one the stand-in does not know.
const CodePageInfo* findCodePage(UINT number);

bool isLeadByte(const CodePageInfo& codePage, unsigned char byte);

}  // namespace standin
