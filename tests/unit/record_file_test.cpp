// Record files and text output files in-process, on a scratch drive.
#include "storage/record_file.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "storage/data_folder.h"
#include "storage/failure.h"
#include "storage/file_table.h"
#include "storage/records.h"
#include "storage/text_output.h"
#include "storage_failures.h"

namespace zolt {
namespace {

using testing::failureOf;
using testing::fileBytes;
using testing::fileSize;
using testing::writeFileBytes;

class RecordFileTest : public ::testing::Test {
protected:
    // Failures arrive as exceptions, from which failureOf takes the number that the tests compare.
    void SetUp() override { setStorageFailureHandler(testing::throwingHandler); }

    test::StorageDrive drive;
};

// One value in all 112 bytes shows at a glance which write a byte came from.
BookRecord patternBook(uint8_t fill) {
    BookRecord book;
    book.bytes.fill(fill);
    return book;
}

TEST_F(RecordFileTest, SlotsBeyondTheEndReadAsZeros) {
    // 128 + 50 bytes: slot 2 ends inside its record.
    std::vector<uint8_t> content(178, 0xAB);
    writeFileBytes(drive.path("biblio.004"), content);
    RecordFile::open(paths::books, 1);

    BookRecord book = patternBook(0x11);
    // The buffer holds 0x11 beforehand, so zeros after byte 49 prove that the read cleared the
    // rest instead of leaving it alone.
    RecordFile::read(1, 2, book.data());
    for (std::size_t i = 0; i < BookRecord::kSize; ++i) {
        ASSERT_EQ(book.bytes[i], i < 50 ? 0xAB : 0x00) << "byte " << i;
    }
    book = patternBook(0x11);
    // Slot 3 starts at byte 256, wholly past the 178 bytes of the file.
    RecordFile::read(1, 3, book.data());
    EXPECT_EQ(book.bytes, BookRecord{}.bytes);

    // A file that ends exactly where the record of its last slot ends.
    content.assign(128 + 112, 0xCD);
    writeFileBytes(drive.path("utenti.004"), content);
    RecordFile::open(paths::users, 2);
    // The users file is read through a book's buffer: the length of the buffer decides how much is
    // transferred, not the file's name.
    RecordFile::read(2, 2, book.data());
    EXPECT_EQ(book.bytes, patternBook(0xCD).bytes);
}

TEST_F(RecordFileTest, EmptyFileReadsZerosWithoutFailing) {
    RecordFile::open(paths::books, 1);
    UserRecord user;
    user.bytes.fill(0x7E);
    RecordFile::read(1, 1, user.data());
    EXPECT_EQ(user.bytes, UserRecord{}.bytes);
    EXPECT_EQ(fileSize(drive.path("biblio.004")), 0);  // reading grows nothing
}

// Slots are 128 bytes apart but a book fills 112, and the 16 bytes after the last record are not
// written. Slot 2 therefore ends the file at 128 + 112 = 240.
TEST_F(RecordFileTest, FileEndsAtTheRecordOfItsHighestSlot) {
    RecordFile::open(paths::books, 1);
    RecordFile::write(1, 1, patternBook(1).data());
    EXPECT_EQ(fileSize(drive.path("biblio.004")), 112);
    RecordFile::write(1, 2, patternBook(2).data());
    EXPECT_EQ(fileSize(drive.path("biblio.004")), 240);

    writeFileBytes(drive.path("utenti.004"), std::vector<uint8_t>(112, 9));
    RecordFile::open(paths::users, 2);
    // Writing past the end skips slots 2 to 4, and the file ends at 4 * 128 + 112 = 624.
    RecordFile::write(2, 5, patternBook(5).data());
    EXPECT_EQ(fileSize(drive.path("utenti.004")), 624);

    BookRecord back;
    RecordFile::read(1, 2, back.data());
    EXPECT_EQ(back.bytes, patternBook(2).bytes);
    RecordFile::read(2, 5, back.data());
    EXPECT_EQ(back.bytes, patternBook(5).bytes);
}

TEST_F(RecordFileTest, SlotTailIsNeverTouched) {
    // Two full slots, tails included, so a write that pads its record to 128 bytes would show.
    writeFileBytes(drive.path("biblio.004"), std::vector<uint8_t>(256, 0xEE));
    RecordFile::open(paths::books, 1);
    RecordFile::write(1, 1, patternBook(0x42).data());
    UserRecord user;  // 97 bytes over the start of slot 2
    user.bytes.fill(0x43);
    RecordFile::write(1, 2, user.data());

    std::vector<uint8_t> bytes = fileBytes(drive.path("biblio.004"));
    ASSERT_EQ(bytes.size(), 256u);
    for (std::size_t i = 0; i < 256; ++i) {
        // Bytes 0 to 111 are the book and 112 to 127 its tail; 128 to 224 are the user and the
        // rest of slot 2 keeps its old content.
        uint8_t expected = i < 112 ? 0x42 : i < 128 ? 0xEE : i < 128 + 97 ? 0x43 : 0xEE;
        ASSERT_EQ(bytes[i], expected) << "byte " << i;
    }
}

TEST_F(RecordFileTest, OpeningCreatesAMissingFileEmpty) {
    RecordFile::open(paths::books, 1);
    RecordFile::close(1);
    // fileSize gives -1 for a file that does not exist, so 0 shows that the open created it.
    EXPECT_EQ(fileSize(drive.path("biblio.004")), 0);
}

TEST_F(RecordFileTest, MissingFolderIsPathNotFound) {
    // A second drive without the zolt folder, made after the fixture's own, is the one these opens
    // must meet.
    test::StorageDrive bare(false);
    EXPECT_EQ(failureOf([] { RecordFile::open(paths::books, 1); }), 76);
    EXPECT_EQ(failureOf([] { TextOutputFile::open(paths::booksText, 1); }), 76);
    // A failed open must not keep the number it was given.
    EXPECT_EQ(nextFreeFileNumber(), 1);
}

TEST_F(RecordFileTest, SlotNumbersRunFromOneTo33554432) {
    RecordFile::open(paths::books, 1);
    BookRecord book = patternBook(0x5A);
    for (int64_t slot : {int64_t{0}, int64_t{-1}, int64_t{33'554'433}, int64_t{1} << 40}) {
        EXPECT_EQ(failureOf([&] { RecordFile::read(1, slot, book.data()); }), 63) << slot;
        EXPECT_EQ(failureOf([&] { RecordFile::write(1, slot, book.data()); }), 63) << slot;
    }
    // The refused writes must not have grown the file.
    EXPECT_EQ(fileSize(drive.path("biblio.004")), 0);

    // The last slot starts at 4,294,967,168: the file is sparse up to it.
    RecordFile::write(1, RecordFile::kMaxSlot, book.data());
    // The limit is 2^25 slots of 128 bytes, or 2^32 bytes in all. The last record ends 16 bytes
    // below that, so offsets need more than 31 bits.
    EXPECT_EQ(fileSize(drive.path("biblio.004")), 4'294'967'168LL + 112);
    BookRecord back;
    RecordFile::read(1, RecordFile::kMaxSlot, back.data());
    EXPECT_EQ(back.bytes, book.bytes);
}

TEST_F(RecordFileTest, TransferChecksComeInTheirOrder) {
    // Number 9 is not open, so the first two calls are each wrong in two ways and the failure
    // number tells which check ran first.
    BookRecord book;
    // The slot number is checked before the file number, its upper bound after.
    EXPECT_EQ(failureOf([&] { RecordFile::read(9, 0, book.data()); }), 63);
    EXPECT_EQ(failureOf([&] { RecordFile::read(9, 33'554'433, book.data()); }), 52);

    // One byte more than a slot holds.
    std::array<uint8_t, 129> tooLong{};
    // The table below relies on this layout: 1 is a record file, 2 a text file and 3 is free.
    TextOutputFile::open(paths::booksText, 2);
    RecordFile::open(paths::books, 1);
    struct Case {
        const char* what;
        int number;
        int expected;
    };
    const Case cases[] = {{"not open", 3, 52}, {"outside 1..255", 256, 52}, {"a text file", 2, 54}};
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf([&] { RecordFile::read(c.number, 1, book.data()); }), c.expected) << c.what;
        EXPECT_EQ(failureOf([&] { RecordFile::write(c.number, 1, book.data()); }), c.expected) << c.what;
    }
    EXPECT_EQ(failureOf([&] { RecordFile::read(1, 1, tooLong); }), 59);
    EXPECT_EQ(failureOf([&] { RecordFile::write(1, 1, tooLong); }), 59);
    EXPECT_EQ(failureOf([&] { RecordFile::sync(3); }), 52);
    // The kind of file is checked in both directions: a text write to a record file fails just as
    // a record read from a text file does.
    EXPECT_EQ(failureOf([&] { TextOutputFile::write(1, "x"); }), 54);
    EXPECT_EQ(failureOf([&] { TextOutputFile::write(3, "x"); }), 52);
}

TEST_F(RecordFileTest, OpenRefusals) {
    // Keeps number 1 taken, for the row that expects 55 and for the count at the end.
    RecordFile::open(paths::books, 1);
    // Longer than the 255 bytes that Linux allows for one file name.
    const std::string longName = "\\zolt\\" + std::string(300, 'a');
    struct Case {
        std::string path;
        int number;
        int expected;
    };
    // An empty path gives 52, not the 64 of a bad name. The name with a NUL is built with its
    // length, 14, because a plain literal would end at the NUL and leave a valid name.
    const Case cases[] = {
        {"\\zolt\\utenti.004", 0, 52},
        {"\\zolt\\utenti.004", 256, 52},
        {"", 2, 52},
        {"\\zolt\\utenti.004", 1, 55},
        {"\\zolt\\bad/name", 2, 64},
        {std::string("\\zolt\\nul\0name", 14), 2, 64},
        {"\\zolt\\tab\tname", 2, 64},
        {"\\zolt\\", 2, 64},
        {longName, 2, 64},
    };
    // Both kinds of file must refuse the same paths and numbers in the same way.
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf([&] { RecordFile::open(c.path, c.number); }), c.expected) << c.path;
        EXPECT_EQ(failureOf([&] { TextOutputFile::open(c.path, c.number); }), c.expected) << c.path;
    }
    // Number 2 was asked for by several rows and must still be free.
    EXPECT_EQ(nextFreeFileNumber(), 2);
}

