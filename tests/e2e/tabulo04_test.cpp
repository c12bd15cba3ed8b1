// tabulo04 end to end: the text files byte for byte, the screen in the
// pseudo-terminal, batch runs, F8, failures; what it does alike with trav0304
// is one table in batch_programs_test.cpp.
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

// Builds database files on a temporary drive, runs the export on them and compares the resulting
// text files byte for byte with strings put together by hand. Batch runs go through exportWith or
// runBatch, which feed the answers on standard input; the tests that need keys, colours or the
// cursor open a Session and answer the prompts as they appear. Books are exported before
// borrowers, and many checks lean on that order: a failure or F8 during the books leaves no
// utenti.txt, while one during the borrowers leaves biblio.txt complete. A record with code 0 ends
// each export, so most expected texts close with zeroBookLine or zeroUserLine.
constexpr std::string_view kProgram = "tabulo04";

// The line of a code-0 record read from beyond the end of the file.
std::string zeroBookLine(std::string_view s) {
    // Text fields are full-width runs of NULs, not empty, because only trailing blanks are cut.
    // With a one-byte separator the line has 110 bytes of fields, 6 separators and CR LF, 118 in
    // all; with an empty separator it has 112.
    return "0"s.append(s) + nuls(40) + std::string(s) + nuls(25) + std::string(s) + nuls(10) + std::string(s) +
           nuls(25) + std::string(s) + "0" + std::string(s) + nuls(8) + "\r\n";
}
// Three fields of 15 NULs and one of 50, plus the "0", make 96 bytes; 4 separators and CR LF bring
// the line to 102, or 98 when the separator is empty.
std::string zeroUserLine(std::string_view s) {
    return "0"s.append(s) + nuls(15) + std::string(s) + nuls(15) + std::string(s) + nuls(15) + std::string(s) +
           nuls(50) + "\r\n";
}

// Lines of a successful run in the order they must appear, books before borrowers. The empty line
// shown before kConversionDone is left out here; ScreenOfAFullRun checks it by its row.
const std::vector<std::string> kFinishedRun = {
    kExportStart,
    "Conversione database biblioteca terminata:",
    "file di uscita 'biblio.txt'",
    "Conversione database utenti terminata:",
    "file di uscita 'utenti.txt'",
    kConversionDone,
};

// Each answer ends with a carriage return, as the Enter key would send it. A choice may hold a
// return of its own: "x\r3" becomes three answers, the refused x, then 3, then the confirmation.
BatchResult exportWith(const TempDrive& drive, std::string_view choice, std::string_view confirmation = "SI") {
    return runBatch(kProgram, drive.root(), std::string(choice) + "\r" + std::string(confirmation) + "\r");
}

// ---- The text files

TEST(Tabulo04, EachChoiceJoinsTheFieldsWithItsSeparator) {
    // A number that is not exactly 1, 2, 3 or 4 is accepted and gives no separator: 2.5 is not
    // rounded to a neighbour and 4.001 does not count as 4. An empty answer behaves the same way.
    const struct {
        std::string_view choice;
        std::string_view separator;
    } cases[] = {{"1", "#"}, {"2", "$"}, {"3", "%"}, {"4", "|"}, {"7", ""}, {"0", ""}, {"5", ""}, {"2.5", ""},
                 // Read as numbers: the value counts, not the spelling.
                 {"&H4", "|"}, {" 1.0 ", "#"}, {"", ""}, {"-1", ""}, {"4.001", ""},
                 // A refused answer asks again; the second one counts.
                 {"x\r3", "%"}};
    // Each case gets a drive of its own, so text files left by one choice cannot satisfy the
    // checks of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE("choice " + std::string(c.choice));
        TempDrive drive;
        drive.write("biblio.004", slotFile(std::vector{book(12, "Il nome", "", "A1", "", 3, "05/11/98")}));
        drive.write("utenti.004", slotFile(std::vector{user(4, "Rossi", "Anna", "055 12", "Via Roma 1")}));

        const BatchResult run = exportWith(drive, c.choice);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_TRUE(hasLinesInOrder(run.out, kFinishedRun));

        // With an empty separator the fields run together, so book 12 becomes "12Il
        // nomeA1305/11/98"; the same expression covers both kinds of case.
        const std::string s{c.separator};
        EXPECT_EQ(drive.read("biblio.txt"),
                  "12" + s + "Il nome" + s + s + "A1" + s + s + "3" + s + "05/11/98\r\n" + zeroBookLine(s));
        EXPECT_EQ(drive.read("utenti.txt"),
                  "4" + s + "Rossi" + s + "Anna" + s + "055 12" + s + "Via Roma 1\r\n" + zeroUserLine(s));
    }
}

