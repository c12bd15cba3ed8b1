// Figure 3: key to screen over 65,535 books, from the write to the pty to the
// last byte of the update: P on the book screen, and a letter typed into an
// answer (the search key; each letter rubbed out again by a Backspace that is
// not timed). The floor is the same round trip of a program that answers each
// key with one line, measured interleaved with ours: one key to zolt04, one
// to the floor, round after round, and the figure is the median of the
// per-round ratios, so that a busy moment of the machine weighs on both.
// All on one processor, as figure 4.
#include <sched.h>

#include <iostream>

#include "bench/support/bench.h"

namespace {

using namespace zolt;
using namespace zolt::bench;

constexpr int kRounds = 1000;
constexpr double kGoalRatio = 1.5;

struct Paired {
    std::vector<double> ours, floor, ratios;
};

Paired pairedRounds(Driven& zolt04, Driven& peer, std::string_view key, std::string_view after = {}) {
    Paired p;
    for (int i = 0; i < kRounds; ++i) {
        double ours = zolt04.press(key).ms;
        double floor = peer.press(key).ms;
        if (!after.empty()) zolt04.press(after);
        p.ours.push_back(ours);
        p.floor.push_back(floor);
        p.ratios.push_back(ours / floor);
    }
    return p;
}

void reportPaired(const char* number, const std::string& what, const Paired& p) {
    double ratio = median(p.ratios);
    std::cerr << what << ": median " << fixed(median(p.ours), 3) << " ms, p99 " << fixed(percentile(p.ours, 0.99), 3)
              << " ms; floor median " << fixed(median(p.floor), 3) << " ms, p99 " << fixed(percentile(p.floor, 0.99), 3)
              << " ms; median of the paired ratios " << fixed(ratio, 2) << "\n";
    report(number, what,
           "median " + fixed(median(p.ours), 3) + " ms, p99 " + fixed(percentile(p.ours, 0.99), 2) + " ms = " +
               fixed(ratio, 2) + "x floor (" + fixed(median(p.floor), 3) + " ms, p99 " +
               fixed(percentile(p.floor, 0.99), 2) + " ms)",
           "paired median <= " + fixed(kGoalRatio, 1) + "x floor", ratio <= kGoalRatio);
}

}  // namespace

int main() {
    // The driver, zolt04 and the echo peer on one processor, which the
    // programs inherit: a round whose two sides ran on processors of
    // different speeds (or shared one with the driver unevenly) measured that.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    test::TempDrive drive;
    zoltdata(drive, "books", "65535");
    Driven zolt04({.program = "zolt04", .drive = drive.root()});
    Driven peer({.program = ZOLT_BENCH_DIR "/peers/pty_peer", .args = {"echo"}});
    zolt04.press("\r");

    Paired next = pairedRounds(zolt04, peer, "P");
    if (!zolt04.session().contains(test::cp437(" 1001 "))) std::cerr << "zolt04 did not reach book 1001\n";
    reportPaired("3a", "key to screen, P on 65,535 books", next);

    zolt04.press("C");
    if (!zolt04.session().contains("Digita la chiave di ricerca:")) std::cerr << "no prompt for the search key\n";
    Paired typed = pairedRounds(zolt04, peer, "x", "\x7f");
    if (zolt04.session().contains("Digita la chiave di ricerca: x")) std::cerr << "the letters were not rubbed out\n";
    reportPaired("3b", "key to screen, a letter typed in an answer", typed);
    return 0;
}
