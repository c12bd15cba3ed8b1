// zolt04 in a tmux pane, as a librarian who works in tmux runs it: the
// pane's TERM from tmux's default-terminal, a window of 80x25 or larger
// that still shows a shell's output, the screen read back from tmux itself.
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/harness.h"
#include "tests/e2e/manager_fixture.h"
#include "tests/e2e/reliability.h"

namespace zolt::test {
namespace {

// The output of a command and its exit status.
struct Ran {
    // Stays -1 when the pipe could not be opened or the command did not exit by itself, so a
    // caller comparing with 0 sees both as failure.
    int status = -1;
    std::string out;
};

// Goes through popen and so through sh: the command must already be quoted for it. Only standard
// output is collected; a caller that wants standard error redirects it in the command.
Ran run(const std::string& command) {
    Ran r;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return r;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.out.append(buffer.data(), n);
    // Called after the read loop has met end of file, so the command cannot be left blocked on a
    // full pipe while we wait for it.
    const int st = pclose(pipe);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Makes the text one word for sh. Nothing is special inside single quotes except the quote itself,
// so each one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A tmux server of the test's own (its socket in a scratch folder), one
// session whose pane runs the command; ended with the test.
class Tmux {
public:
    Tmux(const std::string& defaultTerminal, int cols, int rows, const std::string& command) {
        const char* tmp = std::getenv("TMPDIR");
        dir_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/zolt-tmux-XXXXXX";
        // mkdtemp writes the chosen name over the X's in place, so from here on dir_ is the real
        // folder.
        if (mkdtemp(dir_.data()) == nullptr) throw std::runtime_error("mkdtemp");
        std::ofstream conf(dir_ + "/tmux.conf");
        // With the status line off the pane gets every row of the window; remain-on-exit keeps the
        // pane after its program has ended, which deadStatus() and the last captures depend on.
        conf << "set -g default-terminal " << defaultTerminal << "\n"
             << "set -g status off\nset -g remain-on-exit on\nset -g history-limit 0\n";
        // Closed here so that the settings are on disk before tmux reads them.
        conf.close();
        // The prefix of every tmux call, hence the blank at its end. The own socket and
        // configuration keep a developer's tmux out of the test, and the UTF-8 locale lets the
        // frame's characters through.
        tmux_ = "env -u TMUX LANG=C.UTF-8 tmux -S " + dir_ + "/socket -f " + dir_ + "/tmux.conf ";
        // The session is detached, so no client's window decides its size: -x and -y do. The
        // command is quoted for the sh of run(), and a second shell, started by tmux, interprets
        // it.
        started_ = run(tmux_ + "new-session -d -s zolt -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
                       " " + quoted(command) + " 2>&1")
                       .status == 0;
    }
    ~Tmux() {
        // The server goes first, while its socket in the folder can still be reached.
        run(tmux_ + "kill-server >/dev/null 2>&1");
        std::filesystem::remove_all(dir_);
    }
    bool started() const { return started_; }

    // The pane's rows as text (UTF-8), blanks at the end of a row kept off.
    std::vector<std::string> rows() const {
        std::vector<std::string> lines;
        std::string line;
        // A row is stored at its newline. A failed capture gives no rows at all, which is why
        // callers check the size before indexing.
        for (char c : run(tmux_ + "capture-pane -p -t zolt 2>/dev/null").out) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }
    std::string screen() const {
        std::string all;
        for (const std::string& r : rows()) all += r + "\n";
        return all;
    }
    // The names are pasted unquoted: a key name such as Space or F8 presses that key, a plain
    // letter types itself.
    void keys(const std::string& names) const { run(tmux_ + "send-keys -t zolt " + names); }
    // The pane's program has ended: its exit status, -1 while it runs.
    int deadStatus() const {
        // Quoted because sh would take a bare # for the start of a comment. An ended program gives
        // "1 0", and the number is read from offset 2.
        const std::string out = run(tmux_ + "display -p -t zolt '#{pane_dead} #{pane_dead_status}'").out;
        if (!out.starts_with("1 ")) return -1;
        return std::atoi(out.c_str() + 2);
    }
    std::string size() const { return run(tmux_ + "display -p -t zolt '#{pane_width}x#{pane_height}'").out; }

    // The pauses alone add up to 15 seconds; the tmux commands run by the condition come on top.
    testing::AssertionResult waitFor(const std::function<bool()>& condition, std::string_view what) const {
        for (int tries = 0; tries < 3000; ++tries) {  // 3000 looks, 5 ms apart: ample under load
            if (condition()) return testing::AssertionSuccess();
            poll(nullptr, 0, 5);
        }
        return testing::AssertionFailure() << "timed out waiting for " << what << "\n" << screen();
    }

private:
    std::string dir_, tmux_;
    bool started_ = false;
};

// Columns come before rows here, the reverse of KindCase.
struct PaneCase {
    const char* name;
    const char* defaultTerminal;
    int cols, rows;
};
void PrintTo(const PaneCase& c, std::ostream* os) { *os << c.name; }

class TmuxPane : public testing::TestWithParam<PaneCase> {};

TEST_P(TmuxPane, ShowsTheScreensAndNothingOfTheShellsOutput) {
    const PaneCase& c = GetParam();
    TempDrive drive;
    zoltdata(drive, "books 3");
    // One full row. Printed once per row without newlines, it fills the pane by wrapping: 25 times
    // 80 characters in the smallest case.
    const std::string fill = std::string(static_cast<std::size_t>(c.cols), '@');
    // With exec zolt04 takes the shell's place, so the pane's exit status is its own.
    const std::string command = "i=0; while [ $i -lt " + std::to_string(c.rows) + " ]; do printf '%s' " + fill +
                                "; i=$((i+1)); done; ZOLT_DRIVE=" + drive.root() + " exec " + programPath("zolt04");
    Tmux tmux(c.defaultTerminal, c.cols, c.rows, command);
    ASSERT_TRUE(tmux.started());
    EXPECT_EQ(tmux.size(), std::to_string(c.cols) + "x" + std::to_string(c.rows) + "\n");

    // lastRow counts from 1 and may be at most 25, the size checked before indexing. Looking at a
    // row near the bottom as well keeps a screen drawn only at the top from passing.
    auto screenIs = [&](std::string_view row2Start, int lastRow, std::string_view lastRowStart) {
        const std::vector<std::string> rows = tmux.rows();
        return rows.size() >= 25 && rows[1].starts_with(row2Start) && rows[lastRow - 1].starts_with(lastRowStart);
    };
    ASSERT_TRUE(tmux.waitFor([&] { return screenIs(kCreditsTitle, 25, kPressToStart); },
                             "the credits screen"));
    EXPECT_EQ(tmux.screen().find('@'), std::string::npos) << tmux.screen();

    tmux.keys("Space");
    ASSERT_TRUE(tmux.waitFor([&] { return screenIs("╔═", 24, "╚═") && tmux.screen().find("Codice:") != std::string::npos; },
                             "the book screen"));
    const std::vector<std::string> rows = tmux.rows();
    EXPECT_TRUE(rows[0].starts_with(kBookTitle)) << tmux.screen();
    // 77 bars and two corners make 79 columns. The bar is several bytes in UTF-8, so it is
    // appended as a string, not repeated as a char.
    EXPECT_EQ(rows[1], "╔" + [] {
        std::string line;
        for (int i = 0; i < 77; ++i) line += "═";
        return line;
    }() + "╗");
    EXPECT_EQ(rows[6], kCodeLabel + " 1") << tmux.screen();
    EXPECT_EQ(tmux.screen().find('@'), std::string::npos) << tmux.screen();
    // Index 25 is row 26, the first below the screen; in a pane of 25 rows the loop does nothing.
    for (std::size_t r = 25; r < rows.size(); ++r) EXPECT_EQ(rows[r], "") << "row " << r + 1;

    tmux.keys("Up");
    ASSERT_TRUE(tmux.waitFor([&] { return tmux.rows().size() > 6 && tmux.rows()[6] == kCodeLabel + " 2"; },
                             "the next book"));
    tmux.keys("F8");
    ASSERT_TRUE(tmux.waitFor([&] { return tmux.deadStatus() >= 0; }, "the end"));
    EXPECT_EQ(tmux.deadStatus(), 0);
}

// P through the books and L back: the renderer sets tab stops of its own
// (the same columns reached again and again), the rows must be tmux's same
// as on the way there, and a shell's tab-separated line after zolt04 must
// find tmux's standard stops, every 8 columns across the pane.
TEST_P(TmuxPane, TabStopsOfOurOwnLeaveTheScreenExactAndAreGivenBack) {
    const PaneCase& c = GetParam();
    TempDrive drive;
    zoltdata(drive, "books 6");
    const std::string line = "A\tB\tC\tD\tE\tF\tG\tH\tI\tJ\tK\tL\tM\tN\tO";
    // No exec here: the shell must outlive zolt04 to print the line. The tabs are real ones, while
    // the newline is left for printf to interpret.
    const std::string command = "ZOLT_DRIVE=" + drive.root() + " " + programPath("zolt04") + "; printf '" + line + "\\n'";
    Tmux tmux(c.defaultTerminal, c.cols, c.rows, command);
    ASSERT_TRUE(tmux.started());
    // More than 13 rows means that indexes 6 to 13, the ones bookRows copies, exist.
    auto codeRowIs = [&](int book) {
        const std::vector<std::string> rows = tmux.rows();
        return rows.size() > 13 && rows[6] == kCodeLabel + " " + std::to_string(book);
    };
    ASSERT_TRUE(tmux.waitFor([&] { return tmux.screen().find(kPressToStart) != std::string::npos; }, "the credits"));
    tmux.keys("Space");
    ASSERT_TRUE(tmux.waitFor([&] { return codeRowIs(1); }, "book 1"));
    std::vector<std::vector<std::string>> shown;
    auto bookRows = [&] {
        const std::vector<std::string> rows = tmux.rows();
        return std::vector<std::string>(rows.begin() + 6, rows.begin() + 14);
    };
    shown.push_back(bookRows());
    for (int book = 2; book <= 6; ++book) {
        tmux.keys("p");
        ASSERT_TRUE(tmux.waitFor([&] { return codeRowIs(book); }, "the next book"));
        shown.push_back(bookRows());
    }
    // Starts at 5 because book 6 is already showing. The comparison is part of the wait, so a
    // half-drawn book is looked at again and a lasting difference ends as a timeout.
    for (int book = 5; book >= 1; --book) {
        tmux.keys("l");
        ASSERT_TRUE(tmux.waitFor([&] { return codeRowIs(book) && bookRows() == shown[std::size_t(book - 1)]; },
                                 "book " + std::to_string(book) + " as before"));
    }
    tmux.keys("F8");
    ASSERT_TRUE(tmux.waitFor([&] { return tmux.deadStatus() >= 0; }, "the end"));
    std::string expected;
    // Pads to 8k characters, then adds the letter: B follows 8 characters and stands in column 9.
    // In 80 columns the last is J in column 73; in 120 all 15 fit, O in column 113.
    for (int k = 0; k < 15 && 1 + 8 * k <= c.cols; ++k) {
        expected.resize(std::size_t(8 * k), ' ');
        expected += char('A' + k);
    }
    const std::vector<std::string> rows = tmux.rows();
    const auto found = std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return r.starts_with("A "); });
    ASSERT_NE(found, rows.end()) << tmux.screen();
    // Only the expected length is compared, since in 80 columns the letters after J have no stop
    // of their own.
    EXPECT_EQ(found->substr(0, expected.size()), expected) << tmux.screen();
}

INSTANTIATE_TEST_SUITE_P(DefaultTerminals, TmuxPane,
                         testing::Values(PaneCase{"screen_80x25", "screen", 80, 25},
                                         PaneCase{"screen_120x40", "screen", 120, 40},
                                         PaneCase{"screen_256color_120x40", "screen-256color", 120, 40},
                                         PaneCase{"tmux_256color_80x25", "tmux-256color", 80, 25},
                                         PaneCase{"tmux_256color_120x40", "tmux-256color", 120, 40}),
                         caseName<PaneCase>);

}  // namespace
}  // namespace zolt::test
