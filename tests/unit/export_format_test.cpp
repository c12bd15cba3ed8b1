// The export's line formats, built from records in memory.
#include <gtest/gtest.h>

#include <string>

#include "export/line_format.h"
#include "storage/records.h"
#include "tests/support/record_fixtures.h"

namespace zolt::exporter {
namespace {

using namespace std::string_literals;

using test::book;

// The choice is a float and is matched exactly: 1.0001 and 2.5 are not rounded to a neighbour but
// give no separator.
TEST(SeparatorChoice, OnlyOneToFourSelectACharacter) {
    const struct {
        float choice;
        std::string_view separator;
    } cases[] = {{1, "#"}, {2, "$"}, {3, "%"}, {4, "|"}, {0, ""}, {5, ""}, {7, ""}, {2.5f, ""}, {-1, ""}, {1.0001f, ""}};
    for (const auto& c : cases) EXPECT_EQ(separatorFor(c.choice), c.separator) << "choice " << c.choice;
}

// An empty field still leaves its separators, hence "##" after the title. With no separator the
// fields run together: "A1", borrower 3 and "05/11/98" become "A1305/11/98".
TEST(BookLine, ExampleEntryWithEachSeparator) {
    const BookRecord b = book(12, "Il nome", "", "A1", "", 3, "05/11/98");
    const struct {
        std::string_view separator;
        std::string line;
    } cases[] = {
        {"#", "12#Il nome##A1##3#05/11/98\r\n"},
        {"$", "12$Il nome$$A1$$3$05/11/98\r\n"},
        {"%", "12%Il nome%%A1%%3%05/11/98\r\n"},
        {"|", "12|Il nome||A1||3|05/11/98\r\n"},
        {"", "12Il nomeA1305/11/98\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(bookLine(b, c.separator), c.line) << "separator '" << c.separator << "'";
}

// Text fields lose their trailing blanks and nothing else. A borrower of 0 is written as "0", not
// left empty.
TEST(BookLine, NumbersAndTextFields) {
    const struct {
        const char* what;
        BookRecord record;
        std::string line;
    } cases[] = {
        {"negative code, borrower 0", book(-5, "T", "A", "C", "P", 0, ""), "-5#T#A#C#P#0#\r\n"},
        {"extreme codes", book(-32768, "", "", "", "", 32767, ""), "-32768#####32767#\r\n"},
        {"leading blanks kept", book(1, "  Due", " x", "", "", 0, " 1"), "1#  Due# x###0# 1\r\n"},
        {"full-width title whole", book(1, std::string(39, 'a') + "b", "", "", "", 0, ""),
         "1#" + std::string(39, 'a') + "b####0#\r\n"},
        {"inner blanks kept", book(2, "a  b", "", "", "", 0, "05 11 98"), "2#a  b####0#05 11 98\r\n"},
        {"only blanks (32) trimmed: a tab stays", book(3, "a\t", "", "", "", 0, ""), "3#a\t####0#\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(bookLine(c.record, "#"), c.line) << c.what;
}

TEST(BookLine, NulBytesPassThrough) {
    BookRecord b = book(4, "", "", "", "", 0, "");
    // The bytes are set directly so that the NULs sit at known offsets in the 40-byte title.
    // Trimming works back from the end and stops at the NUL at offset 39, so the 37 blanks before
    // it stay.
    b.bytes[BookRecord::kTitle] = 'x';
    b.bytes[BookRecord::kTitle + 1] = 0;       // NUL inside the text
    b.bytes[BookRecord::kTitle + 39] = 0;      // a NUL after the blanks keeps them
    const std::string title = "x\0"s + std::string(37, ' ') + "\0"s;
    EXPECT_EQ(bookLine(b, "#"), "4#" + title + "####0#\r\n");
}

TEST(BookLine, RecordFromBeyondTheEndIsAllNuls) {
    const BookRecord zeros;  // what a slot beyond the end reads as
    // NULs are not blanks, so the fields keep their full widths: 108 bytes of text, two "0"
    // digits, six separators and the line end make 118.
    const std::string withHash = "0#"s + std::string(40, '\0') + "#" + std::string(25, '\0') + "#" +
                                 std::string(10, '\0') + "#" + std::string(25, '\0') + "#0#" +
                                 std::string(8, '\0') + "\r\n";
    EXPECT_EQ(bookLine(zeros, "#"), withHash);
    EXPECT_EQ(withHash.size(), 118u);
    EXPECT_EQ(bookLine(zeros, ""), "0"s + std::string(100, '\0') + "0" + std::string(8, '\0') + "\r\n");
}

// The surname comes before the name, and the two leading blanks of "  Anna" survive.
TEST(UserLine, RecordOrderAndTrimming) {
    UserRecord u;
    u.setCode(7);
    u.setSurname("Rossi");
    u.setName("  Anna");
    u.setPhone("055 123");
    u.setAddress("Via Roma 1");
    EXPECT_EQ(userLine(u, "|"), "7|Rossi|  Anna|055 123|Via Roma 1\r\n");
    EXPECT_EQ(userLine(u, ""), "7Rossi  Anna055 123Via Roma 1\r\n");
}

TEST(UserLine, RecordFromBeyondTheEndIsAllNuls) {
    const UserRecord zeros;
    // Widths 15, 15, 15 and 50 give 95 bytes; the "0", four separators and the line end make 102,
    // or 98 without separators.
    const std::string withHash = "0#"s + std::string(15, '\0') + "#" + std::string(15, '\0') + "#" +
                                 std::string(15, '\0') + "#" + std::string(50, '\0') + "\r\n";
    EXPECT_EQ(userLine(zeros, "#"), withHash);
    EXPECT_EQ(withHash.size(), 102u);
    EXPECT_EQ(userLine(zeros, "").size(), 98u);
}

}  // namespace
}  // namespace zolt::exporter
