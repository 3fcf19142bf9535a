// Portability layer: the strings of a module's string table, the copying of texts and the
// numbered names, in the manner of the Win32 text calls that give them. Calls only Win32.
#pragma once
#include "platform.h"

// The string `id` of the module into buffer, cut to size with its terminator; its length, or 0
// when the module has none (buffer then as the call leaves it).
int loadModuleString(HINSTANCE module, UINT id, char* buffer, int size);
// The whole text with its terminator.
void copyText(char* to, const char* from);
// At most size - 1 bytes of the text and a terminator.
void copyTextCut(char* to, const char* from, int size);
// "stem number" into out, which has room for both, a blank and the terminator; its length.
int formatNumberedName(char* out, const char* stem, int number);
