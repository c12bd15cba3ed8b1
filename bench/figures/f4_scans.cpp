// Figure 4: scans over 65,535 books. A field search that reads every book
// and finds nothing (T with a key no title holds), and F for the code of
// the last book; each from the key that starts it to the last byte of the
// screen that ends it. The floor: a plain loop of 65,535 positioned reads
// of 112 bytes, one per slot, on the same file (in the page cache), run
// just before each scan of ours: the figure is the median of the per-round
// ratios.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <iostream>

#include "bench/support/bench.h"

namespace {

using namespace zolt;
using namespace zolt::bench;

constexpr int kBooks = 65535;
constexpr int kRuns = 9;
constexpr double kGoalRatio = 1.5;
constexpr const char* kNotFound = "Record non trovato - fine ricerca";

double readLoopMs(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    unsigned char record[112];
    Clock::time_point start = Clock::now();
    for (long slot = 1; slot <= kBooks; ++slot)
        if (pread(fd, record, sizeof record, (slot - 1) * 128) != static_cast<ssize_t>(sizeof record))
            throw std::runtime_error("short read");
    double ms = msBetween(start, Clock::now());
    close(fd);
    return ms;
}

struct Paired {
    std::vector<double> ours, floor, ratios;
    void add(double o, double f) {
        ours.push_back(o);
        floor.push_back(f);
        ratios.push_back(o / f);
    }
};

void reportRatio(const char* number, const char* what, const Paired& p) {
    double ratio = median(p.ratios);
    std::cerr << what << ": median " << fixed(median(p.ours), 2) << " ms, floor " << fixed(median(p.floor), 2)
              << " ms, median of the paired ratios " << fixed(ratio, 2) << "\n";
    report(number, what,
           fixed(median(p.ours), 1) + " ms = " + fixed(ratio, 2) + "x floor (" + fixed(median(p.floor), 1) + " ms)",
           "paired median <= " + fixed(kGoalRatio, 1) + "x floor", ratio <= kGoalRatio);
}

}  // namespace

int main() {
    // The floor and the program on one processor, which zolt04 inherits:
    // processors of one machine run at different speeds from moment to
    // moment, and a ratio across two of them measured that, not the scan.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    test::TempDrive drive;
    zoltdata(drive, "books", std::to_string(kBooks));
    Driven zolt04({.program = "zolt04", .drive = drive.root()});
    test::Session& s = zolt04.session();
    zolt04.press("\r");

    const std::string books = drive.path("biblio.004");
    zolt04.press("C");
    zolt04.press("ZZZZ\r");
    Paired search;
    for (int i = 0; i < kRuns; ++i) {
        double floor = readLoopMs(books);
        search.add(zolt04.press("T").ms, floor);
        if (!s.contains(kNotFound)) {
            std::cerr << "the field search did not end as not found:\n" << s.dump() << "\n";
            reportMissing("4a", "field search finding nothing", "<= 1.5x floor", "no field search yet");
            search = {};
            break;
        }
    }
    if (!search.ours.empty()) reportRatio("4a", "field search finding nothing, 65,535 books", search);

    Paired find;
    for (int i = 0; i < kRuns; ++i) {
        zolt04.press("F");
        zolt04.press("-32768");
        double floor = readLoopMs(books);
        find.add(zolt04.press("\r").ms, floor);
        if (!s.contains("-32768 ") || s.contains(kNotFound)) {
            std::cerr << "F did not show the last book:\n" << s.dump() << "\n";
            reportMissing("4b", "F for the last code", "<= 1.5x floor", "no F yet");
            find = {};
            break;
        }
        zolt04.press("F");
        zolt04.press("1\r");  // back to the first book
    }
    if (!find.ours.empty()) reportRatio("4b", "F for the last code, 65,535 books", find);
    return 0;
}
