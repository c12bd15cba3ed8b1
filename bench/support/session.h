#pragma once
// A scripted session of zolt04 in the benchmarks' pty, one update per step:
// the bytes each update carried and the screen after it, as the terminal
// shows it. Figure 2 weighs the bytes; the renderer's time figures and the
// micro-benchmarks diff the screens.
#include <cstddef>
#include <string>
#include <vector>

#include "console/grid.h"
#include "tests/e2e/harness.h"

namespace zolt::bench {

struct Step {
    std::string phase;  // the class of operation the step belongs to
    std::string keys;
};

struct Recorded {
    std::vector<Frame> frames;       // after each update, the first one the start
    std::vector<std::size_t> bytes;  // of each update
    std::vector<std::string> phases;
    std::string raw;                 // everything written, for a closer look
};

// The start is update 0, of phase `startPhase`. Throws when zolt04 ends early.
Recorded recordSession(const test::TempDrive& drive, const std::vector<Step>& steps,
                       const std::string& startPhase = "start");

// What the renderer's figures diff: the book screen over 1,000 books, P
// pressed 200 times (phase "P"), help in and out ("help"), the search key's
// prompt and the letters typed into it ("typing"). The drive is filled here.
std::vector<Step> rendererSteps();
void fillRendererDrive(const test::TempDrive& drive);

}  // namespace zolt::bench
