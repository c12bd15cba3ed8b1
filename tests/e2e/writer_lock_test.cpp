// One writer per data folder, on real processes: while zolt04 or trav0304
// runs on a folder, a second writer ends at once on "Permesso negato",
// status 1, having shown and touched nothing, and says on standard error
// which folder is taken and by whom; the first goes on as if nothing
// happened. tabulo04 runs beside a manager. A killed writer leaves no lock.
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/reliability.h"
#include "tests/support/product_texts.h"

using namespace zolt::test::texts;

namespace {

using zolt::test::Session;
using zolt::test::TempDrive;
namespace t = zolt::test;
using namespace zolt::test::errorText;


// What a refused writer wrote on standard error once it had given the
// terminal back: the rows under its exit request (row 4), joined.
std::string noteRows(const Session& s) {
    std::string rows;
    for (int r = 5; r <= 8; ++r) rows += s.row(r);
    return rows;
}

// Books 1..3, borrowers 1..2, an old book file for trav0304.
void fill(const TempDrive& drive) {
    t::zoltdata(drive, "books 3");
    t::zoltdata(drive, "users 2");
    t::zoltdata(drive, "legacy 5");
}

// Every file of the folder with its bytes.
std::vector<std::pair<std::string, std::string>> contents(const TempDrive& drive) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : drive.names()) files.emplace_back(name, drive.read(name));
    return files;
}

// A writer that has taken the folder and now waits for the user.
struct Holder {
    const char* program;
    testing::AssertionResult (*reachWait)(Session&);
};

testing::AssertionResult managerOnBooks(Session& s) { return t::reachBookScreen(s); }
testing::AssertionResult migrationAtQuestion(Session& s) {
    if (auto ok = t::waitPrompt(s, kConfirm); !ok) return ok;
    return s.settle();
}

// The holder, once the other one has been refused, still does its work.
void holderGoesOn(Session& s, const TempDrive& drive, std::string_view program) {
    if (program == "zolt04") {
        ASSERT_TRUE(t::addBook(s, "900", "Scritto dal primo"));
        EXPECT_NE(drive.read("biblio.004").find("Scritto dal primo"), std::string::npos);
        s.key("F8");
    } else {
        ASSERT_TRUE(t::answer(s, kConfirm, "SI"));
        ASSERT_TRUE(s.waitForText(t::kConversionDone));
    }
    EXPECT_EQ(s.waitExit(), 0);
}

struct LockCase {
    std::string name;
    Holder first;
    const char* second;
    const char* programField;
};
void PrintTo(const LockCase& c, std::ostream* out) { *out << c.name; }

class SecondWriter : public testing::TestWithParam<LockCase> {};

TEST_P(SecondWriter, IsRefusedBeforeItShowsOrTouchesAnything) {
    const LockCase& c = GetParam();
    TempDrive drive;
    fill(drive);
    Session first({.program = c.first.program, .drive = drive.root()});
    ASSERT_TRUE(c.first.reachWait(first));
    const auto before = contents(drive);

    Session second({.program = c.second, .drive = drive.root()});
    // Nothing of the program's own screen: the report on row 2 of a blank screen.
    t::expectFatalEnd(second, drive, permissionDenied, c.programField, 2);
    EXPECT_EQ(second.row(1), std::string(80, ' '));
    EXPECT_EQ(contents(drive), before);
    // After the terminal is given back: which folder, and who holds it.
    const std::string after = noteRows(second);
    EXPECT_NE(after.find(t::cp437(drive.root() + "/zolt ")), std::string::npos) << second.dump();
    EXPECT_NE(after.find(std::string(c.first.program) + ", processo " + std::to_string(first.pid()) + ")"),
              std::string::npos)
        << second.dump();

    holderGoesOn(first, drive, c.first.program);
}

const Holder kManager{"zolt04", managerOnBooks};
const Holder kMigration{"trav0304", migrationAtQuestion};

INSTANTIATE_TEST_SUITE_P(
    Writers, SecondWriter,
    testing::Values(LockCase{"TwoManagers", kManager, "zolt04", "ZOLT04  "},
                    LockCase{"MigrationBesideAManager", kManager, "trav0304", "TRAV0304"},
                    LockCase{"ManagerBesideAMigration", kMigration, "zolt04", "ZOLT04  "},
                    LockCase{"TwoMigrations", kMigration, "trav0304", "TRAV0304"}),
    t::caseName<LockCase>);

