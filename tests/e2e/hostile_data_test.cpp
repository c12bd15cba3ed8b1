// Hostile data on the screen: whatever bytes a data file holds, the terminal
// receives only the program's own escape sequences and the code page 437
// glyphs of those bytes. Escape sequences stored in records (clear screen,
// window title, clipboard writes), C1 codes, NUL and every other byte show
// as glyphs; the control codes that the screen gives an action to (bell,
// tab, line ends, cursor moves, clear) act on the grid only.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/cp437.h"
#include "tests/e2e/reliability.h"

namespace {

using zolt::test::Session;
using zolt::test::TempDrive;
namespace t = zolt::test;

constexpr int kValueColumn = 18;  // after the 17-character labels

// The codes written as characters: all but those the screen acts on.
bool shownAsGlyph(int code) {
    switch (code) {
    case 7: case 9: case 10: case 11: case 12: case 13: case 28: case 29: case 30: case 31: return false;
    default: return true;
    }
}

struct TextFields {
    std::string title, author, classification, publisher;
};

// The bytes show from (row, column) on, each as its glyph.
void expectGlyphsAt(const Session& s, int row, int column, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto code = static_cast<uint8_t>(bytes[i]);
        const int c = column + static_cast<int>(i);
        EXPECT_EQ(s.codePoint(row, c), zolt::cp437::codePoint(code))
            << "code " << int(code) << " at row " << row << ", column " << c;
    }
}

// The text fields of the book shown, byte for byte as glyphs.
void expectGlyphs(const Session& s, const TextFields& f) {
    expectGlyphsAt(s, 8, kValueColumn, f.title);
    expectGlyphsAt(s, 9, kValueColumn, f.author);
    expectGlyphsAt(s, 10, kValueColumn, f.classification);
    expectGlyphsAt(s, 11, kValueColumn, f.publisher);
}

void start(Session& s) { ASSERT_TRUE(t::reachBookScreen(s)); }

TEST(HostileData, EveryCodeShowsAsItsGlyph) {
    std::string codes;
    for (int c = 0; c < 256; ++c)
        if (shownAsGlyph(c)) codes += static_cast<char>(c);
    // 40 + 25 + 10 + 25 bytes a book, as many books as it takes.
    std::vector<TextFields> fields;
    std::vector<zolt::BookRecord> books;
    for (std::size_t at = 0; at < codes.size(); at += 100) {
        std::string chunk = codes.substr(at, 100);
        chunk.resize(100, 'x');
        TextFields f{chunk.substr(0, 40), chunk.substr(40, 25), chunk.substr(65, 10), chunk.substr(75, 25)};
        books.push_back(t::book(static_cast<int16_t>(books.size() + 1), f.title, f.author, f.classification,
                                f.publisher));
        fields.push_back(f);
    }
    TempDrive drive;
    drive.write("biblio.004", t::slotFile(books));
    Session s({.program = "zolt04", .drive = drive.root()});
    start(s);
    for (std::size_t i = 0; i < books.size(); ++i) {
        SCOPED_TRACE("book " + std::to_string(i + 1));
        if (i > 0) {
            s.type("p");
            ASSERT_TRUE(s.waitForRow(7, t::kCodeLabel + " " + std::to_string(i + 1) + " "));
            ASSERT_TRUE(s.settle());
        }
        expectGlyphs(s, fields[i]);
        EXPECT_TRUE(s.expectRow(1, t::kBookTitle));
    }
    EXPECT_EQ(s.bells(), 0);
    EXPECT_TRUE(t::onlyOurEscapes(s.raw()));
}

// Sequences a terminal would act on, stored in the text fields.
TEST(HostileData, StoredEscapeSequencesReachTheScreenAsGlyphs) {
    const TextFields f{
        "\x1b[2J\x1b[H\x1b" "c\x1b]0;preso\x1b\\", // clear, home, reset, window title
        "\x1b]52;c;cHJlc28=\x1b\\",                 // clipboard write
        "\x9b" "6n\x9d" "0;x",                      // C1 CSI, C1 OSC
        std::string("\x1bP+q544e\x1b\\\0\0", 12)};  // DCS query, NULs
    TempDrive drive;
    drive.write("biblio.004", t::slotFile(std::vector{t::book(1, f.title, f.author, f.classification, f.publisher)}));
    Session s({.program = "zolt04", .drive = drive.root()});
    start(s);
    expectGlyphs(s, f);
    EXPECT_TRUE(s.expectText(8, kValueColumn, t::cp437("←[2J←[H←c←]0;preso←\\")));
    EXPECT_TRUE(s.expectText(10, kValueColumn, t::cp437("¢6n¥0;x")));
    EXPECT_TRUE(s.expectRow(1, t::kBookTitle));
    EXPECT_FALSE(s.altScreen());
    EXPECT_TRUE(t::onlyOurEscapes(s.raw()));
    // The terminal was never asked anything, so it never answered.
    s.type("x");
    ASSERT_TRUE(t::answer(s, t::kExitQuestion, "s"));
    EXPECT_EQ(s.waitExit(), 0);
    EXPECT_TRUE(t::onlyOurEscapes(s.raw()));
}

