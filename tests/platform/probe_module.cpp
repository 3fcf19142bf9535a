// STANDINPROBE.DLL: a tiny module for the loader tests. Like the real
// module it learns its own handle at load and registers its string table.
#include <standin_control.h>
#include <windows.h>

namespace {

HMODULE ownHandle = nullptr;

const StandinString probeStrings[] = {
    {1, "Sonda"},
    {301, "Wartości oddzielone przecinkami (Windows)"},
};

__attribute__((constructor)) void registerAtLoad() {
    ownHandle = standinModuleOf(reinterpret_cast<const void*>(&registerAtLoad));
    standinRegisterStrings(ownHandle, probeStrings, sizeof probeStrings / sizeof probeStrings[0]);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HMODULE WINAPI probeOwnHandle(void) { return ownHandle; }

extern "C" __attribute__((visibility("default"))) int WINAPI probeSubtract(int minuend, int subtrahend) {
    return minuend - subtrahend;
}
