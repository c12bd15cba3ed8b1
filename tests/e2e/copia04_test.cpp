// copia04: the dated copy of the data files, beside a zolt04 that saves,
// on a missing or full destination, and --keep.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/manager_fixture.h"

namespace {

namespace fs = std::filesystem;
using zolt::test::Book;
using zolt::test::Borrower;
using zolt::test::HoldMark;
using zolt::test::Session;
using zolt::test::TempDrive;
using zolt::test::BatchResult;

constexpr std::string_view kCopy = ZOLT_BIN_DIR "/copia04";

const std::vector<Book> kBooks = {
    {1, "Primo", "Autore Uno", "ABC", "Editrice Uno"},
    {2, "Secondo", "Autore Due", "DEF", "Editrice Due"},
    {3, "Terzo", "Autore Tre", "GHI", "Editrice Tre"},
};
const std::vector<Borrower> kBorrowers = {{1, "Rossi", "Luca", "0612345", "Via Larga 1"}};

// The first book as the k-th save leaves it: its title and its publisher
// change, one in each half of the record.
Book version(int k) {
    Book b = kBooks[0];
    b.title = "Versione " + std::to_string(k);
    b.publisher = "Editrice della versione " + std::to_string(k);
    return b;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The entries of a folder, sorted; folders end in "/".
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        names.push_back(e.path().filename().string() + (e.is_directory() && !e.is_symlink() ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The dated folders under dest, oldest first.
std::vector<fs::path> copies(const fs::path& dest) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dest)) {
        if (e.is_directory() && e.path().filename().string().starts_with("zolt-")) found.push_back(e.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

class Copia04 : public testing::Test {
protected:
    void SetUp() override {
        drive.write("biblio.004", zolt::test::booksFile(kBooks));
        drive.write("utenti.004", zolt::test::usersFile(kBorrowers));
        dest = drive.root() + "/copie";
        fs::create_directory(dest);
    }

    BatchResult copy(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {},
                     bool faultShim = false) {
        return zolt::test::runBatch({.program = std::string(kCopy), .args = std::move(args), .drive = drive.root(),
                                     .env = std::move(env), .faultShim = faultShim},
                                    "");
    }

    std::unique_ptr<Session> startManager(Session::Options options = {}) {
        options.program = "zolt04";
        options.drive = drive.root();
        auto s = std::make_unique<Session>(options);
        EXPECT_TRUE(zolt::test::reachBookScreen(*s));
        return s;
    }

    // M on the first book with a new title, up to "Premi S per salvare..".
    static testing::AssertionResult retitle(Session& s, int k) {
        s.type("m");
        const Book b = version(k);
        namespace t = zolt::test;
        if (auto ok = t::answerAll(s,
                                   {{t::kAskModify, "s"},
                                    {t::kAskRecordCode, ""},
                                    {t::kAskTitle, b.title},
                                    {t::kAskAuthor, b.author},
                                    {t::kAskClassification, b.classification},
                                    {t::kAskPublisher, b.publisher}},
                                   t::kMessagePrompt);
            !ok)
            return ok;
        return s.waitForText(t::kPressSToSave);
    }

    static testing::AssertionResult askSave(Session& s) {
        s.type("S");
        return zolt::test::answer(s, zolt::test::kAskSave, "s", zolt::test::kMessagePrompt);
    }

    TempDrive drive;
    fs::path dest;
};

// Each slot of a copied book file is a whole record that the file had or a
// save wrote, and the slot tails are untouched.
testing::AssertionResult wholeRecords(const std::string& copied, int saves) {
    const std::string original = zolt::test::booksFile(kBooks);
    if (copied.size() != original.size()) return testing::AssertionFailure() << "length " << copied.size();
    std::vector<std::string> firstSlot = {original.substr(0, 128)};
    for (int k = 1; k <= saves; ++k) {
        std::string slot = zolt::test::recordBytes(version(k));
        slot.resize(128, '\xEE');
        firstSlot.push_back(slot);
    }
    if (std::find(firstSlot.begin(), firstSlot.end(), copied.substr(0, 128)) == firstSlot.end())
        return testing::AssertionFailure() << "slot 1 is no record a save wrote: " << copied.substr(0, 128);
    if (copied.substr(128) != original.substr(128)) return testing::AssertionFailure() << "slots 2-3 changed";
    return testing::AssertionSuccess();
}

TEST_F(Copia04, CopiesStayWholeBesideAManagerSavingInALoop) {
    auto manager = startManager();
    constexpr int kSaves = 20;
    for (int k = 1; k <= kSaves; ++k) {
        ASSERT_TRUE(retitle(*manager, k));
        // The copy starts with the save and runs beside it.
        Session copier({.program = std::string(kCopy), .args = {dest.string()}, .drive = drive.root()});
        ASSERT_TRUE(askSave(*manager));
        ASSERT_TRUE(manager->waitForText(zolt::test::kSaved)) << "save " << k;
        ASSERT_EQ(copier.waitExit(30000), 0) << "copy " << k;
        ASSERT_TRUE(copier.waitForText("copia04: copia fatta in " + dest.string() + "/zolt-"));
        ASSERT_TRUE(zolt::test::barrier(*manager));
    }
    // Every save made, every copy whole.
    const std::string last = drive.read("biblio.004");
    EXPECT_EQ(last.substr(0, 112), zolt::test::recordBytes(version(kSaves)));
    const std::vector<fs::path> made = copies(dest);
    ASSERT_EQ(made.size(), static_cast<std::size_t>(kSaves));
    for (const fs::path& c : made) {
        SCOPED_TRACE(c.string());
        EXPECT_TRUE(wholeRecords(fileText(c / "biblio.004"), kSaves));
        EXPECT_EQ(fileText(c / "utenti.004"), drive.read("utenti.004"));
    }
}

// A save caught between the two halves of its write (the first write moves
// half the record, the second waits): the copy waits for the save's lock and
// takes the whole new record, never the torn one on the disk meanwhile.
TEST_F(Copia04, ACopyWaitsForASaveCaughtHalfWritten) {
    HoldMark mark{drive.root() + "/held"};
    Session::Options options = zolt::test::faultOptions("pwrite:short:1,pwrite:hold:2", drive.path("biblio.004"));
    options.env.emplace_back("ZOLT_FAULT_HOLD_MARK", mark.path());
    auto manager = startManager(options);
    ASSERT_TRUE(retitle(*manager, 1));
    ASSERT_TRUE(askSave(*manager));
    ASSERT_TRUE(mark.waitHeld());
    const std::string torn = drive.read("biblio.004");
    ASSERT_NE(torn.substr(0, 112), zolt::test::recordBytes(version(1)));
    ASSERT_NE(torn.substr(0, 112), zolt::test::recordBytes(kBooks[0])) << "the save did not write its first half";

    auto copying = std::async(std::launch::async, [&] { return copy({dest.string()}); });
    EXPECT_EQ(copying.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout)
        << "the copy did not wait for the save";
    manager->send("x");  // lets the save go on; then X, answered no
    ASSERT_TRUE(zolt::test::answer(*manager, zolt::test::kExitQuestion, "n", zolt::test::kMessagePrompt));
    EXPECT_EQ(drive.read("biblio.004").substr(0, 112), zolt::test::recordBytes(version(1))) << "the save was not made";
    const BatchResult run = copying.get();
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<fs::path> made = copies(dest);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(fileText(made[0] / "biblio.004").substr(0, 112), zolt::test::recordBytes(version(1)));
    EXPECT_EQ(fileText(made[0] / "biblio.004"), drive.read("biblio.004"));
}

// A copy caught in its read of the book file: the save waits for it, and
// is made once the copy has read the file.
TEST_F(Copia04, ASaveWaitsForACopyReadingTheFile) {
    auto manager = startManager();
    ASSERT_TRUE(retitle(*manager, 1));
    HoldMark mark{drive.root() + "/held"};
    Session copier({.program = std::string(kCopy),
                    .args = {dest.string()},
                    .drive = drive.root(),
                    .env = {{"ZOLT_FAULT", "pread:hold:1"},
                            {"ZOLT_FAULT_PATH", drive.path("biblio.004")},
                            {"ZOLT_FAULT_HOLD_MARK", mark.path()}},
                    .faultShim = true});
    ASSERT_TRUE(mark.waitHeld());
    ASSERT_TRUE(askSave(*manager));
    EXPECT_FALSE(manager->waitForText(zolt::test::kSaved, 700)) << "the save did not wait for the copy";
    EXPECT_EQ(drive.read("biblio.004"), zolt::test::booksFile(kBooks));
    copier.send("\r");
    ASSERT_EQ(copier.waitExit(30000), 0);
    ASSERT_TRUE(manager->waitForText(zolt::test::kSaved));
    EXPECT_EQ(drive.read("biblio.004").substr(0, 112), zolt::test::recordBytes(version(1)));
    const std::vector<fs::path> made = copies(dest);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(fileText(made[0] / "biblio.004"), zolt::test::booksFile(kBooks));
}

// A save waiting for a copy's read lock (here the test's own, held for the
// whole test) still serves the ways out: F8 ends the program at once, a
// break ends it as in an answer; nothing is written either way.
TEST_F(Copia04, TheWaysOutAreServedWhileASaveWaits) {
    struct WayOut {
        const char* name;
        std::string key;
        int status;
    };
    const WayOut ways[] = {{"F8", Session::keyBytes("F8"), 0}, {"Ctrl+C", "\x03", 130}};
    for (const WayOut& way : ways) {
        SCOPED_TRACE(way.name);
        const int reader = open(drive.path("biblio.004").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        flock range{};
        range.l_type = F_RDLCK;
        range.l_whence = SEEK_SET;
        ASSERT_EQ(fcntl(reader, F_OFD_SETLK, &range), 0);
        auto manager = startManager();
        ASSERT_TRUE(retitle(*manager, 1));
        ASSERT_TRUE(askSave(*manager));
        // The answer read: the save waits for the lock now.
        ASSERT_TRUE(manager->inputTaken());
        manager->send(way.key);
        if (way.status == 130) {
            ASSERT_TRUE(manager->waitForText(zolt::test::kExitRequest));
            EXPECT_EQ(manager->pressUntilExit(), way.status);
        } else {
            EXPECT_EQ(manager->waitExit(), way.status);
        }
        close(reader);
        EXPECT_EQ(drive.read("biblio.004"), zolt::test::booksFile(kBooks));
    }
}

// A copy ended on its way (killed while it writes into DEST, as a timeout
// or a power cut would end it) leaves no folder that passes for a copy:
// --keep counts none, and the next run clears away what it left.
TEST_F(Copia04, ACopyEndedOnItsWayLeavesNoCopy) {
    const fs::path older = dest / "zolt-20200101-000000";
    fs::create_directory(older);
    for (const char* name : {"biblio.004", "utenti.004"}) std::ofstream(older / name) << drive.read(name);
    for (int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sigabbrev_np(sig));
        // The second file's write waits: the first is whole in the new copy.
        HoldMark mark{drive.root() + "/held-" + std::to_string(sig)};
        Session copier({.program = std::string(kCopy),
                        .args = {dest.string()},
                        .drive = drive.root(),
                        .env = {{"ZOLT_FAULT", "write:hold:2"},
                                {"ZOLT_FAULT_PATH", dest.string()},
                                {"ZOLT_FAULT_HOLD_MARK", mark.path()}},
                        .faultShim = true});
        ASSERT_TRUE(mark.waitHeld());
        copier.signal(sig);
        EXPECT_EQ(copier.waitExit(), 128 + sig);
        EXPECT_EQ(copies(dest), std::vector<fs::path>{older});
    }
    const BatchResult run = copy({"--keep", "2", dest.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<fs::path> made = copies(dest);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0], older);
    EXPECT_EQ(fileText(made[1] / "utenti.004"), drive.read("utenti.004"));
    EXPECT_EQ(entries(dest),
              (std::vector<std::string>{older.filename().string() + "/", made[1].filename().string() + "/"}));
}

TEST_F(Copia04, CopiesEachFileAsItIsAndTouchesNoDataFile) {
    drive.write("biblio.dat", std::string(107, 'V'));
    ASSERT_EQ(chmod(drive.path("utenti.004").c_str(), 0640), 0);
    const std::vector<std::string> before = drive.names();
    const BatchResult run = copy({dest.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<fs::path> made = copies(dest);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(run.out, "copia04: copia fatta in " + made[0].string() + " (biblio.004 384 byte, utenti.004 " +
                           std::to_string(drive.size("utenti.004")) + " byte, biblio.dat 107 byte)\n");
    EXPECT_EQ(entries(made[0]), (std::vector<std::string>{"biblio.004", "biblio.dat", "utenti.004"}));
    for (const char* name : {"biblio.004", "utenti.004", "biblio.dat"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fileText(made[0] / name), drive.read(name));
    }
    struct stat st;
    ASSERT_EQ(stat((made[0] / "utenti.004").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the copy shows more than the file it copies";
    EXPECT_EQ(drive.names(), before);

    // Only what is there: a folder without the borrowers' file.
    fs::remove(drive.path("utenti.004"));
    fs::remove(drive.path("biblio.dat"));
    const BatchResult alone = copy({dest.string()});
    ASSERT_EQ(alone.status, 0) << alone.err;
    ASSERT_EQ(copies(dest).size(), 2u);
    EXPECT_EQ(entries(copies(dest)[1]), (std::vector<std::string>{"biblio.004"}));
    EXPECT_FALSE(drive.exists("utenti.004"));
}

// Every failure: status 1, one line on standard error naming it, nothing on
// standard output, no dated folder left behind, the older copy untouched
// (--keep removes nothing after a failed copy).
TEST_F(Copia04, FailuresLeaveNoCopyAndSayWhyInOneLine) {
    const fs::path older = dest / "zolt-20200101-000000";
    fs::create_directory(older);
    std::ofstream(older / "biblio.004") << "vecchia";
    const std::string missing = drive.root() + "/nessuna";
    const std::string aFile = drive.path("biblio.004");
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        std::string fault;  // rules for the shim, on files under dest
        std::string text;   // in the line
    };
    const Case cases[] = {
        {"missing destination", std::string(kCopy), {"--keep", "1", missing}, "",
         zolt::test::errorText::pathNotFound + ": la cartella " + missing + " non esiste"},
        {"destination not a folder", std::string(kCopy), {aFile}, "", aFile + " non \u00e8 una cartella"},
        {"disk full on the second file", std::string(kCopy), {"--keep", "1", dest.string()}, "write:ENOSPC:2",
         zolt::test::errorText::diskFull + ": " + dest.string() + "/zolt-"},
        {"input/output error on a sync", std::string(kCopy), {"--keep", "1", dest.string()}, "fsync:EIO:1",
         zolt::test::errorText::deviceError + ": " + dest.string() + "/zolt-"},
        {"a copy refused by the permissions", std::string(kCopy), {"--keep", "1", dest.string()},
         "open.creat:EACCES:1", zolt::test::errorText::permissionDenied + ": " + dest.string() + "/zolt-"},
        {"a sync the file system cannot make", std::string(kCopy), {"--keep", "1", dest.string()}, "fsync:EINVAL:1",
         zolt::test::errorText::pathAccess + ": " + dest.string() + "/zolt-"},
        {"file-size limit", "/usr/bin/prlimit", {"--fsize=200", std::string(kCopy), dest.string()}, "",
         zolt::test::errorText::diskFull + ": " + dest.string() + "/zolt-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> env;
        if (!c.fault.empty()) env = {{"ZOLT_FAULT", c.fault}, {"ZOLT_FAULT_PATH", dest.string()}};
        const BatchResult run = zolt::test::runBatch(
            {.program = c.program, .args = c.args, .drive = drive.root(), .env = env, .faultShim = !c.fault.empty()},
            "");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("copia04: ")) << run.err;
        EXPECT_NE(run.err.find(c.text), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(entries(dest), (std::vector<std::string>{"zolt-20200101-000000/"}));
        EXPECT_EQ(fileText(older / "biblio.004"), "vecchia");
    }
}

// --keep N leaves the newest N copies of copia04 and everything else.
TEST_F(Copia04, KeepRemovesOnlyItsOwnOldestCopies) {
    const auto folderWith = [&](const std::string& name, std::vector<std::string> files) {
        fs::create_directory(dest / name);
        for (const std::string& f : files) std::ofstream(dest / name / f) << "x";
    };
    folderWith("zolt-20200101-000000", {"biblio.004", "utenti.004"});
    folderWith("zolt-20200102-000000", {"biblio.004"});
    folderWith("zolt-20200102-000000-2", {"biblio.004", "utenti.004", "biblio.dat"});
    folderWith("zolt-20200103-000000", {"biblio.004", "nota.txt"});  // someone's own file in it
    folderWith("zolt-2020-01-04", {"biblio.004"});                   // not a name copia04 makes
    folderWith("altro", {"biblio.004"});
    std::ofstream(dest / "zolt-20200105-000000") << "un file, non una cartella";
    folderWith("zolt-20200106-000000", {});  // an empty one is copia04's, emptied
    const fs::path elsewhere = drive.root() + "/altrove";
    fs::create_directory(elsewhere);
    std::ofstream(elsewhere / "biblio.004") << "x";
    fs::create_directory_symlink(elsewhere, dest / "zolt-20200107-000000");

    const BatchResult run = copy({"--keep", "2", dest.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<fs::path> made = copies(dest);
    const std::string fresh = made.back().filename().string();
    EXPECT_NE(run.out.find("; tolte le 3 copie pi\u00f9 vecchie"), std::string::npos) << run.out;
    std::vector<std::string> expected = {"altro/",
                                         "zolt-2020-01-04/",
                                         "zolt-20200103-000000/",
                                         "zolt-20200105-000000",
                                         "zolt-20200106-000000/",
                                         "zolt-20200107-000000",
                                         fresh + "/"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(dest), expected);
    EXPECT_TRUE(fs::exists(elsewhere / "biblio.004"));

    const BatchResult again = copy({"--keep=1", dest.string()});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("; tolte le 2 copie pi\u00f9 vecchie"), std::string::npos) << again.out;
    EXPECT_EQ(copies(dest).size(), 4u);  // the newest, and the three that are not copia04's

    // The copy just made is kept even where an older one sorts after it (a
    // clock set back), and copies within one second sort in their order.
    folderWith("zolt-99991231-235959", {"biblio.004"});
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const BatchResult last = copy({"--keep", "1", dest.string()});
        ASSERT_EQ(last.status, 0) << last.err;
        const std::size_t at = last.out.find(dest.string() + "/");
        ASSERT_NE(at, std::string::npos) << last.out;
        const std::string named = last.out.substr(at, last.out.find(' ', at) - at);
        EXPECT_TRUE(fs::exists(fs::path(named) / "biblio.004")) << named << " was removed";
        EXPECT_FALSE(fs::exists(dest / "zolt-99991231-235959"));
        EXPECT_EQ(copies(dest).size(), 4u);
    }
}

TEST_F(Copia04, CommandLineMistakesAreRefusedWithStatus2) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string text;
    };
    const Case cases[] = {
        {"no destination", {}, "copia04: manca la cartella DEST in cui copiare"},
        {"two destinations", {"a", "b"}, "copia04: una sola cartella DEST, non 2"},
        {"keep without a number", {"--keep"}, "argomento non valido: '--keep'"},
        {"keep zero", {"--keep", "0", "a"}, "argomento non valido: '--keep 0'"},
        {"keep not a number", {"--keep=tre", "a"}, "argomento non valido: '--keep=tre'"},
        {"unknown option", {"--tutto", "a"}, "argomento non valido: '--tutto'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BatchResult run = copy(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.text), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_TRUE(copies(dest).empty());
    const BatchResult help = copy({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Uso: copia04 [--keep N] [--help] [--version] DEST\n")) << help.out;
}

}  // namespace
