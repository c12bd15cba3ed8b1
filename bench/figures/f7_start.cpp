// Figure 7: start. From before the exec to the credits screen complete
// (zolt04 waiting for its first key), against the exec of a program that
// writes one line in the same kind of pty and waits.
#include <iostream>

#include "bench/support/bench.h"

namespace {

using namespace zolt;
using namespace zolt::bench;

constexpr int kStarts = 30;
constexpr double kGoalRatio = 2.0;

}  // namespace

int main() {
    test::TempDrive drive;
    zoltdata(drive, "demo");
    std::vector<double> ours, floor;
    for (int i = 0; i < kStarts; ++i) {
        {
            Driven zolt04({.program = "zolt04", .drive = drive.root()});
            if (!zolt04.session().contains("Premi un tasto per iniziare")) std::cerr << "credits screen incomplete\n";
            ours.push_back(zolt04.start().ms);
        }
        Driven peer({.program = ZOLT_BENCH_DIR "/peers/pty_peer", .args = {"line"}});
        floor.push_back(peer.start().ms);
    }
    double ratio = median(ours) / median(floor);
    std::cerr << "zolt04 start: median " << fixed(median(ours), 3) << " ms; one-line program: median "
              << fixed(median(floor), 3) << " ms\n";
    report("7", "start to the credits screen",
           fixed(median(ours), 2) + " ms = " + fixed(ratio, 2) + "x floor (" + fixed(median(floor), 2) + " ms)",
           "<= " + fixed(kGoalRatio, 0) + "x floor", ratio <= kGoalRatio);
    return 0;
}
