// The programs on each kind of terminal TERM may name, in a window of
// 80x25 and in a larger one that still shows what ran before: the screen
// exact in the 80x25 area and nothing of the old output left around it;
// a terminal without cursor addressing refused by zolt04 and given a plain
// transcript by the batch programs.
#include <cctype>
#include <csignal>
#include <cstdlib>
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
const std::string kTabbedLine = "A\tB\tC\tD\tE\tF\tG\tH\tI\tJ\tK\tL\tM\tN\tO\tP\tQ\tR\tS\tT";

// Where the tab-separated line shows: empty when each letter stands on a
// standard stop (columns 1, 9, 17, ... up to the window's last one).
std::string tabbedLineDifference(const Session& s) {
    int row = s.rows();
    while (row > 0 && !s.row(row).starts_with("A ")) --row;
    if (row == 0) return "no tab-separated line\n" + s.dump();
    for (int k = 0; 1 + 8 * k <= s.cols() && k < 20; ++k) {
        const int column = 1 + 8 * k;
        if (s.code(row, column) != 'A' + k)
            return std::string("letter ") + char('A' + k) + " not in column " + std::to_string(column) + "\n" + s.dump();
    }
    return {};
}

// P through the books and L back: moves to the same columns again and
// again let the renderer set tab stops of its own. Each book's rows 7 to 14
// on the way back must be those shown on the way there (or in shown, when
// given from an earlier pass).
testing::AssertionResult throughTheBooks(Session& s, int books, std::vector<std::vector<std::string>>& shown) {
    auto bookRows = [&s] {
        std::vector<std::string> rows;
        for (int r = 7; r <= 14; ++r) rows.push_back(s.text(r, 1, kColumns));
        return rows;
    };
    const bool compareAll = !shown.empty();
    auto atBook = [&](int book) -> testing::AssertionResult {
        if (auto ok = s.waitForRow(7, kCodeLabel + " " + std::to_string(book) + " "); !ok) return ok;
        if (auto ok = s.settle(); !ok) return ok;
        if (!compareAll && std::size_t(book) > shown.size()) {
            shown.push_back(bookRows());
        } else if (bookRows() != shown[std::size_t(book - 1)]) {
            return testing::AssertionFailure() << "book " << book << " not as before\n" << s.dump();
        }
        return testing::AssertionSuccess();
    };
    if (auto ok = atBook(1); !ok) return ok;
    for (int book = 2; book <= books; ++book) {
        s.type("p");
        if (auto ok = atBook(book); !ok) return ok;
    }
    for (int book = books - 1; book >= 1; --book) {
        s.type("l");
        if (auto ok = atBook(book); !ok) return ok;
    }
    return testing::AssertionSuccess();
}

// The book rows must come out the same as before, and the shell after
// zolt04 must find the terminal's standard stops across the whole window.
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
    std::vector<std::vector<std::string>> shown;
    ASSERT_TRUE(throughTheBooks(s, 8, shown));
    EXPECT_TRUE(oldOutputGone(s, c.erasesInPen));
    s.key("F8");
    EXPECT_EQ(s.waitExit(), 0);
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(tabbedLineDifference(s), "");
}

// What a shell prints once zolt04 has ended (or stopped), written to the
// terminal as that shell's output would be, below a clear of what was there.
void shellPrintsTheTabbedLine(Session& s) { s.otherOutput("\r\n\x1b[J" + kTabbedLine + "\r\n"); }

// Every way out after the renderer set stops of its own, in a window wider
// than the screen so that stops right of column 80 count too.
struct StopsWayOut {
    const char* name;
    int signal = 0;           // sent on the book screen; 0: keys instead
    const char* keys = "";    // typed on the book screen
    int status = 0;           // zolt04's exit status
    int widerCols = 0;        // the window widened to this many columns first
};
void PrintTo(const StopsWayOut& c, std::ostream* os) { *os << c.name; }

class TabStopsGivenBack : public testing::TestWithParam<StopsWayOut> {};