// Spells the line out literally, without the concatenation used by the other tests, so that a
// mistake shared by the expected strings would still show up here.
TEST(Tabulo04, TheExampleLineExactly) {
    TempDrive drive;
    drive.write("biblio.004", slotFile(std::vector{book(12, "Il nome", "", "A1", "", 3, "05/11/98")}));
    ASSERT_EQ(exportWith(drive, "1").status, 0);
    const std::string text = drive.read("biblio.txt");
    // 26 bytes of fields, CR LF, then the 118-byte code-0 line.
    EXPECT_EQ(text.substr(0, 28), "12#Il nome##A1##3#05/11/98\r\n");
    EXPECT_EQ(text.size(), 28u + 118u);
}

// Covers the limits of the stored values: negative numbers, both ends of the 16-bit range, a title
// that fills its 40 bytes, and an author of 26 characters that the 25-byte field cuts to "mezz".
// Leading blanks survive, while a date made only of blanks comes out empty.
TEST(Tabulo04, NumbersAndTextFieldsAsStored) {
    BookRecord withNuls = book(9, "x");
    // The title becomes x, NUL and 38 blanks. The blanks go and the NUL stays, which gives "x\0".
    withNuls.bytes[BookRecord::kTitle + 1] = 0;   // a NUL inside the title
    withNuls.bytes[BookRecord::kAuthor + 24] = 0;  // a NUL at the end keeps the blanks before it
    const std::string fullTitle = std::string(39, 'T') + "!";

    TempDrive drive;
    drive.write("biblio.004", slotFile(std::vector{
                                  book(-5, "Meno", "A", "C", "P", 0, "01/01/99"),
                                  book(32767, "  Due spazi", " B", "", "", -32768, "  "),
                                  book(1, fullTitle, "Autore con spazi  in mezzo", "", "", 2),
                                  withNuls,
                              }));
    ASSERT_EQ(exportWith(drive, "4").status, 0);
    // The s suffix on the literals with a NUL is needed: as plain C strings they would end at the
    // first NUL and the expected text would lose the rest of the record.
    EXPECT_EQ(drive.read("biblio.txt"),
              "-5|Meno|A|C|P|0|01/01/99\r\n"
              "32767|  Due spazi| B|||-32768|\r\n"
              "1|" + fullTitle + "|Autore con spazi  in mezz|||2|\r\n"
              "9|x\0"s + "|" + std::string(24, ' ') + "\0"s + "|||0|\r\n" +
                  zeroBookLine("|"));
}

// A missing database is treated like an empty one: the first read already lies beyond the end,
// yields code 0, and that single line is the whole export.
TEST(Tabulo04, EmptyOrMissingDatabaseGivesTheSingleCodeZeroLine) {
    TempDrive drive;
    drive.write("biblio.004", "");  // empty; utenti.004 missing
    const BatchResult run = exportWith(drive, "1");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(drive.read("biblio.txt"), zeroBookLine("#"));
    EXPECT_EQ(drive.size("biblio.txt"), 118);
    EXPECT_EQ(drive.read("utenti.txt"), zeroUserLine("#"));
    EXPECT_EQ(drive.size("utenti.txt"), 102);
    // Opening the missing file created it; nothing was written to either.
    EXPECT_EQ(drive.size("utenti.004"), 0);
    EXPECT_EQ(drive.size("biblio.004"), 0);

    // Here both databases are missing and choice 9 selects no separator, so the sizes drop by the
    // 6 and 4 separators: 118 to 112 and 102 to 98.
    TempDrive none;
    ASSERT_EQ(exportWith(none, "9").status, 0);
    EXPECT_EQ(none.size("biblio.txt"), 112);
    EXPECT_EQ(none.size("utenti.txt"), 98);
}

