// Figure 4: scans over 65,535 books. A field search that reads every book
// and finds nothing (T with a key no title holds), and F for the code of
// the last book; each from the key that starts it to the last byte of the
// screen that ends it. The floor: a plain loop of 65,535 positioned reads
// of 112 bytes, one per slot, on the same file (in the page cache).
#include <fcntl.h>
#include <unistd.h>

#include <iostream>

#include "bench/support/bench.h"

namespace {

using namespace zolt;
using namespace zolt::bench;

constexpr int kBooks = 65535;
constexpr int kRuns = 7;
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

void reportRatio(const char* number, const char* what, const std::vector<double>& ours, double floor) {
    double ratio = median(ours) / floor;
    std::cerr << what << ": median " << fixed(median(ours), 2) << " ms, floor " << fixed(floor, 2) << " ms\n";
    report(number, what, fixed(median(ours), 1) + " ms = " + fixed(ratio, 2) + "x floor (" + fixed(floor, 1) + " ms)",
           "<= " + fixed(kGoalRatio, 1) + "x floor", ratio <= kGoalRatio);
}

}  // namespace

int main() {
    test::TempDrive drive;
    zoltdata(drive, "books", std::to_string(kBooks));
    Driven zolt04({.program = "zolt04", .drive = drive.root()});
    test::Session& s = zolt04.session();
    zolt04.press("\r");

    std::vector<double> floor;
    for (int i = 0; i < kRuns; ++i) floor.push_back(readLoopMs(drive.path("biblio.004")));

    zolt04.press("C");
    zolt04.press("ZZZZ\r");
    std::vector<double> search;
    for (int i = 0; i < kRuns; ++i) {
        search.push_back(zolt04.press("T").ms);
        if (!s.contains(kNotFound)) {
            std::cerr << "the field search did not end as not found:\n" << s.dump() << "\n";
            reportMissing("4a", "field search finding nothing", "<= 1.5x floor", "no field search yet");
            search.clear();
            break;
        }
    }
    if (!search.empty()) reportRatio("4a", "field search finding nothing, 65,535 books", search, median(floor));

    std::vector<double> find;
    for (int i = 0; i < kRuns; ++i) {
        zolt04.press("F");
        zolt04.press("-32768");
        find.push_back(zolt04.press("\r").ms);
        if (!s.contains("-32768 ") || s.contains(kNotFound)) {
            std::cerr << "F did not show the last book:\n" << s.dump() << "\n";
            reportMissing("4b", "F for the last code", "<= 1.5x floor", "no F yet");
            find.clear();
            break;
        }
        zolt04.press("F");
        zolt04.press("1\r");  // back to the first book
    }
    if (!find.empty()) reportRatio("4b", "F for the last code, 65,535 books", find, median(floor));
    return 0;
}
