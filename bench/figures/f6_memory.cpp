// Figure 6: memory of each program on the largest files (65,535 records
// each) and on empty ones. zolt04 runs its scans in a pty (F for the last
// code, a field search over every book, F for the last borrower, the loan
// query) and is measured before it ends; tabulo04 and trav0304 run as batch
// jobs and are measured as they end.
//
// The peak resident memory (VmHWM) must stay under 8 MiB. It counts the
// pages of shared libraries that the run touched, and those follow the code
// that runs (formatting a number other than 0 brings in pages of libm), so
// "the same for both sizes" is judged on the private memory (heap and
// stack), which is what would grow if a program kept records.
#include <iostream>

#include "bench/support/bench.h"

namespace {

using namespace zolt;
using namespace zolt::bench;

constexpr long kGoalKiB = 8 * 1024;
// What "the same for both sizes" allows: a few pages of stack.
constexpr long kSameKiB = 16;

Memory managerMemory(const test::TempDrive& drive) {
    Driven zolt04({.program = "zolt04", .drive = drive.root()});
    for (const char* keys : {"\r", "F", "-32768\r", "C", "ZZZZ\r", "T", "G", "F", "-32768\r", "Q", "\r", "B"})
        zolt04.press(keys);
    return memoryOf(zolt04.pid());
}

Memory batchMemory(const char* program, const test::TempDrive& drive, const char* input) {
    BatchRun run = runBatch(program, drive, input, {}, true);
    if (run.status != 0) std::cerr << program << " ended with status " << run.status << "\n";
    return run.memory;
}

void reportMemory(const char* number, const char* program, const Memory& large, const Memory& empty) {
    std::cerr << program << ": peak " << large.peakKiB << " KiB on the largest files, " << empty.peakKiB
              << " KiB on empty files; private " << large.privateKiB << " KiB and " << empty.privateKiB << " KiB\n";
    bool known = large.peakKiB > 0 && empty.peakKiB > 0 && large.privateKiB > 0 && empty.privateKiB > 0;
    bool met = known && std::max(large.peakKiB, empty.peakKiB) <= kGoalKiB &&
               std::abs(large.privateKiB - empty.privateKiB) <= kSameKiB;
    report(number, std::string("memory, ") + program + ", largest / empty files",
           "peak " + fixed(double(large.peakKiB) / 1024, 2) + " / " + fixed(double(empty.peakKiB) / 1024, 2) +
               " MiB, private " + std::to_string(large.privateKiB) + " / " + std::to_string(empty.privateKiB) +
               " KiB",
           "peak <= 8 MiB, private the same (+-" + std::to_string(kSameKiB) + " KiB)", met);
}

}  // namespace

int main() {
    test::TempDrive large, empty;
    zoltdata(large, "books", "65535");
    zoltdata(large, "users", "65535");
    zoltdata(empty, "books", "0");
    zoltdata(empty, "users", "0");
    reportMemory("6a", "zolt04", managerMemory(large), managerMemory(empty));

    try {
        test::programPath("tabulo04");
        test::programPath("trav0304");
    } catch (const std::exception&) {
        reportMissing("6b", "memory, tabulo04 and trav0304", "peak <= 8 MiB, private the same", "not built yet");
        return 0;
    }
    reportMemory("6b", "tabulo04", batchMemory("tabulo04", large, "1\rSI\r"),
                 batchMemory("tabulo04", empty, "1\rSI\r"));
    test::TempDrive legacyLarge, legacyEmpty;
    zoltdata(legacyLarge, "legacy", "65535");
    zoltdata(legacyEmpty, "legacy", "0");
    reportMemory("6c", "trav0304", batchMemory("trav0304", legacyLarge, "SI\r"),
                 batchMemory("trav0304", legacyEmpty, "SI\r"));
    return 0;
}