TEST(Tabulo04, BorrowerFileWithoutCodeZeroRecordEndsWithTheNulLine) {
    TempDrive drive;
    drive.write("utenti.004", slotFile(std::vector{user(1, "Bianchi"), user(2, "Verdi", "Lia"),
                                                   user(3, "Neri", "", "", "Piazza Duomo")}));
    // Guards the fixture: the last record takes only its 97 bytes and is not padded to the
    // 128-byte slot. The export must still read it whole and find code 0 only in the slot after
    // it.
    ASSERT_EQ(drive.size("utenti.004"), 2 * 128 + 97);
    ASSERT_EQ(exportWith(drive, "2").status, 0);
    EXPECT_EQ(drive.read("utenti.txt"),
              "1$Bianchi$$$\r\n"
              "2$Verdi$Lia$$\r\n"
              "3$Neri$$$Piazza Duomo\r\n" +
                  zeroUserLine("$"));
}

// A code-0 record that is really in the file is written with its own trimmed fields, and then the
// export stops. Book 3 and user 7, stored after it, must not appear, and no line of NULs is added.
TEST(Tabulo04, StoredCodeZeroRecordIsWrittenWithItsTextAndEndsTheExport) {
    TempDrive drive;
    drive.write("biblio.004", slotFile(std::vector{book(1, "Primo"), book(0, "Fine dei dati", "Chi", "", "", 5),
                                                   book(3, "Mai letto")}));
    drive.write("utenti.004", slotFile(std::vector{user(0, "Nessuno", "", "", "Via Chiusa"), user(7, "Dopo")}));
    ASSERT_EQ(exportWith(drive, "3").status, 0);
    EXPECT_EQ(drive.read("biblio.txt"), "1%Primo%%%%0%\r\n0%Fine dei dati%Chi%%%5%\r\n");
    EXPECT_EQ(drive.read("utenti.txt"), "0%Nessuno%%%Via Chiusa\r\n");
}

TEST(Tabulo04, OnlyTrailingBlanksAreRemoved) {
    // The code field of ten blanks and the publisher of one blank both come out empty, whereas the
    // tab after "Tab" and the 0xFF byte after "Fine" are not blanks and stay.
    BookRecord b = book(21, "Tab\t", "Fine\xFF", "          ", " ", 1, "1/2/99");
    // The date "1/2/99" fills 6 of 8 bytes. With a NUL in the last one, a single blank remains
    // before it and is no longer trailing, hence "1/2/99 \0" in the expected line.
    b.bytes[BookRecord::kLoanDate + 7] = 0;  // NUL last: the blanks before it stay
    const std::string fullAddress = std::string(49, 'a') + "z";

    TempDrive drive;
    drive.write("biblio.004", slotFile(std::vector{b}));
    drive.write("utenti.004", slotFile(std::vector{user(5, "  Rossi ", "Nicol\x95", "#12#", fullAddress)}));
    ASSERT_EQ(exportWith(drive, "1").status, 0);
    // Tabs, code page bytes and NULs stay; a separator inside a field is written as it is.
    EXPECT_EQ(drive.read("biblio.txt"), "21#Tab\t#Fine\xFF###1#1/2/99 \0\r\n"s + zeroBookLine("#"));
    EXPECT_EQ(drive.read("utenti.txt"), "5#  Rossi#Nicol\x95##12##" + fullAddress + "\r\n" + zeroUserLine("#"));
}

// The old files are much longer than the new ones, 5000 bytes against 133 and 700 against 102, so
// any tail left by writing over them in place would break the comparison.
TEST(Tabulo04, ExistingLongerTextFilesAreReplaced) {
    TempDrive drive;
    drive.write("biblio.004", slotFile(std::vector{book(1, "Breve")}));
    drive.write("biblio.txt", std::string(5000, 'x'));
    drive.write("utenti.txt", std::string(700, 'y'));
    ASSERT_EQ(exportWith(drive, "1").status, 0);
    EXPECT_EQ(drive.read("biblio.txt"), "1#Breve####0#\r\n" + zeroBookLine("#"));
    EXPECT_EQ(drive.read("utenti.txt"), zeroUserLine("#"));
}