// Without a terminal (a script, cron): the report is the whole log, the
// note on standard error, status 1 at once.
TEST(WriterLock, BatchMigrationBesideAManagerFailsAtOnce) {
    TempDrive drive;
    fill(drive);
    Session manager({.program = "zolt04", .drive = drive.root()});
    ASSERT_TRUE(t::reachBookScreen(manager));
    const auto before = contents(drive);

    const t::BatchResult run = t::runBatch("trav0304", drive.root(), "SI\r");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(t::lastLine(run.out).starts_with(t::reportHead(permissionDenied, "TRAV0304"))) << run.out;
    EXPECT_EQ(run.out.find("Conversione"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(drive.root() + "/zolt "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("zolt04, processo " + std::to_string(manager.pid()) + ")"), std::string::npos) << run.err;
    EXPECT_EQ(contents(drive), before);
    EXPECT_FALSE(drive.exists("biblio.bak"));
}

// The export only reads: it runs beside a manager and writes what it
// writes on a folder of its own.
TEST(WriterLock, ExportRunsBesideAManager) {
    TempDrive reference;
    fill(reference);
    ASSERT_EQ(t::runBatch("tabulo04", reference.root(), "4\rSI\r").status, 0);

    TempDrive drive;
    fill(drive);
    Session manager({.program = "zolt04", .drive = drive.root()});
    ASSERT_TRUE(t::reachBookScreen(manager));
    const t::BatchResult run = t::runBatch("tabulo04", drive.root(), "4\rSI\r");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(drive.read("biblio.txt"), reference.read("biblio.txt"));
    EXPECT_EQ(drive.read("utenti.txt"), reference.read("utenti.txt"));
    const t::BatchResult csv = t::runBatch({.program = "tabulo04", .args = {"--csv"}, .drive = drive.root()}, "");
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_TRUE(drive.exists("biblio.csv"));
    // And the manager still saves.
    ASSERT_TRUE(t::addBook(manager, "901", "Dopo l'esportazione"));
    manager.key("F8");
    EXPECT_EQ(manager.waitExit(), 0);
}

// The kernel drops the lock of a killed writer: nothing stale is left to trip over.
TEST(WriterLock, AManagerKilledLeavesNothingBehind) {
    TempDrive drive;
    fill(drive);
    {
        Session killed({.program = "zolt04", .drive = drive.root()});
        ASSERT_TRUE(t::reachBookScreen(killed));
        killed.signal(SIGKILL);
        ASSERT_EQ(killed.waitExit(), 128 + SIGKILL);
    }
    Session next({.program = "zolt04", .drive = drive.root()});
    ASSERT_TRUE(t::reachBookScreen(next));
    ASSERT_TRUE(t::addBook(next, "902", "Dopo il primo"));
    next.key("F8");
    EXPECT_EQ(next.waitExit(), 0);
    EXPECT_EQ(t::runBatch("trav0304", drive.root(), "NO\r").status, 0);
}

}  // namespace

namespace {

// The lock file cannot be opened for writing. On a read-only file system
// nothing can be overwritten, so the manager runs without the lock; a
// refusal where the data could still be written (here the folder is
// writable) would let a second writer in, so the manager does not start.
struct LockFileCase {
    std::string name;
    const char* fault;
    bool runs;
};
void PrintTo(const LockFileCase& c, std::ostream* out) { *out << c.name; }

class LockFileRefused : public testing::TestWithParam<LockFileCase> {};

TEST_P(LockFileRefused, RunsOnlyWhereNothingCouldBeOverwritten) {
    const LockFileCase& c = GetParam();
    TempDrive drive;
    fill(drive);
    const auto before = contents(drive);
    Session s(t::withFaults("zolt04", drive, c.fault, "zolt.lck"));
    if (c.runs) {
        ASSERT_TRUE(t::reachBookScreen(s));
        s.key("F8");
        EXPECT_EQ(s.waitExit(), 0);
        return;
    }
    t::expectFatalEnd(s, drive, permissionDenied, "ZOLT04  ", 2);
    const std::string after = noteRows(s);
    EXPECT_NE(after.find(t::cp437(drive.path("zolt.lck"))), std::string::npos) << s.dump();
    // The data files untouched; the lock file, which harms nothing, may have been made.
    auto now = contents(drive);
    std::erase_if(now, [](const auto& file) { return file.first == t::kWriterLockFile; });
    EXPECT_EQ(now, before);
}

INSTANTIATE_TEST_SUITE_P(Faults, LockFileRefused,
                         testing::Values(LockFileCase{"ReadOnlyFileSystem", "open:EROFS", true},
                                         LockFileCase{"RefusedWhereDataIsWritable", "open:EACCES", false},
                                         // An NFS mount whose lock service cannot be reached.
                                         LockFileCase{"NoLockService", "lock:ENOLCK", false}),
                         t::caseName<LockFileCase>);

}  // namespace

namespace {

// Whoever may write into the folder may take the lock: a new lock file has
// the folder's write bits, whatever the creator's umask.
TEST(WriterLock, ANewLockFileIsWritableByWhoeverMayWriteTheFolder) {
    struct Case {
        mode_t folder;
        mode_t lock;
    };
    const mode_t old = umask(022);
    for (const Case& c : {Case{0755, 0644}, Case{0775, 0664}, Case{0777, 0666}}) {
        SCOPED_TRACE(c.folder);
        TempDrive drive;
        ASSERT_EQ(chmod((drive.root() + "/zolt").c_str(), c.folder), 0);
        EXPECT_EQ(t::runBatch("trav0304", drive.root(), "NO\r").status, 0);
        struct stat st;
        ASSERT_EQ(stat(drive.path("zolt.lck").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.lock);
    }
    umask(old);
}

}  // namespace

namespace {

// A kernel without open file description locks: the classic record lock
// takes their place, and a second writer is refused all the same.
TEST(WriterLock, WithoutOpenFileDescriptionLocksTheClassicLockHolds) {
    TempDrive drive;
    fill(drive);
    Session first(t::withFaults("zolt04", drive, "lock.ofd:EINVAL", "zolt.lck"));
    ASSERT_TRUE(t::reachBookScreen(first));
    Session second(t::withFaults("zolt04", drive, "lock.ofd:EINVAL", "zolt.lck"));
    t::expectFatalEnd(second, drive, permissionDenied, "ZOLT04  ", 2);
    const std::string after = noteRows(second);
    EXPECT_NE(after.find("processo " + std::to_string(first.pid()) + ")"), std::string::npos) << second.dump();
    first.key("F8");
    EXPECT_EQ(first.waitExit(), 0);
}

}  // namespace
