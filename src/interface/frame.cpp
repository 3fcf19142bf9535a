// Plug-in interface: the module-wide state of the entry points.
#include "frame.h"

HINSTANCE ownModuleHandle;
InstanceState* currentInstance;

void recordOwnModule(HINSTANCE module) { ownModuleHandle = module; }
