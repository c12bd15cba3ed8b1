/*
 * Writes to a 25 by 80 screen grid held in memory and checks the characters, colours and cursor it
 * leaves. Written text first checks whether it fits the rest of the row and scrolls rows 1 to 24,
 * leaving row 25 in place; plain output wraps at column 80 and moves all 25 rows. A full row holds
 * the cursor at column 81 until something more is written. Examples fix these rules, then OneByOne
 * restates those of written text one code at a time and a sweep compares it with the grid.
 */
#include "console/grid.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zolt {
namespace {

// Gives the raw codes from column from to column to, both included and counted from 1. Colours are
// left out, so tests check attributes apart.
std::string rowText(const Grid& g, int row, int from = 1, int to = kColumns) {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(g.frame().at(row, c).code);
    return s;
}

// Fills rows 1-25 with a letter per row ('A' on row 1 ...) so scrolls show.
void markRows(Grid& g) {
    // Row 24 holds 'X' and row 25 'Y', so after a scroll by one, row 1 shows 'B'. Attribute 7 lets
    // a test tell old cells from ones filled in another colour.
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c) g.cell(r, c) = Cell{static_cast<uint8_t>('A' + r - 1), 7};
}

// A wantColumn of 81 means the row is full and the step to the next row is still pending.
struct WriteCase {
    const char* name;
    int row, column;
    std::string text;
    bool lineEnd;
    int wantRow, wantColumn;
    int checkRow, checkColumn;  // where the text's first character must land
};

// GoogleTest finds this through the argument's namespace and prints the case's name in place of
// its raw bytes.
void PrintTo(const WriteCase& w, std::ostream* os) { *os << w.name; }

class WriteTextTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTextTest, LandsAndLeavesTheCursor) {
    const WriteCase& w = GetParam();
    Grid g;
    g.clearScreen();
    ASSERT_TRUE(g.locate(w.row, w.column));
    g.writeText(w.text, w.lineEnd);
    EXPECT_EQ(g.cursorRow(), w.wantRow);
    EXPECT_EQ(g.cursorColumn(), w.wantColumn);
    // An empty text puts down no character, and its check position 0,0 lies outside the grid.
    if (!w.text.empty()) {
        EXPECT_EQ(g.frame().at(w.checkRow, w.checkColumn).code, uint8_t(w.text[0]));
    }
}

// The room left is 81 minus the column. At column 79 that is 2, so "ab" fits and "abc" starts on
// row 6. Bells count as bytes: "a\a\ab" needs 4 of the 3 places at column 78 and moves down,
// though it fills two cells. A text starting in column 1 is exempt, so 85 characters fill row 5
// and put 5 on row 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteTextTest,
    ::testing::Values(
        // 80 characters fill the row; the cursor is shown at column 80 (81 held).
        WriteCase{"FullRow", 5, 1, std::string(80, 'x'), false, 5, 81, 5, 1},
        WriteCase{"FullRowThenLineEndAdvancesOneRow", 5, 1, std::string(80, 'x'), true, 6, 1, 5, 1},
        WriteCase{"ThreeAtColumn79StartNewRow", 5, 79, "abc", false, 6, 4, 6, 1},
        WriteCase{"TwoAtColumn79Fit", 5, 79, "ab", false, 5, 81, 5, 79},
        WriteCase{"NumberTextAtColumn78StartsNewRow", 5, 78, " 12 ", false, 6, 5, 6, 1},
        WriteCase{"NumberTextAtColumn77Fits", 5, 77, " 12 ", false, 5, 81, 5, 77},
        WriteCase{"LongTextFromColumnOneWraps", 5, 1, std::string(85, 'y'), false, 6, 6, 5, 1},
        WriteCase{"EmptyTextWithLineEnd", 7, 10, "", true, 8, 1, 0, 0},
        WriteCase{"ControlCodesCountInRoomCheck", 5, 78, "a\a\ab", false, 6, 3, 6, 1}),
    [](const auto& param) { return std::string(param.param.name); });

