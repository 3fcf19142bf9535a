// Fault injection, call counts and the file-operation observer: the test
// controls that every allocation and file operation passes through first.
#include <mutex>

#include "standin_internal.h"

namespace {

constexpr unsigned callKindCount = 2;

struct ArmedFault {
    bool armed = false;
    StandinCallKind kind = STANDIN_ALLOCATION;
    // Calls of that kind still to go, this one included, until the one that
    // fails; a persistent fault stays at 1 once it has fired.
    unsigned remaining = 0;
    DWORD error = ERROR_SUCCESS;
    bool persistent = false;
    bool fired = false;
};

std::mutex controlMutex;
ArmedFault fault;
unsigned callCounts[callKindCount] = {};
StandinFileObserver observer = nullptr;
void* observerContext = nullptr;

bool isKnownKind(StandinCallKind kind) {
    return static_cast<unsigned>(kind) < callKindCount;
}

}  // namespace

bool standin::injectedFault(StandinCallKind kind, DWORD& error) {
    std::lock_guard<std::mutex> guard(controlMutex);
    ++callCounts[kind];
    if (!fault.armed || fault.kind != kind) return false;
    if (fault.remaining > 1) {
        --fault.remaining;
        return false;
    }
    fault.fired = true;
    fault.armed = fault.persistent;
    error = fault.error;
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
    std::lock_guard<std::mutex> guard(controlMutex);
    fault = ArmedFault();
    if (nth == 0 || !isKnownKind(kind)) return;
    fault.armed = true;
    fault.kind = kind;
    fault.remaining = nth;
    fault.error = error;
    fault.persistent = persistent != 0;
}

void standinClearFaults(void) {
    std::lock_guard<std::mutex> guard(controlMutex);
    fault = ArmedFault();
}

int standinFaultFired(void) {
    std::lock_guard<std::mutex> guard(controlMutex);
    return fault.fired ? 1 : 0;
}

unsigned standinCallCount(StandinCallKind kind) {
    std::lock_guard<std::mutex> guard(controlMutex);
    return isKnownKind(kind) ? callCounts[kind] : 0;
}

void standinResetCounts(void) {
    std::lock_guard<std::mutex> guard(controlMutex);
    for (unsigned& count : callCounts) count = 0;
}

void standinSetFileObserver(StandinFileObserver newObserver, void* context) {
    std::lock_guard<std::mutex> guard(controlMutex);
    observer = newObserver;
    observerContext = context;
}