// The answer must equal SI exactly. Quotes protect what they enclose, so "SI " in quotes keeps its
// blank and is refused, while QuotedSiIsYes shows that blanks outside the quotes do not matter.
TEST(Tabulo04, AnythingButUpperCaseSiOpensNothing) {
    for (std::string_view answer : {"si", "Si", "sI", "S", "NO", "", "SI SI", "\"SI \""}) {
        SCOPED_TRACE("answer \"" + std::string(answer) + "\"");
        TempDrive drive;
        const BatchResult run = exportWith(drive, "1", answer);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_TRUE(hasLinesInOrder(run.out, {kStoppedByUser}));
        EXPECT_EQ(run.out.find("Inizio della conversione"), std::string::npos) << run.out;
        EXPECT_TRUE(drive.names().empty());  // not even the databases were created
    }
}

TEST(Tabulo04, QuotedSiIsYes) {
    TempDrive drive;
    const BatchResult run = exportWith(drive, "1", "  \"SI\"  ");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(hasLinesInOrder(run.out, kFinishedRun));
    EXPECT_TRUE(drive.exists("biblio.txt"));
}

TEST(Tabulo04, TheTextFilesAreSyncedBeforeTheEnd) {
    TempDrive drive;
    drive.write("biblio.004", slotFile(std::vector{book(1, "Primo")}));
    const std::string mark = drive.root() + "/syncs";
    // Only syncs of paths matching ".txt" are to be counted, which keeps the databases out of the
    // total checked below.
    const BatchResult run = runBatch(countingSyncs(std::string(kProgram), drive, ".txt", mark), "1\rSI\r");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(drive.read("biblio.txt"), "1#Primo####0#\r\n" + zeroBookLine("#"));
    EXPECT_EQ(syncsCounted(mark), 2u);  // biblio.txt and utenti.txt
}

// ---- Batch use

TEST(Tabulo04, BatchRunWritesTheTranscriptToStandardOutput) {
    TempDrive drive;
    drive.write("biblio.004", slotFile(std::vector{book(12, "Il nome", "", "A1", "", 3, "05/11/98")}));
    const BatchResult run = runBatch(kProgram, drive.root(), "1\rSI\r");
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> lines = {
        "Conversione del database biblio.dat ver.0.4 a testo",
        "Scegliere il carattere di separazione tra i campi:",
        "1 - '#'", "2 - '$'", "3 - '%'", "4 - '|'",
        kAskSeparator,
        kConfirm,
    };
    // The prompts and the closing lines are joined into one list, so the check also proves that
    // the questions come before the start of the export.
    lines.insert(lines.end(), kFinishedRun.begin(), kFinishedRun.end());
    EXPECT_TRUE(hasLinesInOrder(run.out, lines));
    EXPECT_EQ(drive.read("biblio.txt").substr(0, 28), "12#Il nome##A1##3#05/11/98\r\n");
}

// Compares the two ways of running with each other, on records that include a NUL as first byte of
// the publisher. Equal directory listings also prove that neither run leaves an extra file behind.
TEST(Tabulo04, BatchAndTerminalRunsWriteTheSameFiles) {
    BookRecord withNul = book(3, "Terzo", "Autore", "X9");
    withNul.bytes[BookRecord::kPublisher] = 0;
    const std::string books = slotFile(std::vector{book(1, "Primo", "A", "B", "C", 2, "01/02/03"), withNul});
    const std::string users = slotFile(std::vector{user(1, "Rossi", "Anna"), user(2, "Verdi", "", "0551")});

    TempDrive batch, terminal;
    // Pointers are used so that the loop writes to the two drives themselves; a braced list of
    // TempDrive objects would need copies.
    for (const TempDrive* d : {&batch, &terminal}) {
        d->write("biblio.004", books);
        d->write("utenti.004", users);
    }
    const BatchResult run = runBatch(kProgram, batch.root(), "4\rSI\r");
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    Session s({.program = std::string(kProgram), .drive = terminal.root()});
    ASSERT_TRUE(answerAll(s, {{kAskSeparator, "4"}, {kConfirm, "SI"}}));
    ASSERT_EQ(s.waitExit(), 0);

    EXPECT_EQ(batch.names(), terminal.names());
    for (std::string_view name : {"biblio.txt", "utenti.txt", "biblio.004", "utenti.004"})
        EXPECT_EQ(batch.read(name), terminal.read(name)) << name;
    // Both databases must come out unchanged. Together with the comparison above, this covers the
    // batch and the terminal drive alike.
    EXPECT_EQ(batch.read("biblio.004"), books);
    EXPECT_EQ(batch.read("utenti.004"), users);
}