// The second write finds no room at column 81 and takes one line end, not two, so 'z' is on row 6
// and row 7 stays blank.
TEST(Grid, CharacterAfterFullRowGoesToNextRow) {
    Grid g;
    g.locate(5, 1);
    g.writeText(std::string(80, 'x'));
    g.writeText("z");
    EXPECT_EQ(g.frame().at(6, 1).code, 'z');
    EXPECT_EQ(g.cursorRow(), 6);
    EXPECT_EQ(g.cursorColumn(), 2);
    EXPECT_EQ(rowText(g, 7), std::string(80, ' '));
}

// Rows 24 and 25 behave alike here: rows 1 to 24 move up by one and the cursor goes to row 24,
// even from row 25.
TEST(Grid, LineEndOnRows24And25ScrollsPrintViewOnly) {
    for (int row : {24, 25}) {
        Grid g;
        markRows(g);
        g.setColor(7, 1);
        g.locate(row, 3);
        g.lineEnd();
        EXPECT_EQ(g.cursorRow(), 24) << row;
        EXPECT_EQ(g.cursorColumn(), 1) << row;
        EXPECT_EQ(rowText(g, 1), std::string(80, 'B')) << row;
        EXPECT_EQ(rowText(g, 23), std::string(80, 'X')) << row;
        EXPECT_EQ(rowText(g, 24), std::string(80, ' ')) << row;
        // The blank row takes the current colours, background 1 times 16 plus foreground 7, not
        // the attribute 7 of the rows that moved.
        EXPECT_EQ(g.frame().at(24, 1).attribute, 0x17) << row;
        EXPECT_EQ(rowText(g, 25), std::string(80, 'Y')) << row;
    }
}

// The 80 'q' fill row 25; 'r' then needs a line end, which scrolls the rows above and leads to row
// 24. The text therefore continues above the row it began on.
TEST(Grid, LongTextFromRow25ContinuesOnRow24AfterScroll) {
    Grid g;
    markRows(g);
    g.locate(25, 1);
    g.writeText(std::string(80, 'q') + "rs");
    EXPECT_EQ(rowText(g, 25), std::string(80, 'q'));
    EXPECT_EQ(rowText(g, 24), "rs" + std::string(78, ' '));
    EXPECT_EQ(rowText(g, 23), std::string(80, 'X'));  // was row 24
    EXPECT_EQ(g.cursorRow(), 24);
    EXPECT_EQ(g.cursorColumn(), 3);
}

TEST(Grid, ColoursApplyToLaterWritesOnly) {
    Grid g;
    ASSERT_TRUE(g.setColor(7, 1));
    g.clearScreen();
    for (const Cell& c : g.frame().cells) ASSERT_EQ(c, (Cell{' ', 0x17}));
    g.writeText("ab");
    ASSERT_TRUE(g.setColor(0, 2));
    g.writeText("c");
    EXPECT_EQ(g.frame().at(1, 1), (Cell{'a', 0x17}));
    EXPECT_EQ(g.frame().at(1, 3), (Cell{'c', 0x20}));
    EXPECT_EQ(g.cursorColumn(), 4);
}

