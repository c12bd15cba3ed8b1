// zolt04 against a failing host, reached for real through the preloaded
// fault shim: a full disk or a device error at S, a read-only file system,
// refused and locked opens, too many files, a device error while moving. Each ends on the fatal
// report with the failing file closed, what was saved before intact on disk,
// and exit status 1 once the exit request is answered.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/reliability.h"

namespace {

using zolt::test::Session;
using zolt::test::TempDrive;
namespace t = zolt::test;

constexpr std::string_view kManagerField = "ZOLT04  ";

using namespace zolt::test::errorText;

Session::Options faulty(const TempDrive& drive, std::string fault, std::string file) {
    return t::withFaults("zolt04", drive, std::move(fault), std::move(file));
}

void expectFatalEnd(Session& s, const TempDrive& drive, std::string_view text, int reportRow = 23) {
    t::expectFatalEnd(s, drive, text, kManagerField, reportRow);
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

// Saves that fail: at the second save (a full disk, a device error), or at
// the first on a book file opened for reading alone because the host
// refused writing (a read-only file system, no write permission); browsing
// works until then. What the first save wrote is on disk whole.
struct SaveFault {
    const char* name;
    const char* fault;
    std::string text;
    bool firstSaves;     // the first save goes through, the second fails
    bool failingWritten; // the failure comes after the write (at the sync)
};
void PrintTo(const SaveFault& c, std::ostream* out) { *out << c.fault; }

class SaveFails : public testing::TestWithParam<SaveFault> {};

TEST_P(SaveFails, WhatWasSavedBeforeStaysWhole) {
    const SaveFault& c = GetParam();
    TempDrive drive;
    t::zoltdata(drive, "books 3");
    const std::string before = drive.read("biblio.004");
    Session s(faulty(drive, c.fault, "biblio.004"));
    ASSERT_TRUE(t::reachBookScreen(s));
    // The book screen holds its file for its whole run.
    EXPECT_EQ(t::openDataFiles(s.pid(), drive.root()), std::vector<std::string>{"biblio.004"});

    std::string expected = before;
    int slot = 1;
    if (c.firstSaves) {
        ASSERT_TRUE(t::retitle(s, "Primo salvataggio"));
        ASSERT_TRUE(t::confirmSave(s));
        ASSERT_TRUE(s.waitForText(t::kSaved));
        expected = retitled(expected, slot, "Primo salvataggio");
        s.type("p");
        ASSERT_TRUE(s.waitForRow(7, t::kCodeLabel + " 2 "));
        ++slot;
    }
    ASSERT_TRUE(t::retitle(s, "Non salvato"));
    ASSERT_TRUE(t::confirmSave(s));
    expectFatalEnd(s, drive, c.text);
    if (c.failingWritten) expected = retitled(expected, slot, "Non salvato");
    EXPECT_EQ(drive.read("biblio.004"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFails,
    testing::Values(SaveFault{"DiskFull", "pwrite:ENOSPC:2", diskFull, true, false},
                    SaveFault{"QuotaFull", "pwrite:EDQUOT:2", diskFull, true, false},
                    // A full disk noticed only when the data go out (delayed allocation).
                    SaveFault{"DiskFullAtTheSync", "fdatasync:ENOSPC:2", diskFull, true, true},
                    SaveFault{"DeviceError", "pwrite:EIO:2", deviceError, true, false},
                    SaveFault{"DeviceErrorAtTheSync", "fdatasync:EIO:2", deviceError, true, true},
                    SaveFault{"ReadOnlyFileSystem", "open.rw:EROFS,open.wo:EROFS", permissionDenied, false, false},
                    SaveFault{"NoWritePermission", "open.rw:EACCES,open.wo:EACCES", pathAccess, false, false}),
    [](const testing::TestParamInfo<SaveFault>& param) { return std::string(param.param.name); });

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
    testing::Values(OpenCase{"Permission", "open:EACCES", "biblio.004", pathAccess, 23},
                    OpenCase{"LockConflict", "open:EAGAIN", "biblio.004", permissionDenied, 23},
                    OpenCase{"ReadOnlyFileSystem", "open:EROFS", "biblio.004", permissionDenied, 23},
                    OpenCase{"TooManyFiles", "open:EMFILE", "biblio.004", tooManyFiles, 23},
                    // The borrower of the first book, looked up with the book file open.
                    OpenCase{"TooManyFilesAtTheBorrower", "open:EMFILE", "utenti.004", tooManyFiles, 15},
                    OpenCase{"SystemFileTableFull", "open:ENFILE", "utenti.004", tooManyFiles, 15},
                    OpenCase{"BorrowerFileLocked", "open:EAGAIN", "utenti.004", permissionDenied, 15}),
    [](const testing::TestParamInfo<OpenCase>& param) { return std::string(param.param.name); });

// A device error on the third read of the book file: the move to book 3.
TEST(ReadFault, DeviceErrorWhileMoving) {
    TempDrive drive;
    t::zoltdata(drive, "books 4");
    const std::string before = drive.read("biblio.004");
    Session s(faulty(drive, "pread:EIO:3", "biblio.004"));
    ASSERT_TRUE(t::reachBookScreen(s));
    s.type("p");
    ASSERT_TRUE(s.waitForRow(7, t::kCodeLabel + " 2 "));
    s.type("p");
    expectFatalEnd(s, drive, deviceError);
    EXPECT_EQ(drive.read("biblio.004"), before);
}

// ---- the borrower screen ---------------------------------------------------

// The borrower screen saves the same way: the first save whole on disk.
class BorrowerSaveFails : public testing::TestWithParam<SaveFault> {};

TEST_P(BorrowerSaveFails, WhatWasSavedBeforeStaysWhole) {
    const SaveFault& c = GetParam();
    TempDrive drive;
    t::zoltdata(drive, "users 3");
    const std::string before = drive.read("utenti.004");
    Session s(faulty(drive, c.fault, "utenti.004"));
    ASSERT_TRUE(t::reachBookScreen(s));
    ASSERT_TRUE(t::reachBorrowerScreen(s));
    EXPECT_EQ(t::openDataFiles(s.pid(), drive.root()), std::vector<std::string>{"utenti.004"});

    std::string expected = before;
    std::size_t slot = 1;
    auto resurnamed = [&](std::string_view surname) {
        zolt::UserRecord user;
        const std::string old = t::slotOf(expected, slot, zolt::UserRecord::kSize);
        std::copy(old.begin(), old.end(), user.bytes.begin());
        user.setSurname(surname);
        expected.replace((slot - 1) * 128, zolt::UserRecord::kSize, t::recordBytes(user));
    };
    if (c.firstSaves) {
        ASSERT_TRUE(t::resurname(s, "Primo"));
        ASSERT_TRUE(t::confirmSave(s));
        ASSERT_TRUE(s.waitForText(t::kSaved));
        resurnamed("Primo");
        s.type("p");
        ASSERT_TRUE(s.waitForRow(7, t::kUserCodeLabel + " 2 "));
        ++slot;
    }
    ASSERT_TRUE(t::resurname(s, "Mai"));
    ASSERT_TRUE(t::confirmSave(s));
    expectFatalEnd(s, drive, c.text);
    if (c.failingWritten) resurnamed("Mai");
    EXPECT_EQ(drive.read("utenti.004"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BorrowerSaveFails,
    testing::Values(SaveFault{"DiskFull", "pwrite:ENOSPC:2", diskFull, true, false},
                    SaveFault{"DiskFullAtTheSync", "fdatasync:ENOSPC:2", diskFull, true, true},
                    SaveFault{"ReadOnlyFileSystem", "open.rw:EROFS,open.wo:EROFS", permissionDenied, false, false}),
    [](const testing::TestParamInfo<SaveFault>& param) { return std::string(param.param.name); });

// ---- reads and opens inside the commands -----------------------------------

// A command that reads or opens a file and fails there: the search scans,
// the loan registration's borrower lookup, the loan query's book file.
struct CommandFault {
    const char* name;
    const char* fault;
    const char* file;
    std::string text;
    bool onBorrowers;     // the command runs on the borrower screen
    const char* keys;     // typed on the screen; answers end with CR
    int reportRow;
};
void PrintTo(const CommandFault& c, std::ostream* out) { *out << c.name; }

class CommandFails : public testing::TestWithParam<CommandFault> {};

TEST_P(CommandFails, EndsOnTheReport) {
    const CommandFault& c = GetParam();
    TempDrive drive;
    t::zoltdata(drive, "books 12");
    t::zoltdata(drive, "users 12");
    t::zoltdata(drive, "loans 3:1 7:1");
    const std::string books = drive.read("biblio.004");
    const std::string users = drive.read("utenti.004");
    Session s(faulty(drive, c.fault, c.file));
    ASSERT_TRUE(t::reachBookScreen(s));
    if (c.onBorrowers) {
        ASSERT_TRUE(t::reachBorrowerScreen(s));
    }
    s.type(c.keys);
    expectFatalEnd(s, drive, c.text, c.reportRow);
    EXPECT_EQ(drive.read("biblio.004"), books);
    EXPECT_EQ(drive.read("utenti.004"), users);
}

// Reads of the file counted from the program start: the first shows slot 1.
INSTANTIATE_TEST_SUITE_P(
    Faults, CommandFails,
    testing::Values(
        CommandFault{"TitleSearchReadFails", "pread:EIO:7", "biblio.004", deviceError, false,
                     "cnessuno\rt", 23},
        CommandFault{"FindByCodeReadFails", "pread:EIO:5", "biblio.004", deviceError, false, "f99\r", 23},
        CommandFault{"SurnameSearchReadFails", "pread:EIO:6", "utenti.004", deviceError, true,
                     "cnessuno\ro", 23},
        CommandFault{"LoanLookupTooManyFiles", "open:EMFILE", "utenti.004", tooManyFiles, false,
                     "u5\r\r", 23},
        CommandFault{"LoanLookupReadFails", "pread:EIO:3", "utenti.004", deviceError, false, "u5\r\r", 23},
        // The book file's first open is the book screen's; Q opens it again.
        CommandFault{"LoanQueryOpenLocked", "open:EAGAIN:2", "biblio.004", permissionDenied, true, "q", 7},
        CommandFault{"LoanQueryReadFails", "pread:EIO:5", "biblio.004", deviceError, true, "q", 8}),
    [](const testing::TestParamInfo<CommandFault>& param) { return std::string(param.param.name); });

// ---- the acknowledgement of a save -----------------------------------------

// S says the record is saved only once it is on the disk: with the sync held
// up, the record has been written but the message row does not say so yet.
TEST(SaveAcknowledged, OnlyAfterTheSync) {
    for (const bool borrowers : {false, true}) {
        SCOPED_TRACE(borrowers ? "borrower screen" : "book screen");
        TempDrive drive;
        t::zoltdata(drive, borrowers ? "users 2" : "books 2");
        const std::string file = borrowers ? "utenti.004" : "biblio.004";
        const std::string mark = drive.root() + "/held";
        Session::Options options = faulty(drive, "fdatasync:hold", file);
        options.env.emplace_back("ZOLT_FAULT_HOLD_MARK", mark);
        Session s(options);
        ASSERT_TRUE(t::reachBookScreen(s));
        if (borrowers) {
            ASSERT_TRUE(t::reachBorrowerScreen(s));
        }
        const std::string before = drive.read(file);
        ASSERT_TRUE(borrowers ? t::resurname(s, "Salvato") : t::retitle(s, "Salvato"));
        ASSERT_TRUE(t::confirmSave(s));
        ASSERT_TRUE(t::waitForProcess([&] { return t::syncsCounted(mark) == 1; }, s, "the sync held"));
        ASSERT_TRUE(s.settle());
        EXPECT_FALSE(s.contains(t::kSaved));
        EXPECT_NE(drive.read(file), before);
        // A key that neither screen takes as a command lets the sync go on.
        s.type("z");
        ASSERT_TRUE(s.waitForText(t::kSaved));
        EXPECT_EQ(t::syncsCounted(mark), 1u);
    }
}

}  // namespace
