// trav0304 and tabulo04 on a terminal against a failing host (the preloaded
// fault shim): a full disk, device errors on reads, a read-only file system,
// a locked file, too many files. Each ends on the fatal report under the
// lines shown so far, holding no data file any more, with every slot or
// line written before the failure intact, and exit status 1 once the exit
// request is answered.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/reliability.h"
#include "tests/support/case_names.h"

namespace {

using zolt::test::Session;
using zolt::test::TempDrive;
namespace t = zolt::test;

using namespace zolt::test::errorText;


// ---- the migration --------------------------------------------------------

struct MigrationFault {
    const char* fault;
    const char* file;
    std::string text;
    int slotsMigrated;  // slots 1..n of the target converted before the failure
};
void PrintTo(const MigrationFault& c, std::ostream* out) { *out << c.fault << " on " << c.file; }

class MigrationFails : public testing::TestWithParam<MigrationFault> {};

TEST_P(MigrationFails, SlotsWrittenBeforeStay) {
    const MigrationFault& c = GetParam();
    // What a whole run writes, and an older, longer book file to write over.
    TempDrive reference;
    t::zoltdata(reference, "legacy 10");
    ASSERT_EQ(t::runBatch("trav0304", reference.root(), "SI\r").status, 0);
    const std::string migrated = reference.read("biblio.004");
    TempDrive drive;
    t::zoltdata(drive, "books 20");
    drive.write("biblio.dat", reference.read("biblio.dat"));
    const std::string old = drive.read("biblio.004");

    Session s(t::withFaults("trav0304", drive, c.fault, c.file));
    ASSERT_TRUE(t::answer(s, t::kConfirm, "SI"));
    // Rows 1 to 3, the question on row 4: the report on row 6.
    t::expectFatalEnd(s, drive, c.text, "TRAV0304", 6);

    std::string expected = old;
    for (int n = 1; n <= c.slotsMigrated; ++n)
        expected.replace(static_cast<std::size_t>(n - 1) * 128, zolt::BookRecord::kSize,
                         t::slotOf(migrated, static_cast<std::size_t>(n), zolt::BookRecord::kSize));
    EXPECT_EQ(drive.read("biblio.004"), expected);
    EXPECT_EQ(drive.read("biblio.dat"), reference.read("biblio.dat"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MigrationFails,
    testing::Values(MigrationFault{"pwrite:ENOSPC:4", "biblio.004", diskFull, 3},
                    MigrationFault{"pread:EIO:5", "biblio.dat", deviceError, 4},
                    // Read-only: opened for reading alone, the first write refused.
                    MigrationFault{"open.rw:EROFS,open.wo:EROFS", "biblio.004", permissionDenied, 0},
                    MigrationFault{"open:EAGAIN", "biblio.dat", permissionDenied, 0},
                    // The source is open when the target can't be.
                    MigrationFault{"open:EMFILE", "biblio.004", tooManyFiles, 0}),
    [](const testing::TestParamInfo<MigrationFault>& param) {
        return t::nameOfCase(std::string(param.param.fault) + "_" + param.param.file);
    });

// ---- the export -----------------------------------------------------------

struct ExportFault {
    const char* fault;
    const char* file;
    std::string text;
    int reportRow;       // 11 in the book export, 13 in the borrower export
    bool booksReplaced;  // biblio.txt is the new export, else still the old one
};
void PrintTo(const ExportFault& c, std::ostream* out) { *out << c.fault << " on " << c.file; }

class ExportFails : public testing::TestWithParam<ExportFault> {};

// A text is replaced only by a whole new one: a failure leaves the old
// export as it was and no temporary file behind.
TEST_P(ExportFails, LeavesTheOldExportWhole) {
    const ExportFault& c = GetParam();
    TempDrive reference;
    t::zoltdata(reference, "books 40");
    t::zoltdata(reference, "users 30");
    ASSERT_EQ(t::runBatch("tabulo04", reference.root(), "1\rSI\r").status, 0);
    const std::string booksText = reference.read("biblio.txt");
    ASSERT_GT(booksText.size(), 1024u);
    TempDrive drive;
    drive.write("biblio.004", reference.read("biblio.004"));
    drive.write("utenti.004", reference.read("utenti.004"));
    const std::string oldBooks = "yesterday's books\r\n", oldUsers = "yesterday's borrowers\r\n";
    drive.write("biblio.txt", oldBooks);
    drive.write("utenti.txt", oldUsers);

    Session s(t::withFaults("tabulo04", drive, c.fault, c.file));
    ASSERT_TRUE(t::answer(s, t::kAskSeparator, "1"));
    ASSERT_TRUE(t::answer(s, t::kConfirm, "SI"));
    t::expectFatalEnd(s, drive, c.text, "TABULO04", c.reportRow);

    EXPECT_EQ(drive.read("biblio.txt"), c.booksReplaced ? booksText : oldBooks);
    EXPECT_EQ(drive.read("utenti.txt"), oldUsers);
    EXPECT_EQ(t::temporaries(drive), std::vector<std::string>{});
    EXPECT_EQ(drive.read("biblio.004"), reference.read("biblio.004"));
    EXPECT_EQ(drive.read("utenti.004"), reference.read("utenti.004"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ExportFails,
    testing::Values(
        ExportFault{"write:ENOSPC:2", "biblio.txt", diskFull, 11, false},
        ExportFault{"write:EIO:2", "biblio.txt", deviceError, 11, false},
        // The whole text written, the disk full or failing only when it is synced.
        ExportFault{"fsync:ENOSPC", "biblio.txt", diskFull, 11, false},
        ExportFault{"fsync:EIO", "utenti.txt", deviceError, 13, true},
        // Not a write that failed, but the export is not whole all the same.
        ExportFault{"pread:EIO:10", "utenti.004", deviceError, 13, true},
        ExportFault{"open:EMFILE", "utenti.txt", tooManyFiles, 13, true},
        ExportFault{"open:EAGAIN", "utenti.004", permissionDenied, 13, true}),
    [](const testing::TestParamInfo<ExportFault>& param) {
        return t::nameOfCase(std::string(param.param.fault) + "_" + param.param.file);
    });

}  // namespace