// The attribute is 128 for a foreground of 16 or more, plus the background modulo 8 times 16, plus
// the foreground modulo 16. So 20 on 1 gives 128 + 16 + 4, and background 12 counts as 4, while
// background() still returns 12.
TEST(Grid, SetColorAttributeAndValidity) {
    Grid g;
    EXPECT_EQ(g.attribute(), 7);
    ASSERT_TRUE(g.setColor(std::nullopt, 1));  // foreground kept
    EXPECT_EQ(g.attribute(), 0x17);
    ASSERT_TRUE(g.setColor(20, std::nullopt));  // 16-31 blink
    EXPECT_EQ(g.attribute(), 128 + 0x10 + 4);
    ASSERT_TRUE(g.setColor(15, 12));  // background 8-15 wraps to 0-7
    EXPECT_EQ(g.attribute(), 0x4F);
    EXPECT_EQ(g.background(), 12);
    // A refused call changes nothing, even when one of its two values is valid: 7 with 16 does not
    // set the foreground to 7.
    for (auto [fg, bg] : {std::pair{32, 0}, {-1, 0}, {7, 16}, {7, -1}}) {
        EXPECT_FALSE(g.setColor(fg, bg)) << fg << "," << bg;
        EXPECT_EQ(g.foreground(), 15);
        EXPECT_EQ(g.background(), 12);
        EXPECT_EQ(g.attribute(), 0x4F);
    }
    EXPECT_TRUE(g.setColor(31, 15));
    EXPECT_EQ(g.attribute(), 128 + 0x70 + 15);
}

TEST(Grid, LocateValidity) {
    Grid g;
    EXPECT_TRUE(g.locate(25, 1));
    EXPECT_EQ(g.cursorRow(), 25);
    EXPECT_FALSE(g.locate(26, 1));
    EXPECT_FALSE(g.locate(0, 1));
    // Column 81 is a state the cursor reaches by filling a row, not a place that can be asked for.
    EXPECT_FALSE(g.locate(1, 81));
    EXPECT_FALSE(g.locate(1, 0));
    EXPECT_FALSE(g.locate(5, 81));  // a bad column refuses the whole call
    EXPECT_EQ(g.cursorRow(), 25);
    EXPECT_EQ(g.cursorColumn(), 1);
    EXPECT_TRUE(g.locate(std::nullopt, 40));
    EXPECT_EQ(g.cursorRow(), 25);
    EXPECT_EQ(g.cursorColumn(), 40);
}

TEST(Grid, LocateRowKeepsFullRowStateColumnEndsIt) {
    Grid g;
    g.locate(3, 1);
    g.writeText(std::string(80, 'x'));
    // Moving the row alone carries the pending step along, so "a" lands on row 11 and not on row
    // 10.
    ASSERT_TRUE(g.locate(10, std::nullopt));
    EXPECT_EQ(g.cursorColumn(), 81);
    g.writeText("a");  // goes to the next row
    EXPECT_EQ(g.frame().at(11, 1).code, 'a');

    g.locate(3, 1);
    g.writeText(std::string(80, 'x'));
    // Naming the column ends the pending step, so "b" replaces the last 'x' of row 3.
    ASSERT_TRUE(g.locate(std::nullopt, 80));
    g.writeText("b");
    EXPECT_EQ(g.frame().at(3, 80).code, 'b');
}

TEST(Grid, BellOccupiesNoCellCode1IsStored) {
    Grid g;
    g.writeText("a\ab\x01");
    EXPECT_EQ(rowText(g, 1, 1, 3), "ab\x01");
    EXPECT_EQ(g.cursorColumn(), 4);
    // takeBeeps returns the bells counted since the last call and sets the count back to zero, so
    // the second call gives 0.
    EXPECT_EQ(g.takeBeeps(), 1);
    EXPECT_EQ(g.takeBeeps(), 0);
    g.beep();
    EXPECT_EQ(g.takeBeeps(), 1);
}

TEST(Grid, OtherControlCodesAndDeleteAreCharacters) {
    Grid g;
    std::string codes;
    // Codes 7, 9 to 13 and 28 to 31 are left out because they act instead of filling a cell.
    // Adding one char at a time keeps code 0 in the text.
    for (int c : {0, 1, 2, 3, 4, 5, 6, 8, 14, 15, 16, 20, 26, 27, 127}) codes += static_cast<char>(c);
    g.writeText(codes);
    EXPECT_EQ(rowText(g, 1, 1, static_cast<int>(codes.size())), codes);
}