// Bell, tab, cursor right and left act on the grid: the bell rings, the
// tab moves to the next multiple of 8, the moves skip and overwrite cells.
TEST(HostileData, ControlCodesActInsideTheGrid) {
    const std::string title = "A\x07" "B\tC\x1c" "D\x1d" "E";
    TempDrive drive;
    drive.write("biblio.004", t::slotFile(std::vector{t::book(1, title, "Autore")}));
    Session s({.program = "zolt04", .drive = drive.root()});
    start(s);
    // A at 18, B at 19, the tab to 25, C at 25, a cell skipped, D at 27, E over D.
    EXPECT_TRUE(s.expectRow(8, t::kTitleLabel + "AB     C E"));
    EXPECT_TRUE(s.expectRow(9, t::kAuthorLabel + "Autore"));
    EXPECT_EQ(s.bells(), 1);
    EXPECT_TRUE(t::onlyOurEscapes(s.raw()));
}

// A form feed in a title clears rows 1 to 24 of the grid, frame included,
// and the display goes on from the top: the terminal shows just that.
TEST(HostileData, FormFeedClearsTheGridOnly) {
    TempDrive drive;
    drive.write("biblio.004", t::slotFile(std::vector{t::book(1, "AB\x0c" "CD", "Autore", "CL", "Editore")}));
    Session s({.program = "zolt04", .drive = drive.root()});
    // Not reachBookScreen: the form feed takes the title row away.
    ASSERT_TRUE(s.waitForRow(25, t::kPressToStart));
    s.type(" ");
    ASSERT_TRUE(s.waitForRow(13, t::kLentTo));
    ASSERT_TRUE(s.settle());
    const std::vector<std::string> expected = {
        "CD", t::kAuthorLabel + "Autore", t::kClassificationLabel + "CL", t::kPublisherLabel + "Editore", "",
        t::kLookingUpBorrower, "", "", "", "", "", "",
        t::kNoBorrowerLine, t::kLentFrom, "", "", "", "", "", "", "",
        "", "", "", ""};
    for (int r = 1; r <= 25; ++r) {
        EXPECT_TRUE(s.expectRow(r, expected[static_cast<std::size_t>(r - 1)]));
        EXPECT_TRUE(s.expectColours(r, 1, 80, 7, 0));
    }
    EXPECT_TRUE(t::onlyOurEscapes(s.raw()));
}

// The borrower's fields on the book screen's loan line and on the borrower
// screen, the books' on the loan query's list.
TEST(HostileData, BorrowerScreenAndLoanQueryShowGlyphs) {
    const std::string surname = "\x1b[2J\x1b]0;x\x1b\\";  // 13 bytes, blank-filled to 15
    const std::string name = "\x9b" "6n\x1b[?1049h";
    const std::string address = "\x1b]52;c;cHJlc28=\x1b\\ \x90q\x9c";
    const std::string phone = std::string("\x1bP1$r\x1b\\\0", 8);
    const std::string title = "\x1b[H\x1b[2J\x9d" "0;t\x07";
    TempDrive drive;
    drive.write("utenti.004", t::slotFile(std::vector{t::user(1, surname, name, phone, address)}));
    drive.write("biblio.004", t::slotFile(std::vector{t::book(7, title, "\x1b" "c", "", "\x9b" "5i", 1, "\x1b[6n")}));
    Session s({.program = "zolt04", .drive = drive.root()});
    start(s);
    const int bells = s.bells();  // the title's bell rang on every showing
    EXPECT_GE(bells, 1);
    // t::kLentTo (22), " 1 " and a blank, then surname, blank, name.
    expectGlyphsAt(s, 13, 27, t::padded(surname, 15) + " " + t::padded(name, 15));
    expectGlyphsAt(s, 14, 13, "\x1b[6n");

    ASSERT_TRUE(t::reachBorrowerScreen(s));
    expectGlyphsAt(s, 8, kValueColumn, surname);
    expectGlyphsAt(s, 9, kValueColumn, name);
    expectGlyphsAt(s, 10, kValueColumn, address);
    expectGlyphsAt(s, 11, kValueColumn, phone);

    s.type("q");
    ASSERT_TRUE(t::waitPrompt(s, t::kBackToUsers));
    ASSERT_TRUE(s.settle());
    // The bell in the title rings instead of showing; the rest as glyphs.
    EXPECT_TRUE(s.expectText(6, 1, " 7 : "));
    expectGlyphsAt(s, 6, 6, "\x1b[H\x1b[2J\x9d" "0;t" ", di " "\x1b" "c" "; " "\x9b" "5i");
    EXPECT_TRUE(s.expectRow(1, t::kQueryTitle));
    ASSERT_TRUE(t::answer(s, t::kBackToUsers, ""));
    ASSERT_TRUE(s.waitForRow(1, t::kUserTitle));
    EXPECT_TRUE(t::onlyOurEscapes(s.raw()));
}

// The check itself: the renderer's sequences pass, anything else is caught.
TEST(HostileData, EscapeCheckCatchesForeignSequences) {
    for (std::string_view ours : std::initializer_list<std::string_view>{"\x1b[?25l\x1b[H\x1b[0;37;44mAB\x1b[K\r\n\b\a", "\x1b[12;3H\x1b[4 q\x1b[?25h\x1b[77X",
                                  "\x1b[3g\x1b[18G\x1bH\r\t\t",
                                  "\xe2\x86\x90[2J", "\xc2\xa2"})
        EXPECT_TRUE(t::onlyOurEscapes(ours)) << testing::PrintToString(std::string(ours));
    for (std::string_view foreign : std::initializer_list<std::string_view>{"\x1b]0;x\x07", "\x1b]52;c;eA==\x1b\\", "\x1bP+q544e\x1b\\", "\x1b" "c",
                                     "\x1b[6n", "\x9b" "2J", "\xc2\x9b" "2J", "\v", "\f", std::string_view("\0", 1)})
        EXPECT_FALSE(t::onlyOurEscapes(foreign)) << testing::PrintToString(std::string(foreign));
}

}  // namespace
