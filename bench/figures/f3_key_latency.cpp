// Figure 3: key to screen over 65,535 books, from the write to the pty to the
// last byte of the update: P on the book screen, and a letter typed into an
// answer (the search key; each letter rubbed out again by a Backspace that is
// not timed). The floor is the same round trip of a program that answers each
// key with one line, measured interleaved with ours: one key to zolt04, one
// to the floor, round after round, and the figure is the median of the
// per-round ratios, so that a busy moment of the machine weighs on both.
// All on one processor, as figure 4.
//
// Beside it, in the same rounds, the same screens through ncurses: a program
// that writes the cells that changed into its window and calls doupdate
// (peers/ncurses_replay --changes; it reads no record and builds no screen).
// And how busy the other processors were: with all of them busy the pty's
// round trip takes about a fifth of its time (no processor has to wake up
// for the kernel's pty work), and what a program does for a key weighs four
// to five times as much against it.
#include <sched.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "bench/support/bench.h"
#include "bench/support/frames.h"

namespace {

using namespace zolt;
using namespace zolt::bench;

constexpr int kRounds = 1000;
constexpr double kGoalRatio = 1.5;
constexpr std::string_view kRubOut = "\x7f";

// Processor time from /proc/stat, in ticks: busy and all, over every
// processor but one.
struct Ticks {
    long long busy = 0, all = 0;
};

Ticks otherProcessors(int mine) {
    std::ifstream stat("/proc/stat");
    std::string line;
    Ticks t;
    while (std::getline(stat, line)) {
        if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
        std::istringstream fields(line.substr(3));
        int cpu = 0;
        long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
        fields >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
        if (cpu == mine) continue;
        const long long busy = user + nice + system + irq + softirq + steal;
        t.busy += busy;
        t.all += busy + idle + iowait;
    }
    return t;
}

struct Paired {
    std::vector<double> ours, floor, ratios, curses, cursesRatios;
    double othersBusy = 0;  // the fraction of the other processors' time
};

// One round: the key to zolt04, to the floor and to the ncurses peer (which
// shows its next screen for any key), then `after`, untimed, to zolt04 and
// the peer.
Paired pairedRounds(Driven& zolt04, Driven& floor, Driven& curses, std::string_view key,
                    std::string_view after = {}) {
    const int mine = sched_getcpu();
    const Ticks before = otherProcessors(mine);
    Paired p;
    for (int i = 0; i < kRounds; ++i) {
        const double ours = zolt04.press(key).ms;
        const double echo = floor.press(key).ms;
        const double theirs = curses.press("n").ms;
        if (!after.empty()) {
            zolt04.press(after);
            curses.press("n");
        }
        p.ours.push_back(ours);
        p.floor.push_back(echo);
        p.ratios.push_back(ours / echo);
        p.curses.push_back(theirs);
        p.cursesRatios.push_back(theirs / echo);
    }
    const Ticks end = otherProcessors(mine);
    if (end.all > before.all) p.othersBusy = double(end.busy - before.busy) / double(end.all - before.all);
    return p;
}

// The screens zolt04 shows for the keys of the figure, from a run of its own:
// the first book, one screen for each P, the search prompt, then the letter
// and its rubbing out, round after round.
std::vector<Frame> screensOfTheFigure(const test::TempDrive& drive) {
    Driven zolt04({.program = "zolt04", .drive = drive.root()});
    zolt04.press("\r");
    std::vector<Frame> frames{zolt04.session().frame()};
    auto after = [&](std::string_view key) {
        zolt04.press(key);
        frames.push_back(zolt04.session().frame());
    };
    for (int i = 0; i < kRounds; ++i) after("P");
    after("C");
    for (int i = 0; i < kRounds; ++i) {
        after("x");
        after(kRubOut);
    }
    return frames;
}

void reportPaired(const char* number, const std::string& what, const Paired& p) {
    const double ratio = median(p.ratios);
    const double cursesRatio = median(p.cursesRatios);
    const std::string busy = fixed(100 * p.othersBusy, 0) + "%";
    std::cerr << what << ": median " << fixed(median(p.ours), 3) << " ms, p99 " << fixed(percentile(p.ours, 0.99), 3)
              << " ms; floor median " << fixed(median(p.floor), 3) << " ms, p99 " << fixed(percentile(p.floor, 0.99), 3)
              << " ms; median of the paired ratios " << fixed(ratio, 2) << "; ncurses median "
              << fixed(median(p.curses), 3) << " ms, " << fixed(cursesRatio, 2) << "x; other processors " << busy
              << " busy\n";
    report(number, what,
           "median " + fixed(median(p.ours), 3) + " ms, p99 " + fixed(percentile(p.ours, 0.99), 2) + " ms = " +
               fixed(ratio, 2) + "x floor (" + fixed(median(p.floor), 3) + " ms, p99 " +
               fixed(percentile(p.floor, 0.99), 2) + " ms); ncurses " + fixed(cursesRatio, 2) +
               "x; other processors " + busy + " busy",
           "paired median <= " + fixed(kGoalRatio, 1) + "x floor", ratio <= kGoalRatio);
}

}  // namespace

int main() {
    // The driver, zolt04 and the peers on one processor, which the programs
    // inherit: a round whose sides ran on processors of different speeds
    // (or shared one with the driver unevenly) measured that.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    test::TempDrive drive;
    zoltdata(drive, "books", "65535");
    const ScreensFile screens(screensOfTheFigure(drive));
    Driven zolt04({.program = "zolt04", .drive = drive.root()});
    Driven floor({.program = ZOLT_BENCH_DIR "/peers/pty_peer", .args = {"echo"}});
    Driven curses({.program = ZOLT_BENCH_DIR "/peers/ncurses_replay", .args = {"--changes", screens.name()}});
    zolt04.press("\r");

    Paired next = pairedRounds(zolt04, floor, curses, "P");
    if (!zolt04.session().contains(test::cp437(" 1001 "))) std::cerr << "zolt04 did not reach book 1001\n";
    if (!sameScreen(curses.session(), zolt04.session().frame())) std::cerr << "ncurses shows another screen\n";
    reportPaired("3a", "key to screen, P on 65,535 books", next);

    zolt04.press("C");
    curses.press("n");
    if (!zolt04.session().contains("Digita la chiave di ricerca:")) std::cerr << "no prompt for the search key\n";
    Paired typed = pairedRounds(zolt04, floor, curses, "x", kRubOut);
    if (zolt04.session().contains("Digita la chiave di ricerca: x")) std::cerr << "the letters were not rubbed out\n";
    if (!sameScreen(curses.session(), zolt04.session().frame())) std::cerr << "ncurses shows another screen\n";
    reportPaired("3b", "key to screen, a letter typed in an answer", typed);
    return 0;
}