TEST(Grid, TabWritesBlanksToNextStop) {
    Grid g;
    g.setColor(7, 1);
    // Stops are at columns 1, 9, 17 and so on: after "ab" the tab fills columns 3 to 8 and 'c'
    // lands in column 9.
    g.writeText("ab\tc");
    EXPECT_EQ(rowText(g, 1, 1, 10), "ab      c ");
    EXPECT_EQ(g.frame().at(1, 5).attribute, 0x17);  // the blanks are written
    g.locate(2, 9);
    g.writeText("\t");  // at a stop already: a whole stop
    EXPECT_EQ(g.cursorColumn(), 17);
    g.locate(2, 80);
    g.writeText("\t");  // fills column 80, row full
    EXPECT_EQ(g.cursorRow(), 2);
    EXPECT_EQ(g.cursorColumn(), 81);
}

struct MoveCase {
    const char* name;
    int code;
    int row, column;  // start
    int wantRow, wantColumn;
};

void PrintTo(const MoveCase& m, std::ostream* os) { *os << m.name; }

class ControlMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(ControlMoveTest, MovesCursor) {
    const MoveCase& m = GetParam();
    Grid g;
    g.locate(m.row, m.column);
    g.writeText(std::string(1, static_cast<char>(m.code)));
    EXPECT_EQ(g.cursorRow(), m.wantRow);
    EXPECT_EQ(g.cursorColumn(), m.wantColumn);
    // The grid starts blank, so a blank here shows that the code moved the cursor without being
    // stored as a character.
    EXPECT_EQ(g.frame().at(m.row, m.column).code, ' ');
}

