#include "console/ending.h"

#include <array>
#include <cstddef>
#include <cstdlib>

namespace zolt {

namespace {

// Constant-initialised: usable from any static initialiser and from the
// fatal path whatever the order of start-up; no allocation on the way out.
constexpr std::size_t kMaxSteps = 8;
constinit std::array<EndingStep, kMaxSteps> steps{};
constinit std::size_t stepCount = 0;
constinit std::size_t stepsRun = 0;  // steps[0..stepsRun) have been started
constinit Ending state = Ending::none;

}  // namespace

void onEnding(EndingStep step) {
    for (std::size_t i = 0; i < stepCount; ++i) {
        if (steps[i] == step) return;
    }
    // More steps than room for them is a fault of the program, found at its first start.
    if (stepCount == kMaxSteps) std::abort();
    steps[stepCount++] = step;
}

void runEndingSteps() {
    // Counted before the step runs, so that a way out that begins inside it
    // does not start it again.
    while (stepsRun < stepCount) steps[stepsRun++]();
}

bool beginEnding(Ending how) {
    if (state >= how) return false;
    state = how;
    return true;
}

}  // namespace zolt
