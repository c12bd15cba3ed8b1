// tabulo04 replaces each text file only by a whole new one, written beside it
// under a temporary name and renamed over it: a file-size limit leaves
// yesterday's export as it was; a symbolic link keeps pointing where it
// pointed, at the new text; a FIFO is written into as before; temporary
// files of a killed run are cleared by the next one, those still being
// written are not.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/reliability.h"

namespace {

using zolt::test::TempDrive;
namespace t = zolt::test;
namespace fs = std::filesystem;

constexpr std::string_view kRun = "1\rSI\r";

struct Export {
    std::string books, users, booksText, usersText;
};

// The databases and what a whole export of them writes.
Export reference() {
    TempDrive drive;
    t::zoltdata(drive, "books 60");
    t::zoltdata(drive, "users 40");
    EXPECT_EQ(t::runBatch("tabulo04", drive.root(), kRun).status, 0);
    return {drive.read("biblio.004"), drive.read("utenti.004"), drive.read("biblio.txt"), drive.read("utenti.txt")};
}

void putDatabases(const TempDrive& drive, const Export& e) {
    drive.write("biblio.004", e.books);
    drive.write("utenti.004", e.users);
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kOldBooks = "yesterday's books\r\n";
const std::string kOldUsers = "yesterday's borrowers\r\n";

// A text past the file-size limit: the program ends on its fatal report
// ("Disco pieno", status 1: the limit never kills it, SIGXFSZ is ignored),
// yesterday's export is untouched and no temporary file is left; the next
// run finds nothing to clear up.
TEST(ExportReplacement, FileSizeLimitLeavesTheOldExportWhole) {
    const Export e = reference();
    ASSERT_GT(e.booksText.size(), 3000u);
    TempDrive drive;
    putDatabases(drive, e);
    drive.write("biblio.txt", kOldBooks);
    drive.write("utenti.txt", kOldUsers);
    const std::vector<std::string> before = drive.names();
    zolt::test::Session::Options limited{.program = "/usr/bin/prlimit",
                                         .args = {"--fsize=3000", t::programPath("tabulo04")},
                                         .drive = drive.root()};
    const t::BatchResult run = t::runBatch(limited, kRun);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_TRUE(t::lastLine(run.out).starts_with(t::reportHead(t::errorText::diskFull, "TABULO04"))) << run.out;
    EXPECT_EQ(t::temporaries(drive), std::vector<std::string>{});
    EXPECT_EQ(drive.names(), before);
    EXPECT_EQ(drive.read("biblio.txt"), kOldBooks);
    EXPECT_EQ(drive.read("utenti.txt"), kOldUsers);

    ASSERT_EQ(t::runBatch("tabulo04", drive.root(), "1\rNO\r").status, 0);
    EXPECT_EQ(t::temporaries(drive), std::vector<std::string>{});
    EXPECT_EQ(drive.read("biblio.txt"), kOldBooks);
}

// The new text has the rights the old one had.
TEST(ExportReplacement, KeepsTheRightsOfTheFileItReplaces) {
    const Export e = reference();
    TempDrive drive;
    putDatabases(drive, e);
    drive.write("biblio.txt", kOldBooks);
    ASSERT_EQ(chmod(drive.path("biblio.txt").c_str(), 0640), 0);
    ASSERT_EQ(t::runBatch("tabulo04", drive.root(), kRun).status, 0);
    EXPECT_EQ(drive.read("biblio.txt"), e.booksText);
    struct stat st;
    ASSERT_EQ(stat(drive.path("biblio.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A text file that is a symbolic link: the file it points to gets the new
// text, the link stays as it was (a dangling one too: its target is made).
TEST(ExportReplacement, ASymbolicLinkKeepsPointingAtTheNewText) {
    const Export e = reference();
    TempDrive drive;
    putDatabases(drive, e);
    const std::string elsewhere = drive.root() + "/archivio";
    fs::create_directory(elsewhere);
    writeFile(elsewhere + "/libri.txt", kOldBooks);
    fs::create_symlink("../archivio/libri.txt", drive.path("biblio.txt"));
    fs::create_symlink(elsewhere + "/utenti-nuovo.txt", drive.path("utenti.txt"));

    ASSERT_EQ(t::runBatch("tabulo04", drive.root(), kRun).status, 0);
    EXPECT_TRUE(fs::is_symlink(drive.path("biblio.txt")));
    EXPECT_EQ(fs::read_symlink(drive.path("biblio.txt")), "../archivio/libri.txt");
    EXPECT_EQ(readFile(elsewhere + "/libri.txt"), e.booksText);
    EXPECT_TRUE(fs::is_symlink(drive.path("utenti.txt")));
    EXPECT_EQ(readFile(elsewhere + "/utenti-nuovo.txt"), e.usersText);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(elsewhere)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"libri.txt", "utenti-nuovo.txt"}));
    EXPECT_EQ(t::temporaries(drive), std::vector<std::string>{});
}

// A FIFO is not replaced but written into, as before: the reader gets the
// whole text and the FIFO stays.
TEST(ExportReplacement, AFifoIsWrittenIntoDirectly) {
    const Export e = reference();
    ASSERT_LT(e.usersText.size(), 60000u);  // fits the pipe: the run never waits for the reader
    TempDrive drive;
    putDatabases(drive, e);
    ASSERT_EQ(mkfifo(drive.path("utenti.txt").c_str(), 0600), 0);
    const int reader = open(drive.path("utenti.txt").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    ASSERT_EQ(t::runBatch("tabulo04", drive.root(), kRun).status, 0);
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    close(reader);
    EXPECT_EQ(got, e.usersText);
    EXPECT_TRUE(fs::is_fifo(drive.path("utenti.txt")));
    EXPECT_EQ(drive.read("biblio.txt"), e.booksText);
    EXPECT_EQ(t::temporaries(drive), std::vector<std::string>{});
}

// What a SIGKILL left is removed; what a running export is writing (its
// temporary file locked) is not, nor anything that only looks alike: a name
// of another shape (a user's own "tesi.odt.tmp-2024" included), a folder or
// a link of the right shape, the temporary file of a file that is no export.
TEST(ExportReplacement, NextRunClearsOnlyWhatKilledRunsLeft) {
    TempDrive drive;
    drive.write(".biblio.txt.zolt-tmp.Ab3dEf6hIj9L", "half a text");
    drive.write(".utenti.csv.zolt-tmp.000000000000", "half a CSV file");
    drive.write("UTENTI.TXT", kOldUsers);
    drive.write(".UTENTI.TXT.zolt-tmp.zzzzzzzzzzzz", "half another");
    drive.write(".biblio.txt.zolt-tmp.BeingWritten", "being written");
    drive.write(".biblio.txt.zolt-tmp.short", "not ours");
    drive.write(".biblio.txt.zolt-tmp.Ab3dEf6hIj9-", "not ours");
    drive.write(".biblio.dat.zolt-tmp.Ab3dEf6hIj9L", "not an export");
    drive.write("biblio.txt.tmp-4242", "a name someone chose");
    fs::create_directory(drive.path(".biblio.csv.zolt-tmp.AFolderAFold"));
    const std::string outside = drive.root() + "/tesi.odt";
    writeFile(outside, "a thesis");
    fs::create_symlink(outside, drive.path(".biblio.txt.zolt-tmp.ALinkALinkAL"));
    const int writer = open(drive.path(".biblio.txt.zolt-tmp.BeingWritten").c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    flock range{};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(writer, F_OFD_SETLK, &range), 0);

    ASSERT_EQ(t::runBatch("tabulo04", drive.root(), "1\rNO\r").status, 0);
    close(writer);
    EXPECT_EQ(drive.names(),
              (std::vector<std::string>{".biblio.csv.zolt-tmp.AFolderAFold", ".biblio.dat.zolt-tmp.Ab3dEf6hIj9L",
                                        ".biblio.txt.zolt-tmp.ALinkALinkAL", ".biblio.txt.zolt-tmp.Ab3dEf6hIj9-",
                                        ".biblio.txt.zolt-tmp.BeingWritten", ".biblio.txt.zolt-tmp.short",
                                        "UTENTI.TXT", "biblio.txt.tmp-4242"}));
    EXPECT_EQ(readFile(outside), "a thesis");
}

}  // namespace