// Arrow codes keep the cursor within rows 1 to 24, or on row 25 if it is already there. Right at
// column 80 goes from row 23 to 24 but stops on 24, and left at column 1 stops on rows 1 and 25.
// Home and the line ends do leave row 25.
INSTANTIATE_TEST_SUITE_P(Cases, ControlMoveTest,
                         ::testing::Values(MoveCase{"HomeFrom25", 11, 25, 40, 1, 1},
                                           MoveCase{"LineFeed", 10, 5, 40, 6, 1},
                                           MoveCase{"CarriageReturnOn25Scrolls", 13, 25, 40, 24, 1},
                                           MoveCase{"RightInRow", 28, 5, 40, 5, 41},
                                           MoveCase{"RightWrapsAtColumn80", 28, 23, 80, 24, 1},
                                           MoveCase{"RightStaysOnRow24", 28, 24, 80, 24, 80},
                                           MoveCase{"RightStaysOnRow25", 28, 25, 80, 25, 80},
                                           MoveCase{"LeftInRow", 29, 5, 40, 5, 39},
                                           MoveCase{"LeftWrapsBack", 29, 5, 1, 4, 80},
                                           MoveCase{"LeftStaysOnRow1", 29, 1, 1, 1, 1},
                                           MoveCase{"LeftStaysOnRow25", 29, 25, 1, 25, 1},
                                           MoveCase{"UpInView", 30, 24, 7, 23, 7},
                                           MoveCase{"UpNotFromRow1", 30, 1, 7, 1, 7},
                                           MoveCase{"UpNotFromRow25", 30, 25, 7, 25, 7},
                                           MoveCase{"DownInView", 31, 23, 7, 24, 7},
                                           MoveCase{"DownNotFromRow24", 31, 24, 7, 24, 7},
                                           MoveCase{"DownNotFromRow25", 31, 25, 7, 25, 7}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Grid, FormFeedClearsPrintViewOnly) {
    Grid g;
    markRows(g);
    g.setColor(0, 2);
    // One byte at column 5 fits the row, so no line end scrolls the marked rows before the form
    // feed acts.
    g.locate(25, 5);
    g.writeText("\f");
    EXPECT_EQ(g.cursorRow(), 1);
    EXPECT_EQ(g.cursorColumn(), 1);
    for (int r = 1; r <= 24; ++r) {
        EXPECT_EQ(rowText(g, r), std::string(80, ' '));
        EXPECT_EQ(g.frame().at(r, 80).attribute, 0x20);
    }
    EXPECT_EQ(rowText(g, 25), std::string(80, 'Y'));
}

TEST(Grid, ClearScreenFillsAllRowsAndHomes) {
    Grid g;
    markRows(g);
    // Foreground 18 gives 128 + 2 and background 9 counts as 1, giving 16: 146 in all, or 0x92.
    g.setColor(18, 9);  // blinking green on blue
    g.locate(20, 20);
    g.clearScreen();
    for (const Cell& c : g.frame().cells) ASSERT_EQ(c, (Cell{' ', 0x92}));
    EXPECT_EQ(g.cursorRow(), 1);
    EXPECT_EQ(g.cursorColumn(), 1);
}

TEST(Grid, PlainOutputWrapsAndKeepsColours) {
    Grid g;
    g.setColor(7, 1);
    g.clearScreen();
    g.setColor(0, 2);
    g.locate(3, 79);
    g.writePlain("abc");  // no room check: wraps at column 80
    EXPECT_EQ(rowText(g, 3, 79, 80), "ab");
    // Plain output changes the character and keeps the cell's attribute: 'c' shows the 0x17 of the
    // cleared screen, not the 0x20 set since.
    EXPECT_EQ(g.frame().at(4, 1), (Cell{'c', 0x17}));
    g.locate(5, 1);
    g.writePlain(std::string(80, 'x'));
    g.plainLineEnd();  // from the full row: one row down, no empty row
    EXPECT_EQ(g.cursorRow(), 6);
    EXPECT_EQ(g.cursorColumn(), 1);
}

// Row 25 is an ordinary row for plain output, so line ends step onto it and scroll from there.
TEST(Grid, PlainLineEndOnRow25MovesAllRows) {
    Grid g;
    markRows(g);
    g.setColor(7, 1);
    g.locate(24, 1);
    g.plainLineEnd();  // row 24 to 25: no scroll
    EXPECT_EQ(g.cursorRow(), 25);
    EXPECT_EQ(rowText(g, 1), std::string(80, 'A'));
    g.plainLineEnd();
    EXPECT_EQ(g.cursorRow(), 25);
    EXPECT_EQ(g.cursorColumn(), 1);
    EXPECT_EQ(rowText(g, 1), std::string(80, 'B'));
    EXPECT_EQ(rowText(g, 24), std::string(80, 'Y'));  // row 25 moved up too
    EXPECT_EQ(rowText(g, 25), std::string(80, ' '));
    // The row that comes in has attribute 7, not the current 0x17, and the text then written on it
    // leaves that as it is.
    EXPECT_EQ(g.frame().at(25, 1).attribute, 7);
    g.writePlain("Premere");
    EXPECT_EQ(rowText(g, 25, 1, 7), "Premere");
    EXPECT_EQ(g.frame().at(25, 1).attribute, 7);
}

TEST(Grid, PlainWrapOnRow25MovesAllRows) {
    Grid g;
    markRows(g);
    g.locate(25, 80);
    // '1' fills the last cell of row 25; '2' needs a new row, so the whole screen moves up, taking
    // '1' to row 24, and '2' starts row 25.
    g.writePlain("12");
    EXPECT_EQ(g.frame().at(24, 80).code, '1');
    EXPECT_EQ(g.frame().at(25, 1).code, '2');
    EXPECT_EQ(rowText(g, 1), std::string(80, 'B'));
}

// The rules of a written text one code at a time, as a model apart from
// the grid's own row-at-a-time writing: the two must leave the same frame.
struct OneByOne {
    // The frame is held by value, so the model works on a copy and leaves the grid's own
    // untouched. The sweep fills these fields by position: frame first, then attribute.
    Frame frame;
    uint8_t attribute;
    int beeps = 0;

    void lineEnd() {
        frame.cursorColumn = 1;
        if (frame.cursorRow < kPrintRows) {
            ++frame.cursorRow;
            return;
        }
        // Rows are copied from the top down, so a row is read before it is overwritten; the other
        // way round, row 24 would spread over them all. Row 25 is neither read nor changed.
        for (int r = 1; r < kPrintRows; ++r)
            for (int c = 1; c <= kColumns; ++c) frame.at(r, c) = frame.at(r + 1, c);
        for (int c = 1; c <= kColumns; ++c) frame.at(kPrintRows, c) = Cell{' ', attribute};
        frame.cursorRow = kPrintRows;
    }
    void put(uint8_t code) {
        // The line end waits until a character needs a cell. That is why filling column 80 leaves
        // the cursor at 81, and a text that ends there does not scroll.
        if (frame.cursorColumn > kColumns) lineEnd();
        frame.at(frame.cursorRow, frame.cursorColumn++) = Cell{code, attribute};
    }
    void write(const std::string& text) {
        int& row = frame.cursorRow;
        int& column = frame.cursorColumn;
        // Room is counted in bytes, control codes included: at column 79, 3 bytes exceed 2 and
        // start a new row. At column 81 the room is 0, so a text of one byte or more moves down
        // first, while an empty one stays.
        if (int(text.size()) > kColumns + 1 - column && column != 1) lineEnd();
        for (char ch : text) {
            const auto code = uint8_t(ch);
            switch (code) {
            case 7: ++beeps; break;
            // At least one blank is written, even at a stop: from column 9 it runs to 17. From
            // column 81, put first goes down a row and the tab then fills columns 1 to 8 there.
            case 9: do put(' '); while ((column - 1) % kTabWidth != 0); break;
            // The two codes are separate line ends, so a "\r\n" pair moves two rows.
            case 10: case 13: lineEnd(); break;
            case 11: row = column = 1; break;
            case 12:
                for (int r = 1; r <= kPrintRows; ++r)
                    for (int c = 1; c <= kColumns; ++c) frame.at(r, c) = Cell{' ', attribute};
                row = column = 1;
                break;
            // A pending column 81 counts as the end of the row: it goes to column 1 of the next
            // row above row 24, and stays at 81 on rows 24 and 25.
            case 28: if (column < kColumns) ++column; else if (row < kPrintRows) { ++row; column = 1; } break;
            // From column 81 this steps to 80, which ends the pending state without a change of
            // row.
            case 29: if (column > 1) --column; else if (row > 1 && row < kRows) { --row; column = kColumns; } break;
            case 30: if (row >= 2 && row <= kPrintRows) --row; break;
            case 31: if (row < kPrintRows) ++row; break;
            default: put(code);
            }
        }
    }
};

TEST(Grid, WrittenTextsLeaveWhatOneCodeAtATimeLeaves) {
    std::string high;  // box lines, accented letters, 255
    // The step 37 shares no factor with 128, so the 40 codes are all different, and all are 128 or
    // above: 128, 165, 202 and so on.
    for (int i = 0; i < 40; ++i) high += char(0x80 + (i * 37) % 128);
    std::string plainLow = std::string(20, 'a');  // codes below 32 that are characters
    plainLow[4] = '\x01';
    plainLow[17] = '\x1b';
    std::vector<std::string> texts = {
        std::string(71, ' '),
        std::string(16, 'q'),
        std::string(15, 'q') + "\a",
        std::string(200, 'x'),
        high,
        plainLow,
        std::string(17, 'b') + "\a" + std::string(5, 'c') + "\t" + std::string(9, 'd') + "\n" + std::string(40, 'e'),
        "Titolo:          " + std::string(40, 'T'),
        std::string(30, 'f') + "\f" + std::string(30, 'g'),
        std::string(18, 'h') + "\x1c\x1d\x1e\x1f\v" + std::string(18, 'i') + "\r",
        std::string(90, 'j') + "\x1d\x1d" + std::string(20, 'k'),
    };
    // Each control code (and code 1, a character) amid shown characters:
    // first, inside and last in groups of sixteen and eight, and in the
    // last eight of a text.
    for (int code : {1, 7, 9, 10, 11, 12, 13, 28, 29, 30, 31})
        for (auto [length, at] : {std::pair{40, 16}, {40, 25}, {40, 31}, {24, 20}, {13, 2}, {13, 11}, {9, 8}, {9, 0}}) {
            // Positions count from 0: in a text of 40, 16 is the first byte of the second sixteen,
            // 25 is inside it and 31 is its last.
            std::string text(std::size_t(length), 'k');
            text[std::size_t(at)] = char(code);
            texts.push_back(text);
        }
    // Lengths 1 to 17 cover 8 and 16 with the lengths just below and above them.
    for (int length = 1; length <= 17; ++length) texts.push_back(std::string(std::size_t(length), char('A' + length)));
    // The starts near the right edge force a new row for longer texts, those on rows 24 and 25
    // also a scroll. Column 81 stands for a row already full.
    const std::pair<int, int> starts[] = {{1, 1}, {5, 70}, {7, 65}, {24, 75}, {25, 1}, {25, 79}, {3, 81}};
    for (const std::string& text : texts) {
        for (auto [row, column] : starts) {
            for (bool lineEnd : {false, true}) {
                Grid g;
                markRows(g);
                g.setColor(14, 1);
                // locate refuses column 81, so the state is reached by writing 80 characters from
                // column 1.
                if (column == 81) {
                    g.locate(row, 1);
                    g.writeText(std::string(80, 'z'));
                } else {
                    g.locate(row, column);
                }
                // The copy must be taken once the start is set up and before the grid writes, so
                // that both begin from the same frame.
                OneByOne model{g.frame(), g.attribute()};
                model.write(text);
                if (lineEnd) model.lineEnd();
                g.writeText(text, lineEnd);
                const auto where = ::testing::Message() << "text of " << text.size() << " at " << row << "," << column
                                                         << (lineEnd ? " with line end" : "");
                EXPECT_TRUE(g.frame() == model.frame) << where;
                // Comparing frames already covers the cursor; these two checks print the differing
                // positions when a case fails.
                EXPECT_EQ(g.cursorRow(), model.frame.cursorRow) << where;
                EXPECT_EQ(g.cursorColumn(), model.frame.cursorColumn) << where;
                EXPECT_EQ(g.takeBeeps(), model.beeps) << where;
            }
        }
    }
}

TEST(Grid, FramesDifferInAnyCellOrCursorDetail) {
    const Frame base;
    const std::function<void(Frame&)> changes[] = {
        [](Frame& f) { f.at(1, 1).code = 'x'; },
        [](Frame& f) { f.at(25, 80).attribute = 0x17; },
        [](Frame& f) { f.at(13, 41).attribute = 0x87; },
        [](Frame& f) { f.cursorRow = 2; },
        [](Frame& f) { f.cursorColumn = 81; },
        [](Frame& f) { f.cursorVisible = true; },
        [](Frame& f) { f.cursorShape = CursorShape::block; },
    };
    EXPECT_TRUE(base == Frame{});
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        // A fresh copy for each change means that a single detail differs, so a comparison that
        // skipped that detail would fail here. Both orders are tried because the operator is
        // called with either frame on the left.
        Frame changed = base;
        changes[i](changed);
        EXPECT_FALSE(changed == base) << i;
        EXPECT_FALSE(base == changed) << i;
    }
}

TEST(Grid, ShowCursor) {
    Grid g;
    EXPECT_FALSE(g.frame().cursorVisible);
    g.showCursor(true, CursorShape::block);
    EXPECT_TRUE(g.frame().cursorVisible);
    EXPECT_EQ(g.frame().cursorShape, CursorShape::block);
    g.showCursor(false);
    EXPECT_FALSE(g.frame().cursorVisible);
}

}  // namespace
}  // namespace zolt
