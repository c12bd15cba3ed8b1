// trav0304 end to end: the version 0.3 book file converted slot by slot, the
// bytes of source and target on disk, the screen in the pseudo-terminal,
// batch runs with redirected input and output, F8, failures; what it does
// alike with tabulo04 is one table in batch_programs_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "storage/record_file.h"
#include "storage/records.h"
#include "tests/e2e/harness.h"
#include "tests/support/record_fixtures.h"
#include "tests/e2e/reliability.h"

namespace zolt::test {
namespace {

using namespace std::string_literals;
// The lock that trav0304 takes on the folder before its question.
const std::string kLock{zolt::test::kWriterLockFile};

constexpr std::string_view kProgram = "trav0304";
constexpr std::size_t kSlot = RecordFile::kSlotSize;
constexpr std::size_t kLegacySize = LegacyBookRecord::kSize;
constexpr std::size_t kBookSize = BookRecord::kSize;

// The 107 bytes of a version 0.3 record in the 112 of version 0.4: code,
// title, author and the 5 classification bytes in place, 5 blanks, then
// publisher, borrower and loan date 5 bytes further on.
std::string migratedBytes(std::string_view legacy) {
    return std::string(legacy.substr(0, 72)) + "     " + std::string(legacy.substr(72, 35));
}

// The code-0 record read from beyond the end of the source, converted.
const std::string kEndRecord = nuls(72) + "     " + nuls(35);

const std::vector<std::string> kScreenStart = {
    "Conversione del database biblio.dat ver.0.3 a ver.0.4",
    "Il vecchio archivio 'biblio.dat' della versione 0.3 verra'",
    "rinominato in 'biblio.004' .",
};

BatchResult migrateWith(const TempDrive& drive, std::string_view confirmation = "SI") {
    return runBatch(kProgram, drive.root(), std::string(confirmation) + "\r");
}

std::vector<LegacyBookRecord> threeLegacyBooks() {
    return {legacyBook(1, "I promessi sposi", "Manzoni", "ABC", "Mondadori", 0, ""),
            legacyBook(2, "  Cuore", "De Amicis", "12345", "Garzanti", 3, "05/11/98"),
            legacyBook(-7, "Senza autore", "", "", "", 0, "")};
}

// ---- The conversion

TEST(Trav0304, EveryByteMovesToItsNewOffset) {
    // Every source byte different from its neighbours, NULs, blanks and
    // code page bytes among them, so a byte out of place shows.
    LegacyBookRecord source;
    for (std::size_t i = 0; i < kLegacySize; ++i) source.bytes[i] = static_cast<uint8_t>((i * 37 + 11) % 256);
    source.bytes[BookRecord::kTitle + 3] = 0;
    source.bytes[LegacyBookRecord::kClassification + 4] = ' ';
    source.bytes[LegacyBookRecord::kPublisher + 24] = 0xFF;
    ASSERT_NE(source.code(), 0);
    const std::string legacy = recordBytes(source);

    TempDrive drive;
    drive.write("biblio.dat", legacy);
    const BatchResult run = migrateWith(drive);
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const std::string target = drive.read("biblio.004");
    ASSERT_EQ(target.size(), kSlot + kBookSize);
    EXPECT_EQ(target.substr(0, 67), legacy.substr(0, 67));    // code, title, author
    EXPECT_EQ(target.substr(67, 10), legacy.substr(67, 5) + "     ");  // classification
    EXPECT_EQ(target.substr(77, 25), legacy.substr(72, 25));  // publisher
    EXPECT_EQ(target.substr(102, 2), legacy.substr(97, 2));   // borrower
    EXPECT_EQ(target.substr(104, 8), legacy.substr(99, 8));   // loan date
    EXPECT_EQ(slotOf(target, 2, kBookSize), kEndRecord);
}

TEST(Trav0304, FieldsOfEachEntryGoToTheSameSlot) {
    TempDrive drive;
    drive.write("biblio.dat", slotFile(threeLegacyBooks()));
    ASSERT_EQ(migrateWith(drive).status, 0);

    const std::string target = drive.read("biblio.004");
    const std::vector<BookRecord> expected = {
        book(1, "I promessi sposi", "Manzoni", "ABC", "Mondadori", 0, ""),
        book(2, "  Cuore", "De Amicis", "12345", "Garzanti", 3, "05/11/98"),
        book(-7, "Senza autore", "", "", "", 0, ""),
    };
    for (std::size_t n = 1; n <= expected.size(); ++n)
        EXPECT_EQ(slotOf(target, n, kBookSize), recordBytes(expected[n - 1])) << "slot " << n;
    // ABC and its 2 blanks, then the 5 new ones.
    EXPECT_EQ(target.substr(BookRecord::kClassification, 10), "ABC       ");
}

TEST(Trav0304, ThreeEntriesWithoutACodeZeroRecordGainOneFromBeyondTheEnd) {
    TempDrive drive;
    const std::string source = slotFile(threeLegacyBooks());
    ASSERT_EQ(source.size(), 2 * kSlot + kLegacySize);
    drive.write("biblio.dat", source);
    ASSERT_EQ(migrateWith(drive).status, 0);

    const std::string target = drive.read("biblio.004");
    EXPECT_EQ(target.size(), 3 * kSlot + kBookSize);  // 496
    for (std::size_t n = 1; n <= 3; ++n)
        EXPECT_EQ(slotOf(target, n, kBookSize), migratedBytes(slotOf(source, n, kLegacySize))) << "slot " << n;
    // Code 0, borrower 0, NULs in the text fields, the classification's 5 NULs and 5 blanks.
    EXPECT_EQ(slotOf(target, 4, kBookSize), kEndRecord);
}

TEST(Trav0304, ASourceCodeZeroRecordIsConvertedWithItsTextAndEndsTheRun) {
    std::vector<LegacyBookRecord> records = threeLegacyBooks();
    records.push_back(legacyBook(0, "Fine dei dati", "Nessuno", "Z", "", 2, "31/12/99"));
    records.push_back(legacyBook(9, "Mai letto"));
    const std::string source = slotFile(records);

    TempDrive drive;
    drive.write("biblio.dat", source);
    ASSERT_EQ(migrateWith(drive).status, 0);

    const std::string target = drive.read("biblio.004");
    EXPECT_EQ(target.size(), 3 * kSlot + kBookSize);  // slot 5 is not written
    EXPECT_EQ(slotOf(target, 4, kBookSize), recordBytes(book(0, "Fine dei dati", "Nessuno", "Z", "", 2, "31/12/99")));
}

TEST(Trav0304, TheSourceIsLeftExactlyAsItWas) {
    // Slot tails and bytes after the data are never looked at.
    std::vector<LegacyBookRecord> records = threeLegacyBooks();
    records.push_back(legacyBook(0, "Fine"));
    const std::string source = slotFile(records, '\xEE') + std::string(300, '\xDD');
    const std::string users = slotFile(std::vector{user(1, "Rossi")});

    TempDrive drive;
    drive.write("biblio.dat", source);
    drive.write("utenti.004", users);
    const auto before = std::filesystem::last_write_time(drive.path("biblio.dat"));
    ASSERT_EQ(migrateWith(drive).status, 0);

    EXPECT_EQ(drive.read("biblio.dat"), source);
    EXPECT_EQ(std::filesystem::last_write_time(drive.path("biblio.dat")), before);
    EXPECT_EQ(drive.read("utenti.004"), users);  // the borrowers are not touched
    // Nothing renamed, whatever the screen announces.
    EXPECT_EQ(drive.names(), (std::vector<std::string>{"biblio.004", "biblio.dat", "utenti.004", kLock}));
}

TEST(Trav0304, ALongerTargetKeepsItsSlotsAfterTheNewEnd) {
    std::vector<BookRecord> old;
    for (int i = 1; i <= 10; ++i) old.push_back(book(static_cast<int16_t>(100 + i), "Vecchio " + std::to_string(i)));
    const std::string oldTarget = slotFile(old, '\xEE');
    const std::string source = slotFile(threeLegacyBooks());

    TempDrive drive;
    drive.write("biblio.dat", source);
    drive.write("biblio.004", oldTarget);
    ASSERT_EQ(migrateWith(drive).status, 0);

    // Slots 1-4 replaced, 112 bytes each; their tails and slots 5-10 as they were.
    std::string expected = oldTarget;
    for (std::size_t n = 1; n <= 4; ++n)
        expected.replace((n - 1) * kSlot, kBookSize, migratedBytes(slotOf(source, n, kLegacySize)));
    EXPECT_EQ(drive.read("biblio.004"), expected);

    // The data now end at slot 4: the export sees the three entries and the end record.
    const BatchResult exported = runBatch("tabulo04", drive.root(), "1\rSI\r");
    ASSERT_EQ(exported.status, 0) << exported.out << exported.err;
    EXPECT_EQ(drive.read("biblio.txt"),
              "1#I promessi sposi#Manzoni#ABC#Mondadori#0#\r\n"
              "2#  Cuore#De Amicis#12345#Garzanti#3#05/11/98\r\n"
              "-7#Senza autore####0#\r\n"
              "0#"s + nuls(40) + "#" + nuls(25) + "#" + nuls(5) + "#" + nuls(25) + "#0#" + nuls(8) + "\r\n");
}

TEST(Trav0304, MissingSourceIsCreatedEmptyAndGivesOneCodeZeroRecord) {
    TempDrive drive;
    const BatchResult run = migrateWith(drive);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(hasLinesInOrder(run.out, {kConversionDone}));
    EXPECT_EQ(drive.size("biblio.dat"), 0);
    EXPECT_EQ(drive.read("biblio.004"), kEndRecord);
}

TEST(Trav0304, AnythingButUpperCaseSiOpensNothing) {
    const std::string source = slotFile(threeLegacyBooks());
    for (std::string_view answer : {"si", "Si", "sI", "S", "NO", "", "SI SI"}) {
        SCOPED_TRACE("answer \"" + std::string(answer) + "\"");
        TempDrive drive;
        drive.write("biblio.dat", source);
        const BatchResult run = migrateWith(drive, answer);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_TRUE(hasLinesInOrder(run.out, {kStoppedByUser}));
        EXPECT_EQ(run.out.find("Fine della conversione"), std::string::npos) << run.out;
        EXPECT_EQ(drive.names(), (std::vector<std::string>{"biblio.dat", kLock}));
        EXPECT_EQ(drive.read("biblio.dat"), source);

        TempDrive empty;
        ASSERT_EQ(migrateWith(empty, answer).status, 0);
        EXPECT_EQ(empty.names(), std::vector<std::string>{kLock});  // not even the source was created
    }
}

TEST(Trav0304, TheConvertedFileIsSyncedBeforeTheEnd) {
    TempDrive drive;
    drive.write("biblio.dat", slotFile(threeLegacyBooks()));
    const std::string mark = drive.root() + "/syncs";
    const BatchResult run = runBatch(countingSyncs(std::string(kProgram), drive, "biblio.004", mark), "SI\r");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(drive.size("biblio.004"), 3 * kSlot + kBookSize);
    EXPECT_EQ(syncsCounted(mark), 1u);
}

// ---- Batch use

TEST(Trav0304, BatchRunWritesTheTranscriptToStandardOutput) {
    TempDrive drive;
    drive.write("biblio.dat", slotFile(threeLegacyBooks()));
    const BatchResult run = runBatch(kProgram, drive.root(), "SI\r");
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> lines = kScreenStart;
    lines.push_back(kConfirm + "SI\n");
    lines.push_back(kConversionDone + "\n");
    EXPECT_TRUE(hasLinesInOrder(run.out, lines));
    EXPECT_EQ(drive.size("biblio.004"), 3 * kSlot + kBookSize);
}

// ---- Failures

TEST(Trav0304, DiskFullKeepsTheSlotsWrittenBefore) {
    std::vector<BookRecord> old;
    for (int i = 1; i <= 5; ++i) old.push_back(book(static_cast<int16_t>(50 + i), "Vecchio " + std::to_string(i)));
    const std::string oldTarget = slotFile(old);
    const std::string source = slotFile(threeLegacyBooks());

    TempDrive drive;
    drive.write("biblio.dat", source);
    drive.write("biblio.004", oldTarget);
    Session::Options options{.program = std::string(kProgram),
                             .drive = drive.root(),
                             .env = {{"ZOLT_FAULT", "pwrite:ENOSPC:3+"}, {"ZOLT_FAULT_PATH", "biblio.004"}},
                             .faultShim = true};
    const BatchResult run = runBatch(options, "SI\r");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_TRUE(hasLinesInOrder(run.out, {reportHead(errorText::diskFull, "TRAV0304")}));
    EXPECT_EQ(run.out.find("Fine della conversione"), std::string::npos);

    std::string expected = oldTarget;
    for (std::size_t n = 1; n <= 2; ++n)
        expected.replace((n - 1) * kSlot, kBookSize, migratedBytes(slotOf(source, n, kLegacySize)));
    EXPECT_EQ(drive.read("biblio.004"), expected);
    EXPECT_EQ(drive.read("biblio.dat"), source);
}

// ---- The screen

TEST(Trav0304, ScreenOfAFullRun) {
    TempDrive drive;
    drive.write("biblio.dat", slotFile(threeLegacyBooks()));
    Session s({.program = std::string(kProgram), .drive = drive.root()});
    // The prompt on row 4, the cursor right after it.
    ASSERT_TRUE(answer(s, kConfirm, "SI", Position{4, 1}));
    ASSERT_TRUE(s.waitForText(kConversionDone));
    EXPECT_EQ(s.waitExit(), 0);

    std::vector<std::string> rows = kScreenStart;
    rows.push_back(kConfirm + "SI");
    rows.push_back(kConversionDone);
    for (std::size_t r = 0; r < rows.size(); ++r) s.expectRow(static_cast<int>(r) + 1, rows[r]);
    for (int r = static_cast<int>(rows.size()) + 1; r <= 25; ++r) s.expectRow(r, "");
    for (int r = 1; r <= 25; ++r) s.expectColours(r, 1, 80, 7, 0);
    EXPECT_EQ(drive.size("biblio.004"), 3 * kSlot + kBookSize);
}

// ---- F8

TEST(Trav0304, F8DuringALargeMigrationLeavesTheRestOfTheTargetAsItWas) {
    constexpr std::size_t kBooks = 200'000;
    std::string source, oldTarget;
    source.reserve(kBooks * kSlot);
    oldTarget.reserve(kBooks * kSlot);
    for (std::size_t i = 0; i < kBooks; ++i) {
        const auto code = static_cast<int16_t>(i % 30000 + 1);
        source.resize(i * kSlot, '\0');
        source += recordBytes(legacyBook(code, "Libro " + std::to_string(i), "Autore", "C", "Editore"));
        oldTarget.resize(i * kSlot, '\xEE');
        oldTarget += recordBytes(book(code, "Vecchio " + std::to_string(i)));
    }

    TempDrive drive;
    drive.write("biblio.dat", source);
    drive.write("biblio.004", oldTarget);
    Session s({.program = std::string(kProgram), .drive = drive.root()});
    ASSERT_TRUE(answer(s, kConfirm, "SI"));
    // The answer taken (the cursor hidden again): the conversion runs.
    ASSERT_TRUE(s.waitFor([&] { return s.contains("(SI/NO)? SI") && !s.cursorVisible(); }, 15000, "the answer taken"));
    s.key("F8");
    ASSERT_TRUE(s.waitForText(kMigrationEmergencyExit, 60000));
    EXPECT_EQ(s.waitExit(60000), 0);
    s.expectRow(1, kMigrationEmergencyExit);
    for (int r = 2; r <= 25; ++r) s.expectRow(r, "");

    // Slots 1 to m converted, every byte after them as before the run.
    const std::string target = drive.read("biblio.004");
    ASSERT_EQ(target.size(), oldTarget.size());
    std::size_t m = 0;
    while (m < kBooks &&
           slotOf(target, m + 1, kBookSize) == migratedBytes(slotOf(source, m + 1, kLegacySize)))
        ++m;
    EXPECT_LT(m, kBooks);  // cut short
    EXPECT_EQ(target.substr(m * kSlot), oldTarget.substr(m * kSlot)) << "converted slots: " << m;
    for (std::size_t n = 1; n <= m; ++n) {
        // The tails of the converted slots were not written either.
        if (n < kBooks) {
            ASSERT_EQ(target.substr((n - 1) * kSlot + kBookSize, kSlot - kBookSize),
                      oldTarget.substr((n - 1) * kSlot + kBookSize, kSlot - kBookSize));
        }
    }
    EXPECT_EQ(drive.read("biblio.dat"), source);
}

}  // namespace
}  // namespace zolt::test