TEST_F(RecordFileTest, NextFreeFileNumberIsTheLowestFree) {
    EXPECT_EQ(nextFreeFileNumber(), 1);
    RecordFile::open(paths::books, nextFreeFileNumber());
    EXPECT_EQ(nextFreeFileNumber(), 2);
    RecordFile::open(paths::users, nextFreeFileNumber());
    EXPECT_EQ(nextFreeFileNumber(), 3);
    // Number 2 stays open, so the next free number is the gap below it and not the one after the
    // highest.
    RecordFile::close(1);
    EXPECT_EQ(nextFreeFileNumber(), 1);
    // Numbers that are not open are ignored.
    for (int number : {1, 7, 0, -4, 256}) RecordFile::close(number);
    EXPECT_EQ(nextFreeFileNumber(), 1);
    RecordFile::close(2);
    EXPECT_EQ(nextFreeFileNumber(), 1);
    RecordFile::open(paths::users, 2);  // any free number may be used
    EXPECT_EQ(nextFreeFileNumber(), 1);
}

// A record file of a scope takes the lowest free number and closes itself
// on the way the code reads; never a number another file took after its
// close, and not while a failure unwinds (the program's end closes it then).
TEST_F(RecordFileTest, ScopedRecordFileClosesOnlyOnTheWayTheCodeReads) {
    // Takes number 1, so that the scoped files below start at 2.
    RecordFile::open(paths::users, 1);
    {
        const OpenRecordFile books(paths::books);
        EXPECT_EQ(books.number(), 2);
        EXPECT_EQ(nextFreeFileNumber(), 3);
    }
    EXPECT_EQ(nextFreeFileNumber(), 2);

    {
        OpenRecordFile books(paths::books);
        // After this close the object must give up its claim on number 2, since its destructor
        // still runs at the end of the scope, when legacyBooks holds that number.
        books.close();
        EXPECT_EQ(nextFreeFileNumber(), 2);
        RecordFile::open(paths::legacyBooks, 2);
    }
    EXPECT_EQ(nextFreeFileNumber(), 3) << "the number taken again was closed with the scope";

    BookRecord book;
    const int failure = failureOf([&] {
        const OpenRecordFile books(paths::books);
        EXPECT_EQ(books.number(), 3);
        // Slot 0 fails with 63 while books is still alive, so its destructor runs during the
        // unwinding.
        RecordFile::read(books.number(), 0, book.data());
    });
    EXPECT_EQ(failure, 63);
    // Numbers 1, 2 and 3 are all still in use.
    EXPECT_EQ(nextFreeFileNumber(), 4) << "closed while the failure unwound";
    // Number 3 no longer has an object to close it, so the table has to.
    closeAllFiles();
    EXPECT_EQ(nextFreeFileNumber(), 1);
}