// ---- Failures

TEST(Tabulo04, RefusedTextFileEndsTheExport) {
    // The booksDone field tells how far the run gets. A fault on biblio.txt stops it before any
    // "terminata" line, while a fault on utenti.txt comes after the book text is complete and must
    // leave that file in place.
    const struct {
        std::string_view textFile;
        std::string_view fault;
        std::string_view report;
        bool booksDone;
    } cases[] = {
        {"biblio.txt", "open:EACCES", errorText::pathAccess, false},
        {"biblio.txt", "open:EROFS", errorText::permissionDenied, false},
        {"utenti.txt", "open:EAGAIN", errorText::permissionDenied, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.textFile) + " " + std::string(c.fault));
        TempDrive drive;
        drive.write("biblio.004", slotFile(std::vector{book(1, "Primo")}));
        Session::Options options{.program = std::string(kProgram),
                                 .drive = drive.root(),
                                 .env = {{"ZOLT_FAULT", std::string(c.fault)},
                                         {"ZOLT_FAULT_PATH", std::string(c.textFile)}},
                                 .faultShim = true};
        const BatchResult run = runBatch(options, "1\rSI\r");
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        // Only the head of the report is compared; the location code that follows it is not part
        // of the expectation.
        EXPECT_TRUE(hasLinesInOrder(run.out, {reportHead(c.report, "TABULO04")}));
        EXPECT_FALSE(drive.exists(c.textFile));
        EXPECT_EQ(run.out.find("Conversione database utenti terminata:"), std::string::npos);
        if (c.booksDone) {
            EXPECT_TRUE(hasLinesInOrder(run.out, {"Conversione database biblioteca terminata:",
                                                  std::string(c.report) + " nel modulo"}));
            EXPECT_EQ(drive.read("biblio.txt"), "1#Primo####0#\r\n" + zeroBookLine("#"));
        } else {
            EXPECT_EQ(run.out.find("terminata"), std::string::npos);
        }
    }
}

// The fault lets the first write to biblio.txt succeed and fails the later ones, so the text must
// be long enough to need more than one write.
TEST(Tabulo04, DiskFullWhileTheTextIsWritten) {
    std::vector<BookRecord> books;
    std::string expected;
    for (int i = 1; i <= 40; ++i) {
        const std::string title = "Titolo numero " + std::to_string(i);
        books.push_back(book(static_cast<int16_t>(i), title, "Autore"));
        expected += std::to_string(i) + "#" + title + "#Autore###0#\r\n";
    }
    // The expected text is only measured here, never compared: 9 lines of 31 bytes and 31 lines of
    // 33 make 1302. If the titles are shortened, this stops the test before it runs without
    // reaching the fault.
    ASSERT_GT(expected.size(), 1024u);

    TempDrive drive;
    drive.write("biblio.004", slotFile(books));
    Session::Options options{.program = std::string(kProgram),
                             .drive = drive.root(),
                             .env = {{"ZOLT_FAULT", "write:ENOSPC:2+"}, {"ZOLT_FAULT_PATH", "biblio.txt"}},
                             .faultShim = true};
    const BatchResult run = runBatch(options, "1\rSI\r");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_TRUE(hasLinesInOrder(run.out, {kExportStart,
                                          reportHead(errorText::diskFull, "TABULO04")}));
    EXPECT_EQ(run.out.find("terminata"), std::string::npos);
    // The text is put in place only when whole: there was none, there is none.
    EXPECT_FALSE(drive.exists("biblio.txt"));
    // The borrowers are never started once the book export has failed.
    EXPECT_FALSE(drive.exists("utenti.txt"));
    EXPECT_EQ(temporaries(drive), std::vector<std::string>{});
}

