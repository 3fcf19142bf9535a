// Portability layer: the code pages: which one the process's ANSI text is in, and the lead bytes
// of one. Calls only Win32.
#pragma once
#include <cstdint>

// The process's ANSI code page.
uint32_t ansiCodePage();
// Sets lead[byte] for every byte that begins a double-byte character of the code page and
// clears the others; false, with every byte cleared, when the code page is unknown.
bool leadBytesOf(uint32_t codePage, bool lead[256]);
