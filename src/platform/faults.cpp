// Fault injection, call counts and the file-operation observer: the test
// controls that every allocation and file operation passes through first.
// The countdown itself is the one that the Windows fault sweeps count with
// too (fault_countdown.h).
#include <mutex>

#include "fault_countdown.h"
#include "standin_internal.h"

namespace {

static_assert(STANDIN_ALLOCATION == faultcountdown::KIND_ALLOCATION &&
                  STANDIN_FILE_OPERATION == faultcountdown::KIND_FILE_OPERATION,
              "the stand-in's call kinds are the countdown's");

faultcountdown::Countdown countdown;
// Guards the observer; the countdown guards itself.
std::mutex controlMutex;
StandinFileObserver observer = nullptr;
void* observerContext = nullptr;

}  // namespace

bool standin::injectedFault(StandinCallKind kind, DWORD& error) {
    uint32_t failWith = 0;
    if (!countdown.take(kind, failWith)) return false;
    error = failWith;
    return true;
}

void standin::notifyFileEvent(const StandinFileEvent& event) {
    StandinFileObserver current;
    void* context;
    {
        std::lock_guard<std::mutex> guard(controlMutex);
        current = observer;
        context = observerContext;
    }
    // Called unlocked so that the observer may use the control calls.
    if (!current) return;
    const DWORD callError = GetLastError();
    current(&event, context);
    SetLastError(callError);
}

void standinFailCall(StandinCallKind kind, unsigned nth, DWORD error, int persistent) {
    countdown.arm(kind, nth, error, persistent != 0);
}

void standinClearFaults(void) { countdown.clear(); }

int standinFaultFired(void) { return countdown.fired() ? 1 : 0; }

unsigned standinCallCount(StandinCallKind kind) { return countdown.count(kind); }

void standinResetCounts(void) { countdown.resetCounts(); }

void standinSetFileObserver(StandinFileObserver newObserver, void* context) {
    std::lock_guard<std::mutex> guard(controlMutex);
    observer = newObserver;
    observerContext = context;
}