TEST_F(RecordFileTest, FailureNamesTheCallSite) {
    // The open must stay exactly two lines below this one, because the failure reports the line of
    // the caller; a line put between them breaks the test.
    unsigned line = __LINE__ + 2;
    try {
        RecordFile::open(paths::books, 0);
        FAIL() << "no failure";
    } catch (const testing::StorageError& e) {
        EXPECT_EQ(e.number, 52);
        EXPECT_EQ(e.line, line);
    }
}

TEST_F(RecordFileTest, SyncKeepsTheFileOpen) {
    RecordFile::open(paths::books, 1);
    RecordFile::write(1, 1, patternBook(3).data());
    RecordFile::sync(1);
    // Writes without opening again, which works only if the sync left number 1 in place.
    RecordFile::write(1, 2, patternBook(4).data());
    EXPECT_EQ(fileSize(drive.path("biblio.004")), 240);
}

// The new text grows beside the old one, in whole 512-byte blocks, and
// takes its place only at the close.
TEST_F(RecordFileTest, TextOutputIsBufferedIn512ByteBlocks) {
    writeFileBytes(drive.path("biblio.txt"), std::vector<uint8_t>(2000, 'x'));
    TextOutputFile::open(paths::booksText, 1);
    std::string temporary;
    // The temporary name ends in a part the test does not know, so the file is looked up by its
    // prefix.
    for (const auto& entry : std::filesystem::directory_iterator(drive.root() + "/zolt"))
        if (entry.path().filename().string().starts_with(".biblio.txt.zolt-tmp.")) temporary = entry.path();
    ASSERT_FALSE(temporary.empty());
    EXPECT_EQ(fileSize(temporary), 0);
    EXPECT_EQ(fileSize(drive.path("biblio.txt")), 2000);  // the old text until the new one is whole

    // The length is given so that the NUL inside the line is kept; the text must come through byte
    // for byte.
    const std::string line("1#Titolo\0#\r\n", 12);
    std::string written;
    // Stops after 42 lines, 504 bytes, because one more line of 12 would reach past 512.
    while (written.size() + line.size() < 512) {
        TextOutputFile::write(1, line);
        written += line;
    }
    EXPECT_EQ(fileSize(temporary), 0);
    TextOutputFile::write(1, line);
    written += line;
    // The buffer got 516 bytes: one block went out and 4 bytes wait.
    EXPECT_EQ(fileSize(temporary), 512);
    TextOutputFile::write(1, std::string(1100, 'z'));
    written += std::string(1100, 'z');
    // 4 + 1100 bytes make two more blocks, 3 * 512 = 1536 in the file, and 80 bytes wait for the
    // close.
    EXPECT_EQ(fileSize(temporary), 1536);
    EXPECT_EQ(fileSize(drive.path("biblio.txt")), 2000);

    TextOutputFile::close(1);
    EXPECT_EQ(nextFreeFileNumber(), 1);
    std::vector<uint8_t> bytes = fileBytes(drive.path("biblio.txt"));
    // The comparison includes those last 80 bytes, so it fails if the close does not write a
    // partial block.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), written);
    // The temporary name must be gone once the text has taken its place.
    EXPECT_EQ(fileSize(temporary), -1);
    TextOutputFile::close(1);  // no longer open: ignored
}