// ---- The screen

TEST(Tabulo04, ScreenOfAFullRun) {
    // Both databases are missing, so the export has one line per file to write and the whole run
    // fits on the screen without scrolling.
    TempDrive drive;
    Session s({.program = std::string(kProgram), .drive = drive.root()});
    ASSERT_TRUE(answerAll(s, {{kAskSeparator, "1"}, {kConfirm, "SI"}}));
    ASSERT_TRUE(s.waitForText(kConversionDone));
    EXPECT_EQ(s.waitExit(), 0);

    const std::vector<std::string> rows = {
        "Conversione del database biblio.dat ver.0.4 a testo",
        "Scegliere il carattere di separazione tra i campi:",
        "1 - '#'",
        "2 - '$'",
        "3 - '%'",
        "4 - '|'",
        "Digita la scelta:? 1",
        "Vuoi continuare con la conversione (SI/NO)? SI",
        kExportStart,
        "Conversione database biblioteca terminata:",
        "file di uscita 'biblio.txt'",
        "Conversione database utenti terminata:",
        "file di uscita 'utenti.txt'",
        "",
        kConversionDone,
    };
    // The list counts from 0 and the screen from 1. The 15 expected lines fill rows 1 to 15, and
    // the next loop requires rows 16 to 25 to be empty.
    for (std::size_t r = 0; r < rows.size(); ++r) s.expectRow(static_cast<int>(r) + 1, rows[r]);
    for (int r = static_cast<int>(rows.size()) + 1; r <= 25; ++r) s.expectRow(r, "");
    for (int r = 1; r <= 25; ++r) s.expectColours(r, 1, 80, 7, 0);
}

TEST(Tabulo04, CursorDownInAPromptRingsTheBell) {
    TempDrive drive;
    Session s({.program = std::string(kProgram), .drive = drive.root()});
    ASSERT_TRUE(waitPrompt(s, kAskSeparator));
    // The count is taken once the prompt waits and before the key is sent, so an earlier bell
    // cannot be mistaken for the answer to Down.
    const int bellsBefore = s.bells();
    s.key("Down");
    ASSERT_TRUE(s.waitFor([&] { return s.bells() > bellsBefore; }, 15000, "the bell"));
    s.typeLine("1");
    // Answering NO ends the program without an export, leaving the two prompts on rows 7 and 8 to
    // be inspected.
    ASSERT_TRUE(answer(s, kConfirm, "NO"));
    ASSERT_TRUE(s.waitForText(kStoppedByUser));
    EXPECT_EQ(s.waitExit(), 0);
    s.expectRow(7, kAskSeparator + "1");  // the key put nothing into the answer
    s.expectRow(8, kConfirm + "NO");
}

// ---- F8

