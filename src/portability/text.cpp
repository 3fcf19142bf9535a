// Portability layer: the module's strings and texts, by LoadStringA, lstrcpyA, lstrcpynA and
// wsprintfA.
#include "text.h"

int loadModuleString(HINSTANCE module, UINT id, char* buffer, int size) { return LoadStringA(module, id, buffer, size); }

void copyText(char* to, const char* from) { lstrcpyA(to, from); }

void copyTextCut(char* to, const char* from, int size) { lstrcpynA(to, from, size); }

int formatNumberedName(char* out, const char* stem, int number) { return wsprintfA(out, "%s %d", stem, number); }
