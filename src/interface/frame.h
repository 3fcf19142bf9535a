// Plug-in interface: the frame in which every entry point runs and the module-wide state that the
// entry points keep. A failed check below (the module boundary's report path) unwinds to the frame
// in progress, which returns the status. Calls the module boundary.
#pragma once
#include "../boundary/report.h"
#include "../engine/codepage.h"

extern HINSTANCE ownModuleHandle;
extern InstanceState* currentInstance;
// The code page that every instance reads and writes in: the ANSI code page of the process when
// the module starts, classified once.
extern const CodePageTable moduleCodePage;

void recordOwnModule(HINSTANCE module);

// The entry frame: run the work, and return its status, or the status that a failed check
// unwound with, in the low 16 bits.
template <typename Work>
int32_t runEntryFrame(Work work) {
  try {
    return int32_t(work());
  } catch (const Unwinding& unwinding) {
    return int32_t(unwinding.status);
  }
}

// Inline: every call of the entry points that move records takes it.
inline InstanceState* instanceOf(const HostContext* context) { return context->pluginSlot; }

// The frame of the entry points that work on the instance in the host's slot. A host that
// calls one of them with an empty slot gets paramErr instead of a crash.
template <typename Work>
int32_t runInstanceEntry(HostContext* context, Work work) {
  return runEntryFrame([&] {
    currentInstance = instanceOf(context);
    if (!currentInstance) return paramErr;
    return work();
  });
}