TEST(Tabulo04, F8DuringALargeExportLeavesOnlyWholeLines) {
    constexpr int kBooks = 200'000;
    std::string file;
    file.reserve(static_cast<std::size_t>(kBooks) * RecordFile::kSlotSize);
    std::string expected;
    for (int i = 0; i < kBooks; ++i) {
        // Codes run from 1 to 30000 and start again, so they fit in 16 bits and never reach 0,
        // which would end the export early: i = 29999 gives 30000, i = 30000 gives 1.
        const auto code = static_cast<int16_t>(i % 30000 + 1);
        const std::string title = "Libro " + std::to_string(i);
        const BookRecord b = book(code, title, "Autore", "", "Editore");
        // Growing the file to the start of slot i pads the previous record with NULs; the record
        // itself is then appended without padding. Changing the order would shift the records off
        // their slots.
        file.resize(static_cast<std::size_t>(i) * RecordFile::kSlotSize, '\0');
        file.append(reinterpret_cast<const char*>(b.bytes.data()), BookRecord::kSize);
        expected += std::to_string(code) + "#" + title + "#Autore##Editore#0#\r\n";
    }
    expected += zeroBookLine("#");

    TempDrive drive;
    drive.write("biblio.004", file);
    drive.write("utenti.004", slotFile(std::vector{user(1, "Rossi")}));
    Session s({.program = std::string(kProgram), .drive = drive.root()});
    ASSERT_TRUE(answerAll(s, {{kAskSeparator, "1"}, {kConfirm, "SI"}}));
    // F8 must arrive after the export has begun and well before 200,000 books are written. Sending
    // it earlier would test the key at a prompt instead.
    ASSERT_TRUE(s.waitForText(kExportStart));
    s.key("F8");
    ASSERT_TRUE(s.waitForText(kExportEmergencyExit, 60000));
    EXPECT_EQ(s.waitExit(60000), 0);
    ASSERT_TRUE(s.settle());
    s.expectRow(1, kExportEmergencyExit);
    for (int r = 2; r <= 25; ++r) s.expectRow(r, "");

    // Every line written before F8, each whole and CR LF ended; the export was cut short.
    const std::string text = drive.read("biblio.txt");
    ASSERT_FALSE(text.empty());
    // A complete export would equal the expected text, code-0 line included, so the shorter length
    // proves the interruption and the prefix comparison below proves that no line is missing or
    // damaged.
    EXPECT_LT(text.size(), expected.size());
    EXPECT_TRUE(text.ends_with("\r\n"));
    EXPECT_EQ(text, expected.substr(0, text.size()));
    EXPECT_FALSE(drive.exists("utenti.txt"));
    EXPECT_EQ(drive.read("biblio.004"), file);  // the database is only read
    EXPECT_EQ(temporaries(drive), std::vector<std::string>{});  // renamed into place
}

TEST(Tabulo04, F8DuringTheBorrowerExportKeepsTheBookText) {
    constexpr int kUsers = 200'000;
    std::string file;
    file.reserve(static_cast<std::size_t>(kUsers) * RecordFile::kSlotSize);
    std::string expected;
    for (int i = 0; i < kUsers; ++i) {
        const auto code = static_cast<int16_t>(i % 30000 + 1);
        const std::string surname = "Utente " + std::to_string(i);
        file.resize(static_cast<std::size_t>(i) * RecordFile::kSlotSize, '\0');
        file += recordBytes(user(code, surname, "Nome", "", "Via Lunga"));
        expected += std::to_string(code) + "#" + surname + "#Nome##Via Lunga\r\n";
    }
    expected += zeroUserLine("#");

    TempDrive drive;
    // Two books finish almost at once, and the borrowers carry the bulk, so that F8 falls in the
    // second export.
    drive.write("biblio.004", slotFile(std::vector{book(1, "Primo"), book(2, "Secondo")}));
    drive.write("utenti.004", file);
    Session s({.program = std::string(kProgram), .drive = drive.root()});
    ASSERT_TRUE(answerAll(s, {{kAskSeparator, "1"}, {kConfirm, "SI"}}));
    // This line is printed when the book text is done, so waiting for it places the key after the
    // first file and not inside it.
    ASSERT_TRUE(s.waitForText("file di uscita 'biblio.txt'"));
    s.key("F8");
    ASSERT_TRUE(s.waitForText(kExportEmergencyExit, 60000));
    EXPECT_EQ(s.waitExit(60000), 0);
    s.expectRow(1, kExportEmergencyExit);
    for (int r = 2; r <= 25; ++r) s.expectRow(r, "");

    EXPECT_EQ(drive.read("biblio.txt"), "1#Primo####0#\r\n2#Secondo####0#\r\n" + zeroBookLine("#"));
    const std::string text = drive.read("utenti.txt");
    EXPECT_LT(text.size(), expected.size());
    // An empty text is accepted because F8 may be handled before the first borrower line is
    // written; otherwise the text must end on a whole line.
    EXPECT_TRUE(text.empty() || text.ends_with("\r\n"));
    EXPECT_EQ(text, expected.substr(0, text.size()));
    EXPECT_EQ(temporaries(drive), std::vector<std::string>{});
}

}  // namespace
}  // namespace zolt::test
