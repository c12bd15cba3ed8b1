// Odd data files: a length that is not a number of slots, a 4 GiB sparse
// file, a code-0 record with records after it, borrower slots that are
// negative or beyond the borrower file, random bytes. Each behaves as the
// storage rules say (a short slot reads as zeros past the end, the data end
// at the first code 0, a slot below 1 is a fatal "Numero del record
// errato"), never undefined (the sanitizer build runs these too).
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/reliability.h"

namespace {

using zolt::test::Session;
using zolt::test::TempDrive;
namespace t = zolt::test;

constexpr std::size_t kBook = zolt::BookRecord::kSize;
constexpr std::size_t kUser = zolt::UserRecord::kSize;

std::vector<zolt::BookRecord> threeBooks() {
    return {t::book(10, "Primo", "Autore Uno"), t::book(20, "Secondo", "Autore Due"),
            t::book(30, "Terzo", "Autore Tre")};
}

Session::Options manager(const TempDrive& drive) { return {.program = "zolt04", .drive = drive.root()}; }

// The export's lines of a book file, through the real program.
std::string exportedBooks(const TempDrive& drive) {
    const t::BatchResult run = t::runBatch("tabulo04", drive.root(), "1\rSI\r");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    return drive.read("biblio.txt");
}

// ---- a length that is not a number of slots -------------------------------

TEST(OddFiles, FileEndingInsideASlotReadsZerosBeyond) {
    TempDrive drive;
    std::string file = t::slotFile(threeBooks());
    file.resize(2 * 128 + 9);  // book 3: its code and the first 7 bytes of its title
    drive.write("biblio.004", file);
    Session s(manager(drive));
    ASSERT_TRUE(t::reachBookScreen(s));
    s.type("pp");
    ASSERT_TRUE(s.waitForRow(7, t::kCodeLabel + " 30 "));
    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(s.expectRow(8, t::kTitleLabel + "Terzo"));  // NUL shows as a blank
    EXPECT_TRUE(s.expectRow(9, "Autore:"));
    EXPECT_TRUE(s.expectRow(13, t::kNoBorrowerLine));
    // The next slot lies beyond the end: code 0, the end of the data.
    s.type("p");
    ASSERT_TRUE(s.waitForText(t::kEndOfRecords));
    s.type("x");
    ASSERT_TRUE(t::answer(s, t::kExitQuestion, "s"));
    EXPECT_EQ(s.waitExit(), 0);
    EXPECT_EQ(drive.read("biblio.004"), file);

    // The export reads it the same way: the short slot (its blanks are not
    // trailing: NULs follow them), then a slot of zeros.
    const std::string text = exportedBooks(drive);
    EXPECT_TRUE(t::hasLinesInOrder(text, {"10#Primo#Autore Uno###0#\r\n", "20#Secondo#Autore Due###0#\r\n",
                                          "30#Terzo  " + t::nuls(33) + "#" + t::nuls(25) + "#" + t::nuls(10) + "#" +
                                              t::nuls(25) + "#0#" + t::nuls(8) + "\r\n"}));
}

TEST(OddFiles, SaveBeyondAShortLastSlotLeavesItAsItWas) {
    TempDrive drive;
    std::string file = t::slotFile(threeBooks());
    file.resize(2 * 128 + 9);
    drive.write("biblio.004", file);
    Session s(manager(drive));
    ASSERT_TRUE(t::reachBookScreen(s));
    ASSERT_TRUE(t::addBook(s, "40", ""));
    const std::string after = drive.read("biblio.004");
    // Slot 4 written whole; slot 3 keeps its 9 bytes, the gap reads as zeros.
    ASSERT_EQ(after.size(), 3 * 128 + kBook);
    EXPECT_EQ(after.substr(0, file.size()), file);
    EXPECT_EQ(after.substr(file.size(), 3 * 128 - file.size()), t::nuls(3 * 128 - file.size()));
    EXPECT_EQ(t::slotOf(after, 4, 2), std::string("\x28\x00", 2));
}

// ---- a 4 GiB sparse file --------------------------------------------------

TEST(OddFiles, FourGigabyteSparseFile) {
    TempDrive drive;
    drive.write("biblio.004", t::slotFile(threeBooks()));
    // The last slot whose start fits 32 bits holds a book no scan reaches.
    constexpr off_t kLastSlotStart = 4'294'967'168;
    const std::string far = t::recordBytes(t::book(99, "Lontano"));
    {
        const std::string path = drive.path("biblio.004");
        FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fseeko(f, kLastSlotStart, SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(far.data(), 1, far.size(), f), far.size());
        std::fclose(f);
        ASSERT_EQ(truncate(path.c_str(), 4'294'967'296), 0);
    }
    Session s(manager(drive));
    ASSERT_TRUE(t::reachBookScreen(s));
    s.type("ppp");
    ASSERT_TRUE(s.waitForText(t::kEndOfRecords));
    s.expectRow(7, t::kCodeLabel + " 30 ");
    // N finds the first free slot, 4, and S writes there; the length stays.
    ASSERT_TRUE(t::addBook(s, "40", ""));
    s.type("x");
    ASSERT_TRUE(t::answer(s, t::kExitQuestion, "s"));
    EXPECT_EQ(s.waitExit(), 0);
    EXPECT_EQ(drive.size("biblio.004"), 4'294'967'296);

    // The export stops at slot 5, the first code 0.
    const std::string text = exportedBooks(drive);
    EXPECT_TRUE(t::hasLinesInOrder(text, {"10#Primo", "20#Secondo", "30#Terzo", "40#Terzo", "\r\n0#"}));
    EXPECT_EQ(text.find("Lontano"), std::string::npos);
}

// ---- a code-0 record with records after it --------------------------------

TEST(OddFiles, CodeZeroAtSlotTwoEndsTheDataUntilNFillsIt) {
    TempDrive drive;
    t::zoltdata(drive, "books 3 --gap 2");  // book 1, a blank code-0 record, books 2 and 3
    const std::string before = drive.read("biblio.004");
    Session s(manager(drive));
    ASSERT_TRUE(t::reachBookScreen(s));
    s.type("p");
    ASSERT_TRUE(s.waitForText(t::kEndOfRecords));
    s.expectRow(7, t::kCodeLabel + " 1 ");
    ASSERT_TRUE(t::addBook(s, "50", "Nel vuoto"));
    // Slot 2 holds the new book now, and the books after it are entries again.
    s.type("p");
    ASSERT_TRUE(s.waitForRow(7, t::kCodeLabel + " 2 "));
    const std::string after = drive.read("biblio.004");
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(0, 128), before.substr(0, 128));
    EXPECT_EQ(after.substr(256), before.substr(256));
    EXPECT_EQ(t::slotOf(after, 2, 2), std::string("\x32\x00", 2));
}

// ---- borrower slots out of range ------------------------------------------

TEST(OddFiles, BorrowerBeyondTheBorrowerFileReadsAsNobody) {
    TempDrive drive;
    t::zoltdata(drive, "users 2");
    drive.write("biblio.004", t::slotFile(std::vector{t::book(10, "Primo", "", "", "", 300, "01/02/03")}));
    Session s(manager(drive));
    ASSERT_TRUE(t::reachBookScreen(s));
    // Slot 300 lies beyond the end: code 0, names of NULs shown as blanks.
    EXPECT_TRUE(s.expectRow(13, t::kLentTo + " 0"));
    EXPECT_TRUE(s.expectRow(14, t::kLentFrom + "01/02/03"));
    // G opens the borrower screen on that slot: an empty borrower, the file as it was.
    ASSERT_TRUE(t::reachBorrowerScreen(s));
    EXPECT_TRUE(s.expectRow(7, t::kUserCodeLabel + " 0"));
    s.type("p");
    ASSERT_TRUE(s.waitForText(t::kEndOfRecords));
    EXPECT_EQ(drive.size("utenti.004"), 128 + static_cast<long long>(kUser));
}

TEST(OddFiles, NegativeBorrowerIsAWrongRecordNumber) {
    TempDrive drive;
    t::zoltdata(drive, "users 2");
    const std::string users = drive.read("utenti.004");
    const std::string books = t::slotFile(std::vector{t::book(10, "Primo", "", "", "", -5, "01/02/03")});
    drive.write("biblio.004", books);
    Session s(manager(drive));
    ASSERT_TRUE(s.waitForRow(25, t::kPressToStart));
    s.type(" ");
    // The lookup runs after "Ricerca utente - attendere...." on row 13.
    t::expectFatalEnd(s, drive, t::errorText::badRecordNumber, "ZOLT04  ", 15);
    EXPECT_EQ(drive.read("biblio.004"), books);
    EXPECT_EQ(drive.read("utenti.004"), users);
}

// ---- a folder copied from an old disk -------------------------------------

// Files copied from an old disk keep their upper-case names. Every program
// finds them as they are and works on them: the librarian sees the old data,
// and nothing makes a second, empty database beside it. New files (the
// exports) get lower-case names in the folder as it was found.
TEST(OddFiles, UpperCaseFolderCopiedFromAnOldDisk) {
    TempDrive drive(false);
    const std::string folder = drive.root() + "/ZOLT";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    auto put = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
    };
    const std::string books = t::slotFile(std::vector{t::book(10, "Primo", "Autore Uno", "", "", 1, "01/02/98")});
    const std::string users = t::slotFile(std::vector{t::user(5, "Rossi", "Luca")});
    put("BIBLIO.004", books);
    put("UTENTI.004", users);

    {
        Session s(manager(drive));
        ASSERT_TRUE(t::reachBookScreen(s));
        EXPECT_TRUE(s.expectRow(7, t::kCodeLabel + " 10 "));
        EXPECT_TRUE(s.expectRow(8, t::kTitleLabel + "Primo"));
        EXPECT_TRUE(s.expectRow(13, std::string(t::kLentTo) + " 5  Rossi           Luca"));
        s.type("x");
        ASSERT_TRUE(t::answer(s, t::kExitQuestion, "s"));
        EXPECT_EQ(s.waitExit(), 0);
    }

    const t::BatchResult exported = t::runBatch("tabulo04", drive.root(), "1\rSI\r");
    EXPECT_EQ(exported.status, 0) << exported.out << exported.err;
    auto read = [&](const std::string& name) {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_TRUE(read("biblio.txt").starts_with("10#Primo#Autore Uno###1#01/02/98\r\n"));
    EXPECT_TRUE(read("utenti.txt").starts_with("5#Rossi#Luca##\r\n"));

    put("BIBLIO.DAT", t::slotFile(std::vector{t::legacyBook(20, "Vecchio", "Autore Due")}));
    const t::BatchResult migrated = t::runBatch("trav0304", drive.root(), "SI\r");
    EXPECT_EQ(migrated.status, 0) << migrated.out << migrated.err;
    EXPECT_EQ(t::slotOf(read("BIBLIO.004"), 1, kBook), t::recordBytes(t::book(20, "Vecchio", "Autore Due")));

    EXPECT_EQ(read("UTENTI.004"), users);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(read("biblio.bak"), books);  // what the migration wrote over
    EXPECT_EQ(names, (std::vector<std::string>{"BIBLIO.004", "BIBLIO.DAT", "UTENTI.004", "biblio.bak", "biblio.txt",
                                                "utenti.txt", std::string(t::kWriterLockFile)}));
    EXPECT_FALSE(std::filesystem::exists(drive.root() + "/zolt"));
}

// ---- random bytes ---------------------------------------------------------

std::string randomBytes(std::mt19937& random, std::size_t n) {
    std::string bytes(n, '\0');
    for (char& b : bytes) b = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
    return bytes;
}

constexpr unsigned kRandomSeeds[] = {5, 6, 7, 8};

// The manager pages through random books (whose borrower slots are random
// too) to the end: it either gets there or stops on a fatal report, and the
// terminal only ever gets its own escape sequences.
TEST(OddFiles, RandomBytesInTheManager) {
    for (unsigned seed : kRandomSeeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        TempDrive drive;
        std::string books = randomBytes(random, 24 * 128);
        // Half the runs with borrower slots in and just past the borrower
        // file, so that the paging gets to the end of the data.
        if (seed % 2 == 0)
            for (std::size_t at = zolt::BookRecord::kBorrower; at < books.size(); at += 128) {
                books[at] = static_cast<char>(std::uniform_int_distribution<int>(0, 12)(random));
                books[at + 1] = 0;
            }
        drive.write("biblio.004", books);
        drive.write("utenti.004", randomBytes(random, 8 * 128));
        Session s(manager(drive));
        ASSERT_TRUE(s.waitForRow(25, t::kPressToStart));
        s.type(" ");
        for (int i = 0; i < 25; ++i) s.type("p");
        s.type("x");
        ASSERT_TRUE(s.waitFor(
            [&] { return s.contains(t::kExitQuestion) || s.contains(t::kExitRequest); },
            30000, "the end of the paging"));
        ASSERT_TRUE(s.settle());
        if (s.contains(t::kExitRequest)) {
            EXPECT_TRUE(s.contains(t::errorText::badRecordNumber + " nel modulo ZOLT04")) << s.dump();
            EXPECT_EQ(s.pressUntilExit(), 1);
        } else {
            ASSERT_TRUE(t::answer(s, t::kExitQuestion, "s", t::kMessagePrompt));
            EXPECT_EQ(s.waitExit(), 0);
        }
        EXPECT_TRUE(t::onlyOurEscapes(s.raw()));
    }
}

// The export and the migration of random files: the lines and slots of the
// entries up to the first code 0, whatever the bytes.
TEST(OddFiles, RandomBytesInTheExportAndTheMigration) {
    for (unsigned seed : kRandomSeeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        TempDrive drive;
        drive.write("biblio.004", randomBytes(random, 24 * 128 + 77));
        drive.write("utenti.004", randomBytes(random, 8 * 128 + 5));
        drive.write("biblio.dat", randomBytes(random, 24 * 128 + 100));
        const t::BatchResult exported = t::runBatch("tabulo04", drive.root(), "4\rSI\r");
        EXPECT_EQ(exported.status, 0) << exported.out << exported.err;
        EXPECT_TRUE(drive.read("biblio.txt").ends_with("\r\n"));
        EXPECT_TRUE(drive.read("utenti.txt").ends_with("\r\n"));
        const t::BatchResult migrated = t::runBatch("trav0304", drive.root(), "SI\r");
        EXPECT_EQ(migrated.status, 0) << migrated.out << migrated.err;
        const std::string source = drive.read("biblio.dat");
        const std::string target = drive.read("biblio.004");
        // Slot for slot: the code and the title carried over.
        for (std::size_t n = 1; n * 128 <= source.size(); ++n) {
            const std::string from = t::slotOf(source, n, zolt::LegacyBookRecord::kSize);
            EXPECT_EQ(t::slotOf(target, n, 42), from.substr(0, 42)) << "slot " << n;
            if (from[0] == 0 && from[1] == 0) break;
        }
    }
}

}  // namespace