TEST_F(RecordFileTest, CloseAllFilesFlushesAndClosesEverything) {
    RecordFile::open(paths::books, 1);
    RecordFile::write(1, 1, patternBook(8).data());
    TextOutputFile::open(paths::usersText, 2);
    // These 14 bytes are far short of a block, so they reach the file only if closeAllFiles writes
    // out the buffer.
    TextOutputFile::write(2, "Rossi|Giulia\r\n");
    RecordFile::open(paths::users, 3);

    closeAllFiles();
    EXPECT_EQ(nextFreeFileNumber(), 1);
    EXPECT_EQ(fileSize(drive.path("biblio.004")), 112);
    std::vector<uint8_t> text = fileBytes(drive.path("utenti.txt"));
    EXPECT_EQ(std::string(text.begin(), text.end()), "Rossi|Giulia\r\n");
    BookRecord book;
    // A closed number is refused like one that was never opened.
    EXPECT_EQ(failureOf([&] { RecordFile::read(1, 1, book.data()); }), 52);

    closeAllFiles();  // again: nothing left to do
    RecordFile::open(paths::books, 1);
    // Opening an existing file must keep its records, so the book written before the close is read
    // back.
    RecordFile::read(1, 1, book.data());
    EXPECT_EQ(book.bytes, patternBook(8).bytes);
}

}  // namespace
}  // namespace zolt
