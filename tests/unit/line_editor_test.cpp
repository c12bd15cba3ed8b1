/*
 * Drives the line editor with scripted keys over a Grid and checks the line, how the edit ended,
 * the beeps, the cursor and the cells. Session::run hands the keys one by one to the callback the
 * editor reads from, which notes the cursor at each read; when the script is empty it returns
 * nullopt, and the edit ends as inputExhausted. Table cases test the buffer and have Enter added
 * for them, while the later tests spell out their own ending and look at the screen. A Session
 * keeps its grid between runs, so a second run starts on what the first one left.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using zolt::CursorShape;
using zolt::Grid;
using zolt::Key;
using zolt::LineEditor;

namespace {

Key ch(char c) { return Key{std::string(1, c)}; }
// Takes a capital letter and gives its control code by its place in the alphabet: 'C' is 67 - 65 +
// 1 = 3.
Key ctrl(char letter) { return Key{std::string(1, char(letter - 'A' + 1))}; }
// Gives no trap number, as the editor is tested here on scan codes alone.
Key ext(uint8_t scanCode) { return Key::scanCode(scanCode); }
Key ctrlBreak() {
    Key k;
    k.ctrlBreak = true;
    return k;
}

namespace scan = zolt::scan;

// These are one-character keys and so equal to ctrl('M'), ctrl('['), ctrl('H') and ctrl('I'); the
// editor can't tell Tab from Ctrl+I.
const Key kEnter = ch(13);
const Key kEsc = ch(27);
const Key kBackspace = ch(8);
const Key kTab = ch(9);

std::vector<Key> typed(const std::string& text) {
    std::vector<Key> keys;
    for (char c : text) keys.push_back(ch(c));
    return keys;
}

// The left side is taken by value, so a chain of + builds on its own copy and leaves the operands
// alone. A chain has to start with a vector, such as typed("") or a repeated key, because there is
// no + for two single keys.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<Key> operator+(std::vector<Key> a, const Key& b) {
    a.push_back(b);
    return a;
}

// A grid and a key script; records the cursor the editor shows while waiting.
struct Session {
    Grid grid;
    std::deque<Key> script;
    // One entry per read, the read of the closing Enter included, so a script of five keys that
    // ends in Enter leaves five shapes.
    std::vector<CursorShape> shapes;
    // Stays true once a single read has found the cursor hidden; run doesn't reset it.
    bool cursorHiddenWhileWaiting = false;

    // The line is both handed in and filled for the caller. Assigning the script throws away keys
    // that an earlier run left unread.
    LineEditor::End run(std::string& line, const std::vector<Key>& keys) {
        script.assign(keys.begin(), keys.end());
        LineEditor editor(grid, [this]() -> std::optional<Key> {
            // Looked at inside the callback because this is the moment a user would be looking at
            // the screen: the editor has finished with the last key and waits for the next.
            if (!grid.frame().cursorVisible) cursorHiddenWhileWaiting = true;
            shapes.push_back(grid.frame().cursorShape);
            // An empty optional stands for input that has ended, not for a key that is still to
            // come.
            if (script.empty()) return std::nullopt;
            Key k = script.front();
            script.pop_front();
            return k;
        });
        return editor.edit(line);
    }

    // Rows and columns count from 1 and both ends are included: rowText(7, 1, 5) is five
    // characters. Blank cells come back as spaces, so expected texts must spell them out.
    std::string rowText(int row, int from = 1, int to = zolt::kColumns) {
        std::string s;
        for (int c = from; c <= to; ++c) s += char(grid.cell(row, c).code);
        return s;
    }
};

// ---- the buffer ----------------------------------------------------------

struct BufferCase {
    const char* name;
    std::vector<Key> keys;
    std::string expected;
    // Cases that don't give a number expect silence, so a stray beep fails them too.
    int beeps = 0;
};

std::ostream& operator<<(std::ostream& os, const BufferCase& c) { return os << c.name; }

class EditorBuffer : public ::testing::TestWithParam<BufferCase> {};

TEST_P(EditorBuffer, KeysGiveTheLine) {
    const BufferCase& c = GetParam();
    Session s;
    std::string line;
    // Enter is added here, so the cases list just the keys before it. It must end the edit without
    // entering the line.
    EXPECT_EQ(s.run(line, c.keys + kEnter), LineEditor::End::enter);
    EXPECT_EQ(line, c.expected);
    EXPECT_EQ(s.grid.takeBeeps(), c.beeps);
}

const std::string k255(255, 'x');

// Editing starts in overwrite mode. Moving the cursor, Esc and Ctrl+J switch insert off; delete,
// backspace, tab and Ctrl+T leave it on. Traced: abcd, home, insert, delete leaves bcd, X gives
// Xbcd, backspace bcd, Y Ybcd. Refused keys beep, one beep a key. At the limit of 255, tab puts in
// what fits: from 250 it would need 6 blanks to reach 256, places 5 and beeps, and the y after it
// beeps again, 2 in all. Overwriting inside a full line is allowed, since it doesn't grow.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditorBuffer,
    ::testing::Values(
        BufferCase{"OverwriteIsTheStartMode", typed("abc") + ext(scan::home) + ch('X'), "Xbc"},
        BufferCase{"InsertPutsBefore", typed("abc") + ext(scan::home) + ext(scan::ins) + typed("XY"), "XYabc"},
        BufferCase{"CtrlRSwitchesInsertToo", typed("abc") + ext(scan::left) + ctrl('R') + ch('X'), "abXc"},
        BufferCase{"InsertTwiceIsOverwrite", typed("abc") + ext(scan::home) + ext(scan::ins) + ext(scan::ins) + ch('X'), "Xbc"},
        BufferCase{"HomeSwitchesInsertOff", typed("abc") + ext(scan::ins) + ext(scan::home) + ch('X'), "Xbc"},
        BufferCase{"CursorLeftSwitchesInsertOff", typed("abc") + ext(scan::home) + ext(scan::ins) + ext(scan::right) + ext(scan::left) + ch('X'), "Xbc"},
        BufferCase{"CtrlJSwitchesInsertOffAndPutsNothing", typed("abc") + ext(scan::home) + ext(scan::ins) + ch(10) + ch('X'), "Xbc"},
        BufferCase{"EscSwitchesInsertOff", typed("abc") + ext(scan::ins) + kEsc + typed("xy") + ext(scan::home) + ch('Z'), "Zy"},
        BufferCase{"BackspaceAndDeleteKeepInsert", typed("abcd") + ext(scan::home) + ext(scan::ins) + ext(scan::del) + ch('X') + kBackspace + ch('Y'), "Ybcd"},
        BufferCase{"TabKeepsInsert", typed("ab") + ext(scan::home) + ext(scan::ins) + kTab + ch('X'), "        Xab"},
        BufferCase{"CtrlTPutsNothingAndKeepsInsert", typed("ab") + ext(scan::home) + ext(scan::ins) + ctrl('T') + ch('X'), "Xab"},
        BufferCase{"BackspaceDeletesBefore", typed("abc") + ext(scan::left) + kBackspace, "ac"},
        BufferCase{"BackspaceAtStartDeletesAtPosition", typed("abc") + ext(scan::home) + kBackspace + kBackspace, "c"},
        BufferCase{"BackspaceOnEmptyLineDoesNothing", {kBackspace, kBackspace}, ""},
        BufferCase{"DeleteAtPosition", typed("abc") + ext(scan::home) + ext(scan::right) + ext(scan::del), "ac"},
        BufferCase{"DeleteAtEndDoesNothing", typed("abc") + ext(scan::del), "abc"},
        BufferCase{"CursorRightAtEndTypesABlank", typed("ab") + ext(scan::right) + ext(scan::right) + ch('c'), "ab  c"},
        BufferCase{"CursorRightInsideOnlyMoves", typed("abc") + ext(scan::home) + ext(scan::right) + ch('X'), "aXc"},
        BufferCase{"CtrlLeftGoesToTheWordStart", typed("foo bar-baz") + ext(scan::ctrlLeft) + ch('X'), "foo bar-Xaz"},
        BufferCase{"CtrlLeftTwiceSkipsNonWordCharacters", typed("foo bar-baz") + ext(scan::ctrlLeft) + ctrl('B') + ch('X'), "foo Xar-baz"},
        BufferCase{"CtrlLeftFromInsideAWord", typed("foo bar") + ext(scan::left) + ext(scan::ctrlLeft) + ch('X'), "foo Xar"},
        BufferCase{"CtrlLeftAtStartStays", typed("  ab") + ext(scan::ctrlLeft) + ext(scan::ctrlLeft) + ch('X'), "X ab"},
        BufferCase{"CtrlRightGoesToTheNextWord", typed("foo, bar") + ext(scan::home) + ext(scan::ctrlRight) + ch('X'), "foo, Xar"},
        BufferCase{"CtrlFAtTheLastWordGoesToTheEnd", typed("foo bar") + ext(scan::home) + ctrl('F') + ctrl('F') + ch('X'), "foo barX"},
        BufferCase{"EndAndCtrlN", typed("abc") + ext(scan::home) + ext(scan::end) + ch('X') + ctrl('K') + ctrl('N') + ch('Y'), "abcXY"},
        BufferCase{"CtrlKIsHome", typed("abc") + ctrl('K') + ch('X'), "Xbc"},
        BufferCase{"CtrlEndDeletesToTheEnd", typed("abcdef") + ext(scan::home) + ext(scan::right) + ext(scan::right) + ext(scan::ctrlEnd), "ab"},
        BufferCase{"CtrlEIsCtrlEnd", typed("abcdef") + ext(scan::left) + ext(scan::left) + ctrl('E') + ch('X'), "abcdX"},
        BufferCase{"EscDeletesTheLine", typed("abc") + kEsc + ch('x'), "x"},
        BufferCase{"CtrlUIsEsc", typed("abc") + ctrl('U'), ""},
        BufferCase{"TabOverwritesUpToTheNextMultipleOf8", typed("abcdefghij") + ext(scan::home) + ext(scan::right) + kTab + ch('X'), "a       Xj"},
        BufferCase{"TabAtAMultipleOf8PutsEight", typed("abcdefgh") + kTab + ch('X'), "abcdefgh        X"},
        BufferCase{"TabExtendsAtTheEnd", typed("abc") + kTab + ch('X'), "abc     X"},
        BufferCase{"FunctionKeysPutNothing",
                   typed("a") + ext(scan::f1) + ext(scan::f8) + ext(scan::f10) + ext(scan::f11) + ext(scan::f12) + ch('b'), "ab"},
        BufferCase{"TypedControlCodesAreCharacters",
                   {ctrl('A'), ctrl('D'), ctrl('O'), ctrl('P'), ctrl('Q'), ctrl('S'), ctrl('V'), ctrl('W'), ctrl('X'), ctrl('Y'), ctrl('Z')},
                   "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a"},
        BufferCase{"HighCodesAreCharacters", {ch(char(0x85)), ch(char(0xff)), ch(char(0x7f))}, "\x85\xff\x7f"},
        BufferCase{"BeepKeysChangeNothing",
                   typed("ab") + ext(scan::up) + ext(scan::down) + ext(scan::pgUp) + ext(scan::pgDn) + ext(scan::ctrlHome) + ctrl('G') +
                       ctrl('L') + ext(scan::altA) + ext(scan::altX) + ext(scan::shiftF1) + ext(scan::ctrlF1) + ext(scan::altF1) +
                       ch(28) + ch(29) + ch(30) + ch(31) + ch('c'),
                   "abc", 16},
        BufferCase{"TheLineHolds255", std::vector<Key>(255, ch('x')) + ch('y'), k255, 1},
        BufferCase{"AFullLineStillTakesOverwrites", std::vector<Key>(255, ch('x')) + ext(scan::home) + ch('y'), "y" + k255.substr(1)},
        BufferCase{"AFullLineRefusesInsertTabAndTheBlankOfCursorRight",
                   std::vector<Key>(255, ch('x')) + ext(scan::right) + ext(scan::home) + ext(scan::ins) + ch('y') + kTab, k255, 3},
        BufferCase{"TabStopsAtTheLimit", std::vector<Key>(250, ch('x')) + kTab + ch('y'), std::string(250, 'x') + "     ", 2}));

// ---- the end of the line and the cursor ------------------------------------

TEST(LineEditor, EnterLeavesTheCursorAtTheEditingPosition) {
    Session s;
    s.grid.locate(5, 10);
    std::string line;
    // The text fills columns 10 to 12. Cursor left goes back onto the c, and Enter leaves the
    // cursor there at column 12, not after the text.
    ASSERT_EQ(s.run(line, typed("abc") + ext(scan::left) + kEnter), LineEditor::End::enter);
    EXPECT_EQ(s.grid.cursorRow(), 5);
    EXPECT_EQ(s.grid.cursorColumn(), 12);
    EXPECT_FALSE(s.grid.frame().cursorVisible);
}

// Ctrl+C as character 3 and the break key with its flag must end alike. Home moves the position to
// column 10, yet the cursor ends at 10 + 3 = 13, so that whatever is written next doesn't run over
// the text. The typed text stays in the line.
TEST(LineEditor, BreakKeysLeaveTheCursorJustAfterTheText) {
    for (const Key& breakKey : {ctrl('C'), ctrlBreak()}) {
        Session s;
        s.grid.locate(5, 10);
        std::string line;
        EXPECT_EQ(s.run(line, typed("abc") + ext(scan::home) + breakKey), LineEditor::End::ctrlBreak);
        EXPECT_EQ(line, "abc");
        EXPECT_EQ(s.grid.cursorColumn(), 13);
        EXPECT_FALSE(s.grid.frame().cursorVisible);
    }
}

TEST(LineEditor, InputThatRunsOutEndsTheLine) {
    Session s;
    std::string line;
    // The caller learns from the result that no Enter came, but still gets what was typed up to
    // then.
    EXPECT_EQ(s.run(line, typed("ab")), LineEditor::End::inputExhausted);
    EXPECT_EQ(line, "ab");
}

TEST(LineEditor, CursorShownWhileWaitingUnderlineOrBlockByInsertFlag) {
    Session s;
    std::string line;
    s.run(line, typed("a") + ext(scan::ins) + ch('b') + ext(scan::home) + kEnter);
    EXPECT_FALSE(s.cursorHiddenWhileWaiting);
    using enum CursorShape;
    // The shape belongs to the wait before each key: underline before a and before insert, block
    // before b and before home, underline again before Enter because home has switched insert off.
    EXPECT_EQ(s.shapes, (std::vector<CursorShape>{underline, underline, block, block, underline}));
    EXPECT_FALSE(s.grid.frame().cursorVisible);
}

// ---- the screen ------------------------------------------------------------

TEST(LineEditorScreen, TypedTextIsShownInTheColoursInForce) {
    Session s;
    // Foreground 0 on background 2 makes the attribute 0x20, the background in the upper four
    // bits. The cell after the text must keep 7, which shows that the editor colours no more than
    // it writes.
    s.grid.setColor(0, 2);
    s.grid.locate(7, 3);
    std::string line;
    s.run(line, typed("ab") + kEnter);
    EXPECT_EQ(s.rowText(7, 1, 5), "  ab ");
    EXPECT_EQ(s.grid.cell(7, 3).attribute, 0x20);
    EXPECT_EQ(s.grid.cell(7, 4).attribute, 0x20);
    EXPECT_EQ(s.grid.cell(7, 5).attribute, 7);
}

TEST(LineEditorScreen, DeletesRedrawTheRestAndBlankWhatTheLineNoLongerCovers) {
    Session s;
    // The row of # shows which cells the editor touches. The text once covered columns 1 to 6;
    // after both deletes bcde is left, so 5 and 6 must be blanked and 7 and 8 keep their #.
    s.grid.writeText(std::string(80, '#'));
    s.grid.locate(1, 1);
    std::string line;
    s.run(line, typed("abcdef") + ext(scan::home) + ext(scan::del) + ext(scan::end) + kBackspace + kEnter);
    EXPECT_EQ(line, "bcde");
    EXPECT_EQ(s.rowText(1, 1, 8), "bcde  ##");
    EXPECT_EQ(s.grid.cursorColumn(), 5);
}

TEST(LineEditorScreen, EscAndCtrlEndBlankTheCells) {
    Session s;
    s.grid.writeText(std::string(80, '#'));
    s.grid.locate(1, 11);
    std::string line;
    // From column 11 the six letters reach column 16. Ctrl+End with the cursor on the e keeps abcd
    // and blanks 15 and 16, and the # on both sides stays.
    s.run(line, typed("abcdef") + ext(scan::left) + ext(scan::left) + ext(scan::ctrlEnd) + kEnter);
    EXPECT_EQ(s.rowText(1, 9, 18), "##abcd  ##");
    s.grid.locate(1, 11);
    // Esc blanks the six cells that were covered and returns the cursor to the column where the
    // line began.
    s.run(line, typed("abcdef") + kEsc + kEnter);
    EXPECT_EQ(s.rowText(1, 9, 18), "##      ##");
    EXPECT_EQ(s.grid.cursorColumn(), 11);
}

TEST(LineEditorScreen, InsertShiftsTheRestRight) {
    Session s;
    s.grid.locate(2, 1);
    std::string line;
    // The X takes column 1, abc is drawn again from column 2, and the cursor stands on the a, just
    // after the inserted letter.
    s.run(line, typed("abc") + ext(scan::home) + ext(scan::ins) + ch('X') + kEnter);
    EXPECT_EQ(s.rowText(2, 1, 5), "Xabc ");
    EXPECT_EQ(s.grid.cursorColumn(), 2);
}

TEST(LineEditorScreen, TheLineWrapsAtColumn80) {
    Session s;
    // Columns 75 to 80 take six characters and the other four go to row 4, with the cursor after
    // them in column 5.
    s.grid.locate(3, 75);
    std::string line;
    s.run(line, typed("0123456789") + kEnter);
    EXPECT_EQ(s.rowText(3, 75, 80), "012345");
    EXPECT_EQ(s.rowText(4, 1, 5), "6789 ");
    EXPECT_EQ(s.grid.cursorRow(), 4);
    EXPECT_EQ(s.grid.cursorColumn(), 5);
    // Back over the wrap and shortened again: the second row is blanked.
    s.grid.locate(3, 75);
    // Home has to find its way back from row 4 to row 3, and Ctrl+End must clear cells on both
    // rows, not just on the one the cursor is in.
    s.run(line, typed("0123456789") + ext(scan::home) + ext(scan::ctrlEnd) + ch('a') + kEnter);
    EXPECT_EQ(s.rowText(3, 75, 80), "a     ");
    EXPECT_EQ(s.rowText(4, 1, 5), "     ");
}

TEST(LineEditorScreen, ALineEndingInColumn80LeavesTheRowFull) {
    Session s;
    s.grid.locate(3, 71);
    std::string line;
    s.run(line, typed("0123456789") + kEnter);
    EXPECT_EQ(s.rowText(3, 71, 80), "0123456789");
    EXPECT_EQ(s.grid.cursorRow(), 3);
    // Column 81 means the row is full and the move to the next row is still to come. Moving at
    // once would scroll too early on the last row of the view.
    EXPECT_EQ(s.grid.cursorColumn(), 81);
    // The next character written goes to the next row, as after written text.
    s.grid.writeText("z");
    EXPECT_EQ(s.grid.cell(4, 1).code, 'z');
}

TEST(LineEditorScreen, TheLineScrollsThePrintViewAndItsStartMovesUp) {
    Session s;
    s.grid.locate(1, 1);
    s.grid.writeText("first row");
    s.grid.locate(2, 1);
    s.grid.writeText("second row");
    // Row 25 lies outside the part that scrolls; its text is there to show that it stays put.
    s.grid.locate(25, 1);
    s.grid.writeText("row 25");
    s.grid.locate(24, 70);
    std::string line;
    // 15 characters from column 70: 11 on the start row, 4 on the next.
    s.run(line, typed("abcdefghijklmno") + ext(scan::home) + ch('Z') + kEnter);
    // The twelfth character scrolled the view by one row, so the second row is now on top. The
    // start of the line went up from 24 to 23, and home must follow it: the Z replaces the a
    // there, not the cell in row 24.
    EXPECT_EQ(s.rowText(1, 1, 10), "second row");
    EXPECT_EQ(s.rowText(23, 70, 80), "Zbcdefghijk");
    EXPECT_EQ(s.rowText(24, 1, 5), "lmno ");
    EXPECT_EQ(s.rowText(25, 1, 6), "row 25");
    EXPECT_EQ(s.grid.cursorRow(), 23);
    EXPECT_EQ(s.grid.cursorColumn(), 71);
    // Again from row 24, then emptied: both pieces blank, the cursor at the moved start.
    s.grid.locate(24, 70);
    // This run scrolls the view again, which takes the finished line from row 23 to 22. Esc may
    // clear the new line's two pieces but not the old one above them.
    s.run(line, typed("abcdefghijklmno") + kEsc + kEnter);
    EXPECT_EQ(s.rowText(22, 70, 80), "Zbcdefghijk");  // the first line, scrolled once more
    EXPECT_EQ(s.rowText(23, 70, 80), std::string(11, ' '));
    EXPECT_EQ(s.rowText(24, 1, 5), "     ");
    EXPECT_EQ(s.grid.cursorRow(), 23);
    EXPECT_EQ(s.grid.cursorColumn(), 70);
}

// Row 25 doesn't scroll, so the line can't simply go on below it. The first six characters stay
// there, the view above scrolls once to make room, moving row 24 to 23, and the other four go on
// row 24.
TEST(LineEditorScreen, ALineStartedOnRow25GoesOnOnRow24) {
    Session s;
    s.grid.locate(24, 1);
    s.grid.writeText("row 24");
    s.grid.locate(25, 75);
    std::string line;
    s.run(line, typed("0123456789") + kEnter);
    EXPECT_EQ(s.rowText(25, 75, 80), "012345");
    EXPECT_EQ(s.rowText(23, 1, 6), "row 24");
    EXPECT_EQ(s.rowText(24, 1, 5), "6789 ");
    EXPECT_EQ(s.grid.cursorRow(), 24);
    EXPECT_EQ(s.grid.cursorColumn(), 5);
}

TEST(LineEditorScreen, A255CharacterLineFromRow24) {
    Session s;
    s.grid.locate(24, 1);
    std::string line;
    s.run(line, std::vector<Key>(255, ch('x')) + ext(scan::home) + ch('A') + kEnter);
    // Four rows: 80 + 80 + 80 + 15, the print view scrolled three times.
    EXPECT_EQ(s.rowText(21), "A" + std::string(79, 'x'));
    EXPECT_EQ(s.rowText(22), std::string(80, 'x'));
    EXPECT_EQ(s.rowText(23), std::string(80, 'x'));
    EXPECT_EQ(s.rowText(24, 1, 16), std::string(15, 'x') + " ");
    // Each of the three scrolls takes the start of the line up a row, 24 - 3 = 21. Home goes there
    // and the A is written over the first x, which leaves the cursor in column 2.
    EXPECT_EQ(s.grid.cursorRow(), 21);
    EXPECT_EQ(s.grid.cursorColumn(), 2);
}

}  // namespace
