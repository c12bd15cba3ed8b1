// Figure 5: export and migration. tabulo04 on 65,535 books and 65,535
// borrowers and trav0304 on 65,535 legacy books, input redirected, output to
// /dev/null, against peers/io_floor making the same reads, writes and syncs
// in a plain loop (one read per slot). Both are started the same way; times
// from fork to exit with the files in the page cache, one run of each side
// per round, the figure the median of the per-round ratios. The bulk limit
// (each file read in one read, copied once, written in one write, the same
// syncs) is shown beside it. Then the CSV export (--csv) of the same files
// against the text export, paired the same way: both read every record and
// write a line per record, so the CSV's own work (glyphs, quoting, the
// borrower's record) is what the ratio shows.
#include <iostream>
#include <utility>
#include <string>
#include <vector>

#include "bench/support/bench.h"

namespace {

using namespace zolt;
using namespace zolt::bench;

constexpr int kRuns = 9;
constexpr double kGoalRatio = 1.5;
constexpr double kCsvGoalRatio = 1.2;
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

    // The same files as 5a; then with every other book lent, where each such
    // CSV row also reads its borrower's record (shown beside, no goal: the
    // text export reads no borrower).
    test::TempDrive lentDrive;
    zoltdata(lentDrive, "books", "65535");
    zoltdata(lentDrive, "users", "65535");
    std::string loans;  // in pieces: one command line holds only so much
    for (int slot = 1; slot <= 65535; slot += 2) {
        // A book's record holds a borrower slot up to 32767.
        loans += " " + std::to_string(slot) + ":" + std::to_string(1 + slot % 32767);
        if (loans.size() > 30000 || slot + 2 > 65535) {
            zoltdata(lentDrive, "loans", loans);
            loans.clear();
        }
    }
    struct Paired {
        std::vector<double> csv, text, ratios;
    } same, lent;
    for (int i = 0; i < kRuns; ++i) {
        for (auto [drive, figure] : {std::pair{&exportDrive, &same}, std::pair{&lentDrive, &lent}}) {
            BatchRun ours = runBatch("tabulo04", *drive, "", {"--csv"});
            if (!succeeded(ours, "tabulo04 --csv")) return 1;
            BatchRun plain = runBatch("tabulo04", *drive, "1\rSI\r");
            if (!succeeded(plain, "tabulo04")) return 1;
            figure->csv.push_back(ours.ms);
            figure->text.push_back(plain.ms);
            figure->ratios.push_back(ours.ms / plain.ms);
        }
    }
    const double csvRatio = median(same.ratios);
    std::cerr << "CSV export: median " << fixed(median(same.csv), 2) << " ms, text export " << fixed(median(same.text), 2)
              << " ms; median of the paired ratios " << fixed(csvRatio, 2) << "; half the books lent "
              << fixed(median(lent.csv), 2) << " ms against " << fixed(median(lent.text), 2) << " ms, "
              << fixed(median(lent.ratios), 2) << "\n";
    report("5c", "CSV export, tabulo04 --csv, the files of 5a",
           fixed(median(same.csv), 1) + " ms = " + fixed(csvRatio, 2) + "x text export (" + fixed(median(same.text), 1) +
               " ms; half lent " + fixed(median(lent.ratios), 2) + "x)",
           "paired median <= " + fixed(kCsvGoalRatio, 1) + "x text export", csvRatio <= kCsvGoalRatio);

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
