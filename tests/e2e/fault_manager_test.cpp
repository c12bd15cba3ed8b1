// zolt04 against a failing host, reached for real through the preloaded
// fault shim: a full disk at S, a read-only file system, refused and locked
// opens, too many files, a device error while moving. Each ends on the fatal
// report with the failing file closed, what was saved before intact on disk,
// and exit status 1 once the exit request is answered.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/reliability.h"

namespace {

using zolt::test::cp437;
using zolt::test::Session;
using zolt::test::TempDrive;
namespace t = zolt::test;

constexpr std::string_view kManagerField = "ZOLT04  ";

const std::string kDiskFull = "Disco pieno";
const std::string kPermissionDenied = "Permesso negato";
const std::string kPathAccess = "Errore di accesso al percorso di ricerca del file";
const std::string kTooManyFiles = "Troppi file";
const std::string kDeviceError = "Errore di I/O su periferica";

Session::Options faulty(const TempDrive& drive, std::string fault, std::string file) {
    return {.program = "zolt04",
            .drive = drive.root(),
            .env = {{"ZOLT_FAULT", std::move(fault)}, {"ZOLT_FAULT_PATH", std::move(file)}},
            .faultShim = true};
}

// The report is up: the program holds none of the data files any more, and
// a key that answers the exit request ends it with status 1.
void expectFatalEnd(Session& s, const TempDrive& drive, std::string_view text, int reportRow = 23) {
    t::expectFatalReport(s, text, kManagerField, reportRow);
    EXPECT_EQ(t::openDataFiles(s.pid(), drive.root()), std::vector<std::string>{});
    EXPECT_TRUE(s.running());
    EXPECT_EQ(s.pressUntilExit(), 1);
}

// The file as it was, but slot `slot` retitled as S writes it.
std::string retitled(std::string file, int slot, std::string_view title) {
    zolt::BookRecord book;
    const std::size_t start = static_cast<std::size_t>(slot - 1) * 128;
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(start), book.bytes.size(), book.bytes.begin());
    book.setTitle(title);
    std::copy(book.bytes.begin(), book.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(start));
    return file;
}

// The first save goes through, the second fails: the first is on disk whole.
struct SaveFault {
    const char* fault;
    std::string text;
    bool secondWritten;  // the failure comes after the write (at the sync)
};
void PrintTo(const SaveFault& c, std::ostream* out) { *out << c.fault; }

class SecondSaveFails : public testing::TestWithParam<SaveFault> {};

