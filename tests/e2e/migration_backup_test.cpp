// trav0304 keeps what it overwrites: a non-empty biblio.004 is copied byte
// for byte to biblio.bak before the first slot is written, with biblio.dat
// or without it (the slip of the wrong folder), an older backup of any case
// replaced; a copy that fails ends the migration with biblio.004 untouched.
#include <signal.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/reliability.h"
#include "tests/support/case_names.h"

namespace {

using zolt::test::Session;
using zolt::test::TempDrive;
namespace t = zolt::test;
using namespace zolt::test::errorText;

const std::string kLock{t::kWriterLockFile};

struct BackupCase {
    std::string name;
    bool withSource;       // a biblio.dat to migrate
    std::string oldBackup; // the name of an older backup, empty for none
};
void PrintTo(const BackupCase& c, std::ostream* out) { *out << c.name; }

class MigrationBackup : public testing::TestWithParam<BackupCase> {};

TEST_P(MigrationBackup, KeepsTheBookFileItWritesOver) {
    const BackupCase& c = GetParam();
    TempDrive drive;
    t::zoltdata(drive, "books 20");
    std::string library = drive.read("biblio.004");
    library += "tail bytes that end inside a slot";  // copied as they are, whatever the length
    drive.write("biblio.004", library);
    if (c.withSource) t::zoltdata(drive, "legacy 10");
    if (!c.oldBackup.empty()) drive.write(c.oldBackup, "an older backup, longer than nothing at all");

    const t::BatchResult run = t::runBatch("trav0304", drive.root(), "SI\r");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string backupName = c.oldBackup.empty() ? "biblio.bak" : c.oldBackup;
    EXPECT_EQ(drive.read(backupName), library);
    EXPECT_NE(drive.read("biblio.004"), library);  // the migration did write over it
    std::vector<std::string> expected{backupName, "biblio.004", "biblio.dat", kLock};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drive.names(), expected);

    // Restoring is one copy back.
    drive.write("biblio.004", drive.read(backupName));
    EXPECT_EQ(drive.read("biblio.004"), library);
}

INSTANTIATE_TEST_SUITE_P(Migrations, MigrationBackup,
                         testing::Values(BackupCase{"WithTheOldBookFile", true, ""},
                                         BackupCase{"WithoutTheOldBookFile", false, ""},
                                         BackupCase{"OverAnOlderBackup", true, "biblio.bak"},
                                         BackupCase{"OverAnOlderBackupInUpperCase", false, "BIBLIO.BAK"}),
                         t::caseName<BackupCase>);

// Nothing to keep: no backup of a missing or an empty book file.
TEST(MigrationBackup, NoCopyOfAMissingOrEmptyBookFile) {
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty" : "missing");
        TempDrive drive;
        t::zoltdata(drive, "legacy 3");
        if (empty) drive.write("biblio.004", "");
        ASSERT_EQ(t::runBatch("trav0304", drive.root(), "SI\r").status, 0);
        EXPECT_FALSE(drive.exists("biblio.bak"));
        EXPECT_GT(drive.size("biblio.004"), 0);
    }
}

// The program ended while the copy is on its way: the keys and signals a
// write that has to wait serves (the second write waits for the key, the
// third finds the file taking no more for a moment). The older backup stays
// until a whole new one takes its place; nothing half copied is left.
struct EndDuringTheCopy {
    std::string name;
    std::string key;  // sent once the second write waits
    int signal;       // sent before it, 0 for none
    int status;
};
void PrintTo(const EndDuringTheCopy& c, std::ostream* out) { *out << c.name; }

class EndDuringTheCopyOf : public testing::TestWithParam<EndDuringTheCopy> {};

