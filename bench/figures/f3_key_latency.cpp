// Figure 3: key to screen. P on the book screen over 65,535 books, from the
// write to the pty to the last byte of the update, against the same round
// trip of a program that answers each key with one line (the pty floor).
#include <iostream>

#include "bench/support/bench.h"

namespace {

using namespace zolt;
using namespace zolt::bench;

constexpr int kPresses = 1000;
constexpr double kGoalRatio = 3.0;

std::vector<double> pressTimes(Driven& program, std::string_view key) {
    std::vector<double> ms;
    for (int i = 0; i < kPresses; ++i) ms.push_back(program.press(key).ms);
    return ms;
}

}  // namespace

int main() {
    test::TempDrive drive;
    zoltdata(drive, "books", "65535");
    Driven zolt04({.program = "zolt04", .drive = drive.root()});
    zolt04.press("\r");
    std::vector<double> ours = pressTimes(zolt04, "P");
    if (!zolt04.session().contains(test::cp437(" 1001 "))) std::cerr << "zolt04 did not reach book 1001\n";

    Driven peer({.program = ZOLT_BENCH_DIR "/peers/pty_peer", .args = {"echo"}});
    std::vector<double> floor = pressTimes(peer, "P");

    double ratio = median(ours) / median(floor);
    std::cerr << "zolt04 P: median " << fixed(median(ours), 3) << " ms, p99 " << fixed(percentile(ours, 0.99), 3)
              << " ms; pty floor: median " << fixed(median(floor), 3) << " ms, p99 "
              << fixed(percentile(floor, 0.99), 3) << " ms\n";
    report("3", "key to screen, P on 65,535 books",
           "median " + fixed(median(ours), 2) + " ms, p99 " + fixed(percentile(ours, 0.99), 2) + " ms = " +
               fixed(ratio, 2) + "x floor (" + fixed(median(floor), 2) + " ms, p99 " +
               fixed(percentile(floor, 0.99), 2) + " ms)",
           "median <= " + fixed(kGoalRatio, 0) + "x floor", ratio <= kGoalRatio);
    return 0;
}
