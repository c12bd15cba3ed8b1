// The programs on each kind of terminal TERM may name, in a window of
// 80x25 and in a larger one that still shows what ran before: the screen
// exact in the 80x25 area and nothing of the old output left around it;
// a terminal without cursor addressing refused by zolt04 and given a plain
// transcript by the batch programs.
#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/harness.h"
#include "tests/e2e/manager_fixture.h"
#include "tests/e2e/reliability.h"

namespace zolt::test {
namespace {

// A shell's output in blue over the whole window, and the prompt where it stood.
std::string oldOutput(int rows, int cols) {
    std::string out = "\x1b[44;37m";
    for (int r = 1; r <= rows; ++r) {
        out += "\x1b[" + std::to_string(r) + ";1H";
        out += std::string(static_cast<std::size_t>(cols), '@');
    }
    return out + "\x1b[0m\x1b[" + std::to_string(rows) + ";1H$ ";
}

struct KindCase {
    const char* name;
    std::optional<std::string> term;  // nullopt: TERM unset
    int rows, cols;
    bool erasesInPen = false;  // terminfo says bce and every erase: the screen's colours around it
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

Session::Options managerIn(const KindCase& c, const TempDrive& drive) {
    Session::Options o{.program = "zolt04", .drive = drive.root(), .rows = c.rows, .cols = c.cols};
    if (c.term)
        o.env.emplace_back("TERM", *c.term);
    else
        o.unsetEnv.push_back("TERM");
    o.shownBefore = oldOutput(c.rows, c.cols);
    return o;
}

// Nothing of the old output anywhere, and around the 80x25 area blanks:
// in the terminal's default colours where it was cleared as the safe path
// does, in the screen's own where the terminal erases in them.
testing::AssertionResult oldOutputGone(const Session& s, bool erasesInPen) {
    for (int r = 1; r <= s.rows(); ++r)
        for (int c = 1; c <= s.cols(); ++c) {
            const bool outside = r > kRows || c > kColumns;
            const bool wrongColour = !erasesInPen && s.bg(r, c) != kDefaultColour;
            if (s.code(r, c) == '@' || (outside && (s.code(r, c) != ' ' || wrongColour)))
                return testing::AssertionFailure() << "old output at row " << r << ", column " << c << "\n"
                                                   << s.dump() << s.dumpColours();
        }
    return testing::AssertionSuccess();
}

class TerminalKinds : public testing::TestWithParam<KindCase> {};

TEST_P(TerminalKinds, ShowTheScreensAndNothingOfTheOldOutput) {
    const KindCase& c = GetParam();
    TempDrive drive;
    zoltdata(drive, "books 3");
    Session s(managerIn(c, drive));
    ASSERT_TRUE(s.waitForRow(25, kPressToStart));
    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(s.expectRow(2, kCreditsTitle));
    EXPECT_TRUE(s.expectRow(3, "Programma realizzato dal gruppo di sviluppo ZOLT."));
    EXPECT_TRUE(oldOutputGone(s, c.erasesInPen));

    ASSERT_TRUE(reachBookScreen(s));
    EXPECT_TRUE(s.row(7).starts_with(kCodeLabel + " 1 ")) << s.dump();
    EXPECT_EQ(s.code(2, 1), 0xC9);   // ╔
    EXPECT_EQ(s.code(2, 79), 0xBB);  // ╗
    EXPECT_TRUE(oldOutputGone(s, c.erasesInPen));
    s.type("p");
    ASSERT_TRUE(s.waitForRow(7, kCodeLabel + " 2 "));
    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(oldOutputGone(s, c.erasesInPen));
    s.key("F8");
    EXPECT_EQ(s.waitExit(), 0);
    expectTerminalGivenBack(s);
}

// SGR with nothing but resets, reverse video and blink.
void expectNoColourSequences(const std::string& raw) {
    for (std::size_t at = raw.find("\x1b["); at != std::string::npos; at = raw.find("\x1b[", at + 1)) {
        std::size_t end = at + 2;
        while (end < raw.size() && (std::isdigit(static_cast<unsigned char>(raw[end])) || raw[end] == ';')) ++end;
        if (end < raw.size() && raw[end] == 'm') {
            EXPECT_EQ(raw.substr(at + 2, end - at - 2).find_first_not_of("0;57"), std::string::npos)
                << testing::PrintToString(raw.substr(at, end - at + 1));
        }
    }
}

// A terminal whose entry has no colours (vt100, vt220) is sent none: the
// cells in its own colours, reverse video where the screen's background is
// not black (the frame's green, the title's blue), plain elsewhere.
TEST(TerminalKindsWithoutColours, ReverseVideoForTheColouredCellsAndNoColour) {
    for (const char* term : {"vt100", "vt220"}) {
        SCOPED_TRACE(term);
        TempDrive drive;
        zoltdata(drive, "books 3");
        Session s({.program = "zolt04", .drive = drive.root(), .env = {{"TERM", term}}});
        ASSERT_TRUE(s.waitForRow(25, kPressToStart));
        ASSERT_TRUE(reachBookScreen(s));
        s.type("p");
        ASSERT_TRUE(s.waitForRow(7, kCodeLabel + " 2 "));
        ASSERT_TRUE(s.settle());
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) {
                ASSERT_EQ(s.fg(r, c), kDefaultColour) << r << "," << c;
                ASSERT_EQ(s.bg(r, c), kDefaultColour) << r << "," << c;
            }
        EXPECT_TRUE(s.reverse(2, 1));    // the frame, black on green
        EXPECT_TRUE(s.reverse(3, 40));   // the menu inside it
        EXPECT_TRUE(s.reverse(1, 1));    // the title, on blue
        EXPECT_FALSE(s.reverse(7, 1));   // the fields, grey on black
        EXPECT_FALSE(s.reverse(8, 18));
        EXPECT_FALSE(s.reverse(6, 1));
        expectNoColourSequences(s.raw());
        s.key("F8");
        EXPECT_EQ(s.waitExit(), 0);
    }
}

// The notice of a window too small, too, comes in the terminal's own colours.
TEST(TerminalKindsWithoutColours, TheSizeNoticeSendsNoColour) {
    TempDrive drive;
    Session s({.program = "zolt04", .drive = drive.root(), .env = {{"TERM", "vt100"}}, .rows = 24});
    ASSERT_TRUE(s.waitForText(kSizeNotice));
    ASSERT_TRUE(s.settle());
    expectNoColourSequences(s.raw());
    s.key("F8");
    EXPECT_EQ(s.waitExit(), 0);
}

// Tab-separated text a shell prints once zolt04 has ended, one letter a
// field: each lands on a stop of the terminal's standard every 8 columns.
const std::string kTabbedLine = "A\tB\tC\tD\tE\tF\tG\tH\tI\tJ\tK\tL\tM\tN\tO";

// Where the tab-separated line shows: empty when each letter stands on a
// standard stop (columns 1, 9, 17, ... up to the window's last one).
std::string tabbedLineDifference(const Session& s) {
    int row = s.rows();
    while (row > 0 && !s.row(row).starts_with("A ")) --row;
    if (row == 0) return "no tab-separated line\n" + s.dump();
    for (int k = 0; 1 + 8 * k <= s.cols() && k < 15; ++k) {
        const int column = 1 + 8 * k;
        if (s.code(row, column) != 'A' + k)
            return std::string("letter ") + char('A' + k) + " not in column " + std::to_string(column) + "\n" + s.dump();
    }
    return {};
}

// Moves to the same columns again and again (P through the books and L
// back) let the renderer set tab stops of its own: the book rows must come
// out the same as before, and the shell after zolt04 must find the
// terminal's standard stops across the whole window.
TEST_P(TerminalKinds, TabStopsOfOurOwnLeaveTheScreenExactAndAreGivenBack) {
    const KindCase& c = GetParam();
    TempDrive drive;
    zoltdata(drive, "books 8");
    Session::Options o = managerIn(c, drive);
    o.args = {"-c", "\"$0\"; printf '%s\\n' \"$1\"", programPath("zolt04"), kTabbedLine};
    o.program = "/bin/sh";
    Session s(o);
    ASSERT_TRUE(s.waitForRow(25, kPressToStart));
    ASSERT_TRUE(reachBookScreen(s));
    std::vector<std::vector<std::string>> shown;  // rows 7 to 14 of each book, on the way there
    auto bookRows = [&s] {
        std::vector<std::string> rows;
        for (int r = 7; r <= 14; ++r) rows.push_back(s.row(r));
        return rows;
    };
    shown.push_back(bookRows());
    for (int book = 2; book <= 8; ++book) {
        s.type("p");
        ASSERT_TRUE(s.waitForRow(7, kCodeLabel + " " + std::to_string(book) + " "));
        ASSERT_TRUE(s.settle());
        shown.push_back(bookRows());
    }
    for (int book = 7; book >= 1; --book) {
        s.type("l");
        ASSERT_TRUE(s.waitForRow(7, kCodeLabel + " " + std::to_string(book) + " "));
        ASSERT_TRUE(s.settle());
        EXPECT_EQ(bookRows(), shown[std::size_t(book - 1)]) << "book " << book << "\n" << s.dump();
    }
    EXPECT_TRUE(oldOutputGone(s, c.erasesInPen));
    s.key("F8");
    EXPECT_EQ(s.waitExit(), 0);
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(tabbedLineDifference(s), "");
}

INSTANTIATE_TEST_SUITE_P(
    Terms, TerminalKinds,
    testing::Values(KindCase{"xterm_80x25", "xterm-256color", 25, 80, true},
                    KindCase{"xterm_120x40", "xterm-256color", 40, 120, true},
                    KindCase{"screen_80x25", "screen", 25, 80}, KindCase{"screen_120x40", "screen", 40, 120},
                    KindCase{"tmux_120x40", "tmux-256color", 40, 120},
                    KindCase{"vt100_80x25", "vt100", 25, 80}, KindCase{"vt100_120x40", "vt100", 40, 120},
                    KindCase{"vt220_120x40", "vt220", 40, 120},
                    KindCase{"unset_80x25", std::nullopt, 25, 80}, KindCase{"unset_120x40", std::nullopt, 40, 120},
                    KindCase{"unknown_120x40", "no-such-terminal", 40, 120}),
    caseName<KindCase>);


// A terminal that cannot place its cursor (an editor's shell buffer, a
// printing terminal): zolt04 refuses it with one line and status 1,
// before anything else reaches it.
TEST(NoCursorAddressing, TheManagerRefusesWithOneLine) {
    TempDrive drive;
    zoltdata(drive, "books 3");
    const std::string books = drive.read("biblio.004");
    Session s({.program = "zolt04", .drive = drive.root(), .env = {{"TERM", "dumb"}}});
    EXPECT_EQ(s.waitExit(), 1);
    EXPECT_EQ(s.raw(), "zolt04: il terminale dumb non sa posizionare il cursore: serve uno schermo di 80x25 "
                       "(xterm, screen, la console)\r\n");
    EXPECT_EQ(drive.read("biblio.004"), books);
    EXPECT_EQ(drive.names(), (std::vector<std::string>{"biblio.004"}));
    EXPECT_TRUE(sameModes(s.termiosBefore(), s.termiosNow())) << modeDifferences(s.termiosBefore(), s.termiosNow());
}

// The batch programs write their plain transcript there instead: the
// questions and answers line by line, no control sequence.
struct TranscriptCase {
    const char* name;
    const char* program;
    const char* file;  // what the run needs
    std::vector<std::pair<std::string, std::string>> answers;  // question, answer
    std::string closing;
};
void PrintTo(const TranscriptCase& c, std::ostream* os) { *os << c.name; }

class NoCursorAddressingBatch : public testing::TestWithParam<TranscriptCase> {};

TEST_P(NoCursorAddressingBatch, WritesAPlainTranscript) {
    const TranscriptCase& c = GetParam();
    TempDrive drive;
    zoltdata(drive, c.file);
    Session s({.program = c.program, .drive = drive.root(), .env = {{"TERM", "dumb"}}});
    ASSERT_TRUE(answerAll(s, c.answers));
    ASSERT_TRUE(s.waitForText(c.closing));
    EXPECT_EQ(s.waitExit(), 0);
    EXPECT_EQ(s.raw().find('\x1b'), std::string::npos) << s.raw();
    EXPECT_EQ(s.raw().find('\a'), std::string::npos);
    EXPECT_NE(s.raw().find(std::string(c.closing) + "\r\n"), std::string::npos) << s.raw();
    expectTerminalGivenBack(s);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, NoCursorAddressingBatch,
    testing::Values(TranscriptCase{"tabulo04", "tabulo04", "demo",
                                   {{kAskSeparator, "4"}, {kConfirm, "SI"}},
                                   kConversionDone},
                    TranscriptCase{"trav0304", "trav0304", "legacy 3",
                                   {{kConfirm, "SI"}},
                                   kConversionDone}),
    caseName<TranscriptCase>);

}  // namespace
}  // namespace zolt::test
