// Plug-in interface: the module-wide state of the entry points.
#include "frame.h"

#include "../portability/codepage.h"

HINSTANCE ownModuleHandle;
InstanceState* currentInstance;

void recordOwnModule(HINSTANCE module) { ownModuleHandle = module; }
const CodePageTable moduleCodePage = codePageTable(ansiCodePage());
