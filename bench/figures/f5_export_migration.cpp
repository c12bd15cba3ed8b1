// Figure 5: export and migration. tabulo04 on 65,535 books and 65,535
// borrowers and trav0304 on 65,535 legacy books, input redirected, output to
// /dev/null, against peers/io_floor making the same reads, writes and syncs
// in a plain loop (one read per slot). Both are started the same way; times
// from fork to exit with the files in the page cache, one run of each side
// per round, the figure the median of the per-round ratios. The bulk limit
// (each file read in one read, copied once, written in one write, the same
// syncs) is shown beside it.
#include <iostream>

#include "bench/support/bench.h"

namespace {

using namespace zolt;
using namespace zolt::bench;

constexpr int kRuns = 9;
constexpr double kGoalRatio = 1.5;
const std::string kFloor = ZOLT_BENCH_DIR "/peers/io_floor";

struct Figure {
    std::vector<double> ours, floor, bulk, ratios;
};

void reportRatio(const char* number, const char* what, const Figure& f) {
    double ratio = median(f.ratios);
    std::cerr << what << ": median " << fixed(median(f.ours), 2) << " ms, floor " << fixed(median(f.floor), 2)
              << " ms, bulk limit " << fixed(median(f.bulk), 2) << " ms; median of the paired ratios "
              << fixed(ratio, 2) << "\n";
    report(number, what,
           fixed(median(f.ours), 1) + " ms = " + fixed(ratio, 2) + "x floor (" + fixed(median(f.floor), 1) +
               " ms; bulk limit " + fixed(median(f.bulk), 1) + " ms)",
           "paired median <= " + fixed(kGoalRatio, 1) + "x floor", ratio <= kGoalRatio);
}

bool succeeded(const BatchRun& run, const char* program) {
    if (run.status == 0) return true;
    std::cerr << program << " ended with status " << run.status << "\n";
    return false;
}

}  // namespace

int main() {
    try {
        test::programPath("tabulo04");
        test::programPath("trav0304");
    } catch (const std::exception& e) {
        reportMissing("5", "export and migration", "<= 1.5x floor", "not built yet");
        return 0;
    }

    test::TempDrive exportDrive;
    zoltdata(exportDrive, "books", "65535");
    zoltdata(exportDrive, "users", "65535");
    Figure exporting;
    for (int i = 0; i < kRuns; ++i) {
        BatchRun ours = runBatch("tabulo04", exportDrive, "1\rSI\r");
        if (!succeeded(ours, "tabulo04")) return 1;
        std::string books = std::to_string(exportDrive.size("biblio.txt"));
        std::string users = std::to_string(exportDrive.size("utenti.txt"));
        BatchRun floor = runBatch(kFloor, exportDrive, "", {"export", exportDrive.root(), books, users});
        if (!succeeded(floor, "io_floor")) return 1;
        BatchRun bulk = runBatch(kFloor, exportDrive, "", {"export-bulk", exportDrive.root(), books, users});
        if (!succeeded(bulk, "io_floor")) return 1;
        exporting.ours.push_back(ours.ms);
        exporting.floor.push_back(floor.ms);
        exporting.bulk.push_back(bulk.ms);
        exporting.ratios.push_back(ours.ms / floor.ms);
    }
    reportRatio("5a", "export, tabulo04 on 65,535 + 65,535", exporting);

    test::TempDrive migrationDrive;
    zoltdata(migrationDrive, "legacy", "65535");
    Figure migrating;
    auto fresh = [&migrationDrive] { std::remove(migrationDrive.path("biblio.004").c_str()); };
    for (int i = 0; i < kRuns; ++i) {
        fresh();
        BatchRun ours = runBatch("trav0304", migrationDrive, "SI\r");
        if (!succeeded(ours, "trav0304")) return 1;
        fresh();
        BatchRun floor = runBatch(kFloor, migrationDrive, "", {"migrate", migrationDrive.root()});
        if (!succeeded(floor, "io_floor")) return 1;
        fresh();
        BatchRun bulk = runBatch(kFloor, migrationDrive, "", {"migrate-bulk", migrationDrive.root()});
        if (!succeeded(bulk, "io_floor")) return 1;
        migrating.ours.push_back(ours.ms);
        migrating.floor.push_back(floor.ms);
        migrating.bulk.push_back(bulk.ms);
        migrating.ratios.push_back(ours.ms / floor.ms);
    }
    reportRatio("5b", "migration, trav0304 on 65,535", migrating);
    return 0;
}
