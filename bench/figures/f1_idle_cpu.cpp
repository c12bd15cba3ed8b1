// Figure 1: processor time of zolt04 while it waits, 10 s at the opening
// prompt and 10 s at a command wait of the book screen.
#include <iostream>

#include "bench/support/bench.h"

namespace {

using namespace zolt;
using namespace zolt::bench;

constexpr int kIdleMs = 10000;
constexpr double kGoalSeconds = 0.01;

struct Idle {
    double cpu = 0;
    std::size_t bytes = 0;  // written meanwhile (should be none)
};

Idle idleFor(Driven& program) {
    test::Session& s = program.session();
    std::size_t bytesBefore = s.raw().size();
    double before = cpuSeconds(program.pid());
    Clock::time_point start = Clock::now();
    while (msBetween(start, Clock::now()) < kIdleMs) s.waitOutput(static_cast<int>(kIdleMs - msBetween(start, Clock::now())) + 1);
    return {cpuSeconds(program.pid()) - before, s.raw().size() - bytesBefore};
}

void reportIdle(const char* number, const char* where, const Idle& idle) {
    std::cerr << where << ": " << fixed(idle.cpu * 1000, 3) << " ms of processor time, " << idle.bytes
              << " bytes written\n";
    report(number, std::string("idle CPU, ") + where + " (10 s)", fixed(idle.cpu, 6) + " s",
           "< " + fixed(kGoalSeconds, 2) + " s", idle.cpu < kGoalSeconds);
}

}  // namespace

int main() {
    test::TempDrive drive;
    zoltdata(drive, "demo");
    Driven program({.program = "zolt04", .drive = drive.root()});
    reportIdle("1a", "opening prompt", idleFor(program));
    program.press("\r");
    reportIdle("1b", "command wait", idleFor(program));
    return 0;
}