TEST_P(SecondSaveFails, FirstSaveStaysWhole) {
    const SaveFault& c = GetParam();
    TempDrive drive;
    t::zoltdata(drive, "books 3");
    const std::string before = drive.read("biblio.004");
    Session s(faulty(drive, c.fault, "biblio.004"));
    ASSERT_TRUE(t::reachBookScreen(s));
    // The book screen holds its file for its whole run.
    EXPECT_EQ(t::openDataFiles(s.pid(), drive.root()), std::vector<std::string>{"biblio.004"});

    ASSERT_TRUE(t::retitle(s, "Primo salvataggio"));
    ASSERT_TRUE(t::confirmSave(s));
    ASSERT_TRUE(s.waitForText("RECORD CORRENTE SALVATO!"));
    s.type("p");
    ASSERT_TRUE(s.waitForRow(7, "Codice:           2 "));
    ASSERT_TRUE(t::retitle(s, "Secondo salvataggio"));
    ASSERT_TRUE(t::confirmSave(s));
    expectFatalEnd(s, drive, c.text);

    std::string expected = retitled(before, 1, "Primo salvataggio");
    if (c.secondWritten) expected = retitled(expected, 2, "Secondo salvataggio");
    EXPECT_EQ(drive.read("biblio.004"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SecondSaveFails,
    testing::Values(SaveFault{"pwrite:ENOSPC:2", kDiskFull, false},
                    SaveFault{"pwrite:EDQUOT:2", kDiskFull, false},
                    // A full disk noticed only when the data go out (delayed allocation).
                    SaveFault{"fdatasync:ENOSPC:2", kDiskFull, true},
                    SaveFault{"pwrite:EIO:2", kDeviceError, false},
                    SaveFault{"fdatasync:EIO:2", kDeviceError, true}),
    [](const testing::TestParamInfo<SaveFault>& param) {
        std::string name = param.param.fault;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// Opened for reading alone (the host refused writing): browsing works, S fails.
struct ReadOnlyCase {
    const char* name;
    const char* fault;
    std::string text;
};
void PrintTo(const ReadOnlyCase& c, std::ostream* out) { *out << c.fault; }

class ReadOnlyBookFile : public testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReadOnlyBookFile, BrowsesThenRefusesTheSave) {
    const ReadOnlyCase& c = GetParam();
    TempDrive drive;
    t::zoltdata(drive, "books 3");
    const std::string before = drive.read("biblio.004");
    Session s(faulty(drive, c.fault, "biblio.004"));
    ASSERT_TRUE(t::reachBookScreen(s));
    s.type("p");
    ASSERT_TRUE(s.waitForRow(7, "Codice:           2 "));
    ASSERT_TRUE(t::retitle(s, "Non si salva"));
    ASSERT_TRUE(t::confirmSave(s));
    expectFatalEnd(s, drive, c.text);
    EXPECT_EQ(drive.read("biblio.004"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ReadOnlyBookFile,
    testing::Values(ReadOnlyCase{"ReadOnlyFileSystem", "open.rw:EROFS,open.wo:EROFS", kPermissionDenied},
                    ReadOnlyCase{"NoWritePermission", "open.rw:EACCES,open.wo:EACCES", kPathAccess}),
    [](const testing::TestParamInfo<ReadOnlyCase>& param) { return std::string(param.param.name); });

// Opens refused outright: the manager ends as the book screen starts or as
// the first book's borrower is looked up, with the book file closed.
struct OpenCase {
    const char* name;
    const char* fault;
    const char* file;
    std::string text;
    int reportRow;  // 23 from the frame's last row; 15 from the loan line
};
void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.fault << " on " << c.file; }

class OpenRefused : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenRefused, EndsOnTheReport) {
    const OpenCase& c = GetParam();
    TempDrive drive;
    t::zoltdata(drive, "books 3");
    t::zoltdata(drive, "users 2");
    t::zoltdata(drive, "loans 1:2");
    const std::string books = drive.read("biblio.004");
    const std::string users = drive.read("utenti.004");
    Session s(faulty(drive, c.fault, c.file));
    ASSERT_TRUE(s.waitForRow(25, t::kPressToStart));
    s.type(" ");
    expectFatalEnd(s, drive, c.text, c.reportRow);
    EXPECT_EQ(drive.read("biblio.004"), books);
    EXPECT_EQ(drive.read("utenti.004"), users);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, OpenRefused,
    testing::Values(OpenCase{"Permission", "open:EACCES", "biblio.004", kPathAccess, 23},
                    OpenCase{"LockConflict", "open:EAGAIN", "biblio.004", kPermissionDenied, 23},
                    OpenCase{"ReadOnlyFileSystem", "open:EROFS", "biblio.004", kPermissionDenied, 23},
                    OpenCase{"TooManyFiles", "open:EMFILE", "biblio.004", kTooManyFiles, 23},
                    // The borrower of the first book, looked up with the book file open.
                    OpenCase{"TooManyFilesAtTheBorrower", "open:EMFILE", "utenti.004", kTooManyFiles, 15},
                    OpenCase{"SystemFileTableFull", "open:ENFILE", "utenti.004", kTooManyFiles, 15},
                    OpenCase{"BorrowerFileLocked", "open:EAGAIN", "utenti.004", kPermissionDenied, 15}),
    [](const testing::TestParamInfo<OpenCase>& param) { return std::string(param.param.name); });

// A device error on the third read of the book file: the move to book 3.
TEST(ReadFault, DeviceErrorWhileMoving) {
    TempDrive drive;
    t::zoltdata(drive, "books 4");
    const std::string before = drive.read("biblio.004");
    Session s(faulty(drive, "pread:EIO:3", "biblio.004"));
    ASSERT_TRUE(t::reachBookScreen(s));
    s.type("p");
    ASSERT_TRUE(s.waitForRow(7, "Codice:           2 "));
    s.type("p");
    expectFatalEnd(s, drive, kDeviceError);
    EXPECT_EQ(drive.read("biblio.004"), before);
}

}  // namespace