TEST_P(TabStopsGivenBack, OnThisWayOut) {
    const StopsWayOut& c = GetParam();
    TempDrive drive;
    zoltdata(drive, "books 6");
    // Through a shell that forbids core files, with the same pid; in a
    // sanitizer build its own fault handlers stay out of the way.
    Session::Options o{.program = "/bin/sh",
                       .args = {"-c", "ulimit -c 0; exec \"$0\"", programPath("zolt04")},
                       .drive = drive.root(),
                       .rows = 40,
                       .cols = 100};
    o.env.emplace_back("TERM", "xterm-256color");
    const char* inherited = std::getenv("ASAN_OPTIONS");
    o.env.emplace_back("ASAN_OPTIONS", std::string(inherited && *inherited ? std::string(inherited) + ":" : "") +
                                           "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0");
    Session s(o);
    ASSERT_TRUE(reachBookScreen(s));
    std::vector<std::vector<std::string>> shown;
    ASSERT_TRUE(throughTheBooks(s, 6, shown));
    if (c.widerCols > 0) {
        s.resize(40, c.widerCols);
        ASSERT_TRUE(s.settle());
        ASSERT_TRUE(throughTheBooks(s, 6, shown));
    }
    if (c.signal != 0) {
        s.signal(c.signal);
        EXPECT_EQ(s.waitExit(), c.status);
    } else {
        s.send(c.keys);
        if (c.status == 130) {
            ASSERT_TRUE(s.waitForText(kExitRequest));
            EXPECT_EQ(s.pressUntilExit(), c.status);
        } else {
            EXPECT_EQ(s.waitExit(), c.status);
        }
    }
    ASSERT_TRUE(s.settle());
    shellPrintsTheTabbedLine(s);
    EXPECT_EQ(tabbedLineDifference(s), "");
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, TabStopsGivenBack,
    testing::Values(StopsWayOut{"F8", 0, "\x1b[19~", 0}, StopsWayOut{"SIGTERM", SIGTERM, "", 128 + SIGTERM},
                    StopsWayOut{"SIGHUP", SIGHUP, "", 128 + SIGHUP},
                    StopsWayOut{"SIGSEGV", SIGSEGV, "", 128 + SIGSEGV},
                    StopsWayOut{"SIGABRT", SIGABRT, "", 128 + SIGABRT},
                    StopsWayOut{"CtrlC", 0, "xab\x03", 130},
                    StopsWayOut{"WiderThenF8", 0, "\x1b[19~", 0, 140},
                    StopsWayOut{"WiderThenSIGTERM", SIGTERM, "", 128 + SIGTERM, 140}),
    caseName<StopsWayOut>);

// Stopped with Ctrl+Z's signal as a job of an interactive shell: while it is
// stopped the shell's line finds the standard stops; once continued the
// renderer trusts nothing it set before, and the books come out as they did.
TEST(TabStopsGivenBackWhileStopped, AndSetAgainOnceContinued) {
    TempDrive drive;
    zoltdata(drive, "books 6");
    Session::Options o{.program = ZOLT_TEST_PROGRAM_DIR "/job_shell",
                       .args = {programPath("zolt04")},
                       .drive = drive.root(),
                       .rows = 40,
                       .cols = 100};
    o.env.emplace_back("TERM", "xterm-256color");
    Session s(o);
    ASSERT_TRUE(s.waitForRow(25, kPressToStart));
    const pid_t job = std::stoi(procLine(s.pid(), "task/" + std::to_string(s.pid()) + "/children"));
    ASSERT_TRUE(reachBookScreen(s));
    std::vector<std::vector<std::string>> shown;
    ASSERT_TRUE(throughTheBooks(s, 6, shown));
    ASSERT_EQ(kill(job, SIGTSTP), 0);
    ASSERT_TRUE(waitForProcess([&] { return processState(job) == 'T'; }, s, "the job stopped"));
    ASSERT_TRUE(s.settle());
    shellPrintsTheTabbedLine(s);
    EXPECT_EQ(tabbedLineDifference(s), "");
    ASSERT_EQ(kill(job, SIGCONT), 0);
    ASSERT_TRUE(s.waitFor([&] { return s.row(1).starts_with(kBookTitle) && !s.contains("A       B"); }, 15000,
                          "the screen repainted"));
    ASSERT_TRUE(s.settle());
    ASSERT_TRUE(throughTheBooks(s, 6, shown));
    s.key("F8");
    EXPECT_EQ(s.waitExit(), 0);
    ASSERT_TRUE(s.settle());
    shellPrintsTheTabbedLine(s);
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