TEST_P(EndDuringTheCopyOf, TheBackupKeepsTheOlderOne) {
    const EndDuringTheCopy& c = GetParam();
    TempDrive drive;
    t::zoltdata(drive, "books 2000");  // four chunks of the copy
    t::zoltdata(drive, "legacy 10");
    const std::string library = drive.read("biblio.004");
    const std::string olderBackup = "last week's backup";
    drive.write("biblio.bak", olderBackup);
    t::HoldMark mark{drive.root() + "/held"};
    Session::Options options = t::withFaults("trav0304", drive, "write:hold:2,write:EAGAIN:3", "biblio.bak");
    options.env.emplace_back("ZOLT_FAULT_HOLD_MARK", mark.path());
    Session s(options);
    ASSERT_TRUE(t::answer(s, t::kConfirm, "SI"));
    ASSERT_TRUE(mark.waitHeld());
    if (c.signal != 0) s.signal(c.signal);
    s.send(c.key);
    if (c.status == 130) {
        ASSERT_TRUE(s.waitForText(t::kExitRequest));
        EXPECT_EQ(s.pressUntilExit(), c.status);
    } else {
        EXPECT_EQ(s.waitExit(), c.status);
    }
    EXPECT_EQ(drive.read("biblio.bak"), olderBackup);
    EXPECT_EQ(drive.read("biblio.004"), library);
    EXPECT_EQ(t::temporaries(drive), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Ends, EndDuringTheCopyOf,
                         testing::Values(EndDuringTheCopy{"F8", "\x1b[19~", 0, 0},
                                         EndDuringTheCopy{"CtrlC", "\x03", 0, 130},
                                         EndDuringTheCopy{"Sigterm", "x", SIGTERM, 128 + SIGTERM}),
                         t::caseName<EndDuringTheCopy>);

struct CopyFault {
    const char* fault;
    const char* file;
    std::string text;
    bool olderBackup = true;  // a biblio.bak of an earlier migration is there
};
void PrintTo(const CopyFault& c, std::ostream* out) {
    *out << c.fault << " on " << c.file << (c.olderBackup ? "" : " without an older backup");
}

// The temporary file of the copy, beside biblio.bak (the final name itself never matches).
constexpr const char* kCopysTemporary = ".biblio.bak.zolt-tmp.";

class BackupFails : public testing::TestWithParam<CopyFault> {};

// The copy fails: the migration ends on the fatal report before it writes a
// slot; the book file and an older backup are as they were, no temporary
// file is left. A folder that refuses the copy's temporary file gets no copy
// written straight into biblio.bak: cut short, that would lose the older one
// or leave half a backup.
TEST_P(BackupFails, BeforeTheBookFileIsTouched) {
    const CopyFault& c = GetParam();
    TempDrive drive;
    t::zoltdata(drive, "books 700");  // more than one chunk of the copy: the second fails
    t::zoltdata(drive, "legacy 10");
    const std::string library = drive.read("biblio.004");
    const std::string olderBackup = "last week's backup";
    if (c.olderBackup) drive.write("biblio.bak", olderBackup);

    Session s(t::withFaults("trav0304", drive, c.fault, c.file));
    ASSERT_TRUE(t::answer(s, t::kConfirm, "SI"));
    // The report from row 6, as many rows as it takes.
    const int reportRows = static_cast<int>((t::reportHead(c.text, "TRAV0304").size() + 9 + 79) / 80);
    t::expectFatalEnd(s, drive, c.text, "TRAV0304", 5 + reportRows);
    EXPECT_EQ(drive.read("biblio.004"), library);
    if (c.olderBackup) EXPECT_EQ(drive.read("biblio.bak"), olderBackup);
    else EXPECT_FALSE(drive.exists("biblio.bak"));
    EXPECT_EQ(t::temporaries(drive), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Faults, BackupFails,
                         testing::Values(CopyFault{"write:ENOSPC:2", "biblio.bak", diskFull},
                                         CopyFault{"write:EIO:1", "biblio.bak", deviceError},
                                         CopyFault{"fsync:EIO", "biblio.bak", deviceError},
                                         CopyFault{"pread:EIO:2", "biblio.004", deviceError},
                                         CopyFault{"open:EACCES", kCopysTemporary, pathAccess},
                                         CopyFault{"open:EPERM", kCopysTemporary, pathAccess},
                                         CopyFault{"open:EACCES", kCopysTemporary, pathAccess, false}),
                         [](const testing::TestParamInfo<CopyFault>& tested) {
                             return t::nameOfCase(std::string(tested.param.fault) + "_" + tested.param.file +
                                                  (tested.param.olderBackup ? "" : "_alone"));
                         });

}  // namespace
