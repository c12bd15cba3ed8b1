// The data generator: the files it writes, byte lengths and the fields the
// other tests rely on, and its refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "storage/records.h"
#include "storage_failures.h"

namespace zolt {
namespace {

// Each test builds a zoltdata command line, runs the built tool through the shell and then reads
// the files it left as raw bytes, so the checks rest on the file layout and not on the tool's own
// reading code. The fixture gives the commands a scratch drive and the paths of the two main
// files. Its run() is for commands that must succeed; refusals call zoltdata() directly to look at
// the exit status and the message. Commands within one test build on each other, as loans edits
// the file that books wrote before it.
struct ToolRun {
    int exitStatus;
    std::string output;
};

ToolRun zoltdata(const std::string& arguments) {
    // The shell splits the arguments, so they are passed unquoted. Standard error joins standard
    // output, which lets a failed check show the tool's message.
    std::string command = ZOLT_TOOLS_DIR "/zoltdata " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ToolRun run{-1, {}};
    if (pipe == nullptr) return run;
    char buffer[256];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    // The pipe is read to its end first: closing it while the tool still writes could end the tool
    // with a signal and lose its real status.
    int status = ::pclose(pipe);
    // A tool that was killed by a signal gives -1, which no expected status matches.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

template <class Record>
Record slotOf(const std::string& path, int slot) {
    std::vector<uint8_t> bytes = testing::fileBytes(path);
    Record record;
    // Slots count from 1 and start 128 bytes apart, whatever the record's own size: slot 3 starts
    // at byte 256.
    std::size_t start = static_cast<std::size_t>(slot - 1) * 128;
    // The last record is not padded to 128 bytes, so the copy stops at the record's size or at the
    // end of the file. Bytes past the end keep the value of a fresh record.
    for (std::size_t i = 0; i < Record::kSize && start + i < bytes.size(); ++i) {
        record.bytes[i] = bytes[start + i];
    }
    return record;
}

class ZoltData : public ::testing::Test {
protected:
    std::string run(const std::string& arguments) {
        ToolRun result = zoltdata(arguments);
        // A failed command does not stop the test here; the checks after it still run.
        EXPECT_EQ(result.exitStatus, 0) << result.output;
        return result.output;
    }

    // Must stay the first member, since the two paths below are built from it in declaration
    // order.
    test::StorageDrive drive;
    std::string books = drive.path("biblio.004");
    std::string users = drive.path("utenti.004");
};

TEST_F(ZoltData, DemoHoldsBooksBorrowersAndTwoLoans) {
    run("demo " + drive.root());
    // Seven full steps of 128 bytes, then the 112 bytes of the eighth book alone: 1008.
    EXPECT_EQ(testing::fileSize(books), 7 * 128 + 112);
    EXPECT_EQ(testing::fileSize(users), 4 * 128 + 97);
    int lent = 0;
    for (int slot = 1; slot <= 8; ++slot) {
        BookRecord book = slotOf<BookRecord>(books, slot);
        EXPECT_EQ(book.code(), slot);
        if (book.borrower() != 0) {
            ++lent;
            EXPECT_EQ(book.loanDate().size(), 8u);
            EXPECT_NE(book.loanDate(), "        ");
        }
    }
    EXPECT_EQ(lent, 2);
    EXPECT_EQ(slotOf<UserRecord>(users, 5).code(), 5);
}

TEST_F(ZoltData, BooksWithAGapAndTheirLoans) {
    run("books " + drive.root() + " 5 --gap 3");
    EXPECT_EQ(testing::fileSize(books), 5 * 128 + 112);
    // Six slots for five books: the gap takes slot 3, so book 3 moves to slot 4 and book 5 to slot
    // 6.
    const int codes[] = {1, 2, 0, 3, 4, 5};
    for (int slot = 1; slot <= 6; ++slot) EXPECT_EQ(slotOf<BookRecord>(books, slot).code(), codes[slot - 1]);
    BookRecord gap = slotOf<BookRecord>(books, 3);
    EXPECT_EQ(gap.title(), std::string(40, ' '));
    EXPECT_EQ(gap.borrower(), 0);

    // Loans name slots, not codes: with the gap in place, 4:2 lends the book of code 3. It gives
    // no date, so the default is expected.
    run("loans " + drive.root() + " 2:1:05/05/24 4:2");
    BookRecord lent = slotOf<BookRecord>(books, 2);
    EXPECT_EQ(lent.borrower(), 1);
    EXPECT_EQ(lent.loanDate(), "05/05/24");
    EXPECT_EQ(slotOf<BookRecord>(books, 4).borrower(), 2);
    EXPECT_EQ(slotOf<BookRecord>(books, 4).loanDate(), "01/03/24");
    run("loans " + drive.root() + " 2:0");
    EXPECT_EQ(slotOf<BookRecord>(books, 2).borrower(), 0);
    EXPECT_EQ(slotOf<BookRecord>(books, 2).loanDate(), "        ");
}

TEST_F(ZoltData, ReplacesFilesAndWritesTheSameBytesEachTime) {
    run("books " + drive.root() + " 40");
    std::vector<uint8_t> first = testing::fileBytes(books);
    run("books " + drive.root() + " 2");
    // Two books take 128 + 112 bytes. A larger size would mean that records of the earlier 40 were
    // left behind.
    EXPECT_EQ(testing::fileSize(books), 240);
    run("books " + drive.root() + " 40");
    EXPECT_EQ(testing::fileBytes(books), first);

    run("users " + drive.root() + " 2");
    EXPECT_EQ(testing::fileSize(users), 225);
}

TEST_F(ZoltData, LegacyBooksHaveTheOldLayout) {
    run("legacy " + drive.root() + " 8");
    const std::string legacy = drive.path("biblio.dat");
    EXPECT_EQ(testing::fileSize(legacy), 7 * 128 + 107);
    LegacyBookRecord fourth = slotOf<LegacyBookRecord>(legacy, 4);
    EXPECT_EQ(fourth.code(), 4);
    // The fourth book is the first one lent, and the borrowers go round 1, 2, 3.
    EXPECT_EQ(fourth.borrower(), 1);
    EXPECT_EQ(fourth.loanDate(), "15/01/03");
    // The old field is five characters wide and is filled to the end: book 4 gets 854VE.
    EXPECT_EQ(fourth.classification().size(), 5u);
    EXPECT_EQ(slotOf<LegacyBookRecord>(legacy, 3).borrower(), 0);
}

TEST_F(ZoltData, EntriesBeyondTheLargestCodeGoOnBelowZero) {
    run("books " + drive.root() + " 65535");
    EXPECT_EQ(testing::fileSize(books), 65534LL * 128 + 112);
    EXPECT_EQ(slotOf<BookRecord>(books, 32767).code(), 32767);
    // Entry 32768 no longer fits a positive 16-bit code, so it gets 32767 - 32768 = -1; the last
    // entry, 65535, reaches -32768.
    EXPECT_EQ(slotOf<BookRecord>(books, 32768).code(), -1);
    EXPECT_EQ(slotOf<BookRecord>(books, 65535).code(), -32768);
    EXPECT_NE(slotOf<BookRecord>(books, 65535).title().find_first_not_of(' '), std::string::npos);

    run("users " + drive.root() + " 32769");
    EXPECT_EQ(slotOf<UserRecord>(users, 32769).code(), -2);
    // One entry more would need a code that is already taken or 0, so the count is refused as a
    // bad argument.
    EXPECT_EQ(zoltdata("books " + drive.root() + " 65536").exitStatus, 2);
}

TEST_F(ZoltData, HelpIsTheUsageOnStandardOutput) {
    // Runs the tool without the helper above, which mixes the two streams: here standard error is
    // dropped, so the text must come from standard output.
    std::string command = ZOLT_TOOLS_DIR "/zoltdata --help 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[256];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // In Italian, as the programs' help, and within 80 columns.
    EXPECT_TRUE(out.starts_with("Uso: zoltdata COMANDO RADICE")) << out;
    EXPECT_NE(out.find("per la dimostrazione (make run), i test e i"), std::string::npos) << out;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        // The last line needs its newline too, or the search finds none and the test stops.
        ASSERT_NE(end, std::string::npos);
        const std::string line = out.substr(start, end - start);
        std::size_t columns = 0;
        // Counts the bytes that do not continue a UTF-8 character, so an accented letter of two
        // bytes takes one column.
        for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
        EXPECT_LE(columns, 80u) << line;
        start = end + 1;
    }
    EXPECT_EQ(zoltdata("--help extra").exitStatus, 2);
}

TEST_F(ZoltData, RefusesBadArgumentsAndAMissingFolder) {
    // These are refused before the folder is looked at, so status 2 is expected whether or not
    // /tmp holds a zolt folder.
    for (const char* arguments : {"", "books", "books /tmp", "books /tmp x", "books /tmp 3 --gap",
                                  "users /tmp -1", "frobnicate /tmp", "loans /tmp 3"}) {
        ToolRun result = zoltdata(arguments);
        EXPECT_EQ(result.exitStatus, 2) << arguments;
        EXPECT_TRUE(result.output.starts_with("zoltdata: argomenti non validi\nUso: zoltdata")) << arguments;
    }
    // This drive comes without its zolt folder; the arguments are good, so the status is 1 and not
    // 2.
    test::StorageDrive bare(false);
    ToolRun result = zoltdata("demo " + bare.root());
    EXPECT_EQ(result.exitStatus, 1);
    // One line that says what to do, as the programs say it; no bare error number.
    EXPECT_EQ(result.output, "zoltdata: la cartella " + bare.root() + "/zolt non esiste: crearla prima (mkdir -p " +
                                 bare.root() + "/zolt)\n");
}

}  // namespace
}  // namespace zolt
