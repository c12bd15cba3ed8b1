#pragma once
// Key traps: an armed key is taken away from all other input the moment it
// arrives and only marks its trap pending; the handler runs at the next step
// boundary (KeyTrap::poll), never inside a screen operation, a prompt or a
// file operation.
#include <cstdint>
#include <functional>

#include "console/keys.h"

namespace zolt {

class KeyTrap {
public:
    using Handler = std::function<void()>;
    static constexpr int kKeys = kTrapKeyCount;  // numbered as TrapKey (console/keys.h)

    // Sets the handler and turns the trap on. Never disarmed.
    static void arm(TrapKey key, Handler handler);
    static bool isOn(TrapKey key);

    // A press of an armed key: marks it pending (several presses before the
    // handler runs count as one). Presses are ordered by when they came.
    // Returns the number of the pending press it counts as (0: not armed).
    static uint64_t press(TrapKey key);
    // The handler of that press has not started yet and still can: keys typed
    // after the press wait for it.
    static bool awaits(TrapKey key, uint64_t pressNumber);

    // Runs at most one pending handler, the one pressed first. A handler's own
    // steps are polled too. Does nothing once the program is ending.
    static void poll() {
        // Asked at every step: nothing to look for while no press waits.
        if (pendingPresses_ > 0) runFirstPending();
    }
    static bool anyPending();

    // From here on no handler runs any more (the program is ending).
    static void stop();

    // Back to the start state (tests).
    static void reset();

private:
    static void runFirstPending();
    // Presses marked pending whose handler has not started.
    static inline int pendingPresses_ = 0;
};

}  // namespace zolt
