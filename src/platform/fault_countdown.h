// The fault countdown of the tests: counts the calls of each kind and tells which one is to fail.
// Plain C++ that knows no platform, so that both builds count with this one: the stand-in's
// control (faults.cpp) on Linux, and on Windows the fault control of the sweeps, which fails the
// module's real calls through its import table. The caller makes the failure itself (sets the
// error, returns the call's failure value); this only decides.
#pragma once
#include <cstdint>
#include <mutex>

namespace faultcountdown {

// The kinds, in the order of both controls' enumerations: allocations, then file operations.
constexpr unsigned KIND_ALLOCATION = 0;
constexpr unsigned KIND_FILE_OPERATION = 1;
constexpr unsigned KIND_COUNT = 2;

class Countdown {
public:
    // Counts one call of that kind; true when it is the one to fail, with error set to the error it
    // must fail with.
    bool take(unsigned kind, uint32_t& error) {
        std::lock_guard<std::mutex> guard(mutex_);
        if (kind >= KIND_COUNT) return false;
        ++counts_[kind];
        if (!fault_.armed || fault_.kind != kind) return false;
        if (fault_.remaining > 1) {
            --fault_.remaining;
            return false;
        }
        fault_.fired = true;
        fault_.armed = fault_.persistent;
        error = fault_.error;
        return true;
    }

    // Arms one fault, replacing any armed before: the nth call of that kind from now on (1 = the
    // next) fails; when persistent, every later one too. An nth of 0, or a kind not known, arms
    // nothing.
    void arm(unsigned kind, unsigned nth, uint32_t error, bool persistent) {
        std::lock_guard<std::mutex> guard(mutex_);
        fault_ = Fault();
        if (nth == 0 || kind >= KIND_COUNT) return;
        fault_.armed = true;
        fault_.kind = kind;
        fault_.remaining = nth;
        fault_.error = error;
        fault_.persistent = persistent;
    }

    // Disarms the fault and forgets whether it fired.
    void clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        fault_ = Fault();
    }

    bool fired() {
        std::lock_guard<std::mutex> guard(mutex_);
        return fault_.fired;
    }

    // Calls of that kind since the last resetCounts; 0 for a kind not known.
    unsigned count(unsigned kind) {
        std::lock_guard<std::mutex> guard(mutex_);
        return kind < KIND_COUNT ? counts_[kind] : 0;
    }

    void resetCounts() {
        std::lock_guard<std::mutex> guard(mutex_);
        for (unsigned& count : counts_) count = 0;
    }

private:
    struct Fault {
        bool armed = false;
        unsigned kind = KIND_ALLOCATION;
        // Calls of that kind still to go, this one included, until the one that fails; a persistent
        // fault stays at 1 once it has fired.
        unsigned remaining = 0;
        uint32_t error = 0;
        bool persistent = false;
        bool fired = false;
    };

    std::mutex mutex_;
    Fault fault_;
    unsigned counts_[KIND_COUNT] = {};
};

}  // namespace faultcountdown
