#pragma once
// End-to-end harness: a program in an 80x25 pseudo-terminal with its own data
// folder, keys in, the screen read back cell by cell through libvterm.
//
//   zolt::test::TempDrive drive;                     // /tmp/zolt-drive-XXXXXX with zolt/ inside
//   drive.write("biblio.004", bytes);
//   zolt::test::Session s({.program = "zolt04", .drive = drive.root()});
//   ASSERT_TRUE(s.waitForText(cp437("...")));        // the first screen is up
//   s.key("Enter");                                 // or s.type("abc"), s.typeLine("12")
//   ASSERT_TRUE(s.waitForRow(2, cp437("╔══")));       // wait for the expected change...
//   s.settle();                                     // ...then for the output to go quiet
//   s.expectRow(2, cp437("╔══...══╗"));             // the whole row, blanks up to column 80
//   EXPECT_EQ(s.fg(2, 1), 7);                       // PC colour numbers; -1 = terminal default
//   EXPECT_EQ(s.bg(2, 1), 1);
//   s.key("F8");
//   EXPECT_EQ(s.waitExit(), 0);
//   EXPECT_EQ(drive.read("biblio.004"), expected);
//
// Texts given to and read from the screen are code page 437 bytes; cp437()
// turns a UTF-8 literal into them. Rows and columns count from 1.
//
// Waiting: never sleep. waitFor/waitForText/waitForRow wait for a condition
// (generous default timeouts: the sanitizer build is slow); settle() waits
// until the program has been quiet for a while, which is only meaningful once
// the program has started reacting, so after a key: waitFor the change, then
// settle() before exact cell checks. The waits return AssertionResults that
// carry the screen dump, so ASSERT_TRUE(s.waitForText(...)) explains itself.
// Wait for the program's first screen before typing: until it sets up the
// terminal, the line discipline echoes and translates keys. A lone "Esc"
// followed at once by more keys may be read as Alt+key; wait for its effect.
//
// Batch runs without a terminal (redirected input and output): runBatch().
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "console/grid.h"
#include "tests/support/temp_drive.h"

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace zolt::test {

// UTF-8 text -> code page 437 bytes; throws std::invalid_argument for a
// character the code page lacks.
std::string cp437(std::string_view utf8);
// Code page 437 bytes -> the UTF-8 of their glyphs.
std::string utf8(std::string_view cp437Text);

// The full path of a program: a name without '/' is looked up in ZOLT_BIN_DIR.
// Throws std::runtime_error when it is not there (not built yet).
std::string programPath(std::string_view program);

// Colour numbers reported for a cell that has no PC colour.
inline constexpr int kDefaultColour = -1;  // the terminal's default colour
inline constexpr int kOtherColour = -2;    // a 256-colour index above 15 or RGB

// A glyph outside code page 437 (or half of a wide character) reads as this code.
inline constexpr uint8_t kNotCp437 = 0;

struct Position {
    int row = 0;
    int column = 0;
    bool operator==(const Position&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Position& p);

enum class TerminalCursor { block, underline, bar };

// One cell (or, with row 0, the cursor) where terminal and grid disagree.
struct CellMismatch {
    int row = 0;
    int column = 0;
    std::string what;
};
std::string describe(const std::vector<CellMismatch>& mismatches, std::size_t limit = 20);

class Session {
public:
    struct Options {
        std::string program;  // full path, or a name looked up in ZOLT_BIN_DIR
        std::vector<std::string> args;
        std::string drive;  // ZOLT_DRIVE; empty leaves it unset
        std::vector<std::pair<std::string, std::string>> env;  // set after the defaults
        int rows = 25, cols = 80;
        bool faultShim = false;  // LD_PRELOAD the fault shim (ASAN_OPTIONS adjusted)
        std::string stdinFile;   // empty: standard input is the terminal
        bool stdoutToFile = false;  // standard output to a file, see capturedStdout()
        bool stdoutUnread = false;  // runBatch: standard output a pipe that nobody reads
        // Another account: the program runs under this user, group and
        // supplementary groups, with this umask (the tests run as root).
        struct Account {
            uid_t uid = 0;
            gid_t gid = 0;
            std::vector<gid_t> groups;
            mode_t umask = 022;
        };
        std::optional<Account> runAs;
        bool latin1Screen = false;  // the terminal's text is Latin-1: a byte above 127 is that character
        std::string shownBefore;    // on the screen before the program starts (a shell's output)
        // The terminal takes the xterm request that sets its text area
        // (CSI 8;rows;columns t) and resizes; otherwise it only notes it.
        bool honoursSizeRequest = false;
        speed_t lineSpeed = 0;      // the line speed the driver reports (B9600, ...); 0: its default
        std::vector<std::string> unsetEnv;  // removed from the environment (TERM, LANG, ...)
    };

    // Starts the program; throws std::runtime_error when it cannot be started.
    explicit Session(Options options);
    // Kills (SIGKILL) and reaps a program still running.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Input. False when the terminal is gone.
    bool send(std::string_view bytes);
    bool key(std::string_view name);
    bool type(std::string_view cp437Text);  // codes >= 128 as the UTF-8 of their glyphs
    bool typeLine(std::string_view cp437Text);
    // The bytes an xterm sends for a key: "F1".."F12", "Up", "Down", "Left",
    // "Right", "Home", "End", "PgUp", "PgDn", "Ins", "Del", "Enter" (CR),
    // "Esc", "Tab", "Backspace" (DEL), "Space", "Ctrl+A".."Ctrl+Z",
    // "Ctrl+Break" (0x1c), "Alt+<char>", and Shift+/Ctrl+/Alt+ (combined in
    // any order) before the function, cursor and editing keys ("Ctrl+Left",
    // "Shift+F1", "Ctrl+Shift+End"), "Shift+Tab". Throws std::invalid_argument
    // for an unknown name.
    static std::string keyBytes(std::string_view name);

    // Waiting. Every wait takes in the program's output as it comes.
    // Quiet for quietMs (or the terminal closed) before timeoutMs.
    testing::AssertionResult settle(int quietMs = 80, int timeoutMs = 15000);
    // The barrier for "nothing happened": the program has read every byte
    // sent, carried it out and blocks in poll(2) with no timeout; all it
    // wrote is taken in. Only for a program that has set up its terminal.
    testing::AssertionResult idle(int timeoutMs = 15000);
    // Weaker: every byte sent has been read and the program waits in poll(2),
    // perhaps with a timeout (a lone Esc waiting for the rest of a sequence).
    testing::AssertionResult inputTaken(int timeoutMs = 15000);
    // Every byte sent has been read, now; nothing of the output is taken in.
    bool inputAllRead() const;
    testing::AssertionResult waitFor(const std::function<bool()>& condition, int timeoutMs = 15000,
                                     std::string_view what = "the condition");
    // The text within one row, anywhere on the screen.
    testing::AssertionResult waitForText(std::string_view cp437Text, int timeoutMs = 15000);
    testing::AssertionResult waitForRow(int row, std::string_view cp437Prefix, int timeoutMs = 15000);
    // Exit status 0-255, 128+signal for a killed program, -1 on timeout (the
    // program is left running). Takes in all output until the terminal closes.
    int waitExit(int timeoutMs = 15000);
    // Answers the exit request of a failure or a break: that request drops
    // the keys typed in its first moments, so the key is pressed again until
    // the program ends. Returns as waitExit.
    int pressUntilExit(std::string_view keyName = "Space", int timeoutMs = 15000);
    bool running();
    pid_t pid() const { return pid_; }
    // Takes in what has arrived, without waiting.
    void pump();
    // Waits at most timeoutMs for output and takes it in; true when bytes came.
    bool waitOutput(int timeoutMs);
    // When the last bytes taken in arrived: read off the terminal, before
    // the emulator went through them (a timing's end, which the emulator's
    // own work on the bytes is no part of).
    std::chrono::steady_clock::time_point lastArrival() const { return lastArrival_; }

    // Reading the screen (as of the last output taken in).
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // The sizes the program asked the terminal for, in order (row = rows, column = columns).
    const std::vector<Position>& sizeRequests() const { return sizeRequests_; }
    // The window size the terminal's driver has now.
    Position windowSize() const;
    std::string row(int r) const;  // cols() code page 437 bytes, empty cells as blanks
    std::string text(int r, int c, int length) const;
    uint8_t code(int r, int c) const;
    char32_t codePoint(int r, int c) const;  // first code point, U+0020 for an empty cell
    int fg(int r, int c) const;              // PC colour 0-15, or kDefaultColour/kOtherColour
    int bg(int r, int c) const;
    bool blink(int r, int c) const;
    bool reverse(int r, int c) const;        // reverse video (a terminal without colours)
    // The PC attribute byte (fg + 16 * bg + 128 * blink), or -1 when the
    // colours are not PC colours 0-15 on 0-7.
    int attribute(int r, int c) const;
    bool contains(std::string_view cp437Text) const;
    Position find(std::string_view cp437Text) const;  // {0, 0} when absent
    Position cursor() const;                           // 1-based
    bool cursorVisible() const { return cursorVisible_; }
    TerminalCursor cursorShape() const { return cursorShape_; }
    bool altScreen() const { return altScreen_; }
    int bells() const { return bells_; }
    const std::string& raw() const { return raw_; }  // every byte the program wrote
    std::string dump() const;         // the screen as text, rows numbered, and the cursor
    std::string dumpColours() const;  // per row, runs of columns with their colours

    // Checks that report at the caller's line with the screen dump.
    // The whole row: the text, then blanks up to the last column.
    bool expectRow(int r, std::string_view cp437Text,
                   std::source_location where = std::source_location::current()) const;
    bool expectText(int r, int c, std::string_view cp437Text,
                    std::source_location where = std::source_location::current()) const;
    bool expectColours(int r, int c, int length, int foreground, int background,
                       std::source_location where = std::source_location::current()) const;

    // Terminal against grid, cell for cell: character (code point against
    // cp437::codePoint), colours and blink against the attribute, no other
    // attribute set; then cursor visibility and, while visible, its position
    // (column 81 shown at 80) and shape.
    std::vector<CellMismatch> compareWithGrid(const Frame& frame) const;
    // The screen as a grid frame: codes, attributes (7 for a cell without PC
    // colours), cursor position, visibility and shape (any shape but the
    // underline reads as the block).
    Frame frame() const;  // what the terminal shows; a hidden cursor at (1, 1)
    testing::AssertionResult matchesGrid(const Frame& frame) const;

    // Terminal modes of the program's terminal: before it started, and now
    // (also after it ended, while the terminal is not hung up).
    const termios& termiosBefore() const { return termiosBefore_; }
    termios termiosNow() const;

    // Process and terminal control.
    void signal(int sig);
    void hangup();  // closes the terminal: the program sees it go away
    void resize(int rows, int cols);  // the kernel sends SIGWINCH
    // Output of another program on the same terminal (a shell's notice of a
    // stopped job): it reaches the screen, not raw().
    void otherOutput(std::string_view bytes);
    std::string capturedStdout() const;  // with stdoutToFile
    double cpuSeconds() const;

private:
    struct Cell;
    Cell cellAt(int r, int c) const;
    void checkPosition(int r, int c) const;
    void start(const Options& options);
    void releaseResources();
    void feed(const char* bytes, std::size_t length);
    bool readAvailable();  // true when bytes came
    bool waitReadable(int timeoutMs);
    void reap(bool block);
    testing::AssertionResult failure(std::string_view what) const;

    void sendReplies();
    void setSize(int rows, int cols);
    void applySizeRequests();
    friend struct VtermCallbacks;

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermState* state_ = nullptr;
    int rows_ = 25, cols_ = 80;
    bool latin1Screen_ = false;
    int master_ = -1;
    bool ptyClosed_ = false;  // end of output seen, or hung up
    pid_t pid_ = -1;
    int pidfd_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    termios termiosBefore_{};
    std::string stdoutPath_;
    std::string raw_;
    std::chrono::steady_clock::time_point lastArrival_{};
    std::string replies_;  // terminal answers to queries, sent back to the program
    std::vector<Position> sizeRequests_;
    std::size_t sizeRequestsApplied_ = 0;
    bool honoursSizeRequest_ = false;
    int bells_ = 0;
    bool cursorVisible_ = true;
    TerminalCursor cursorShape_ = TerminalCursor::block;
    bool altScreen_ = false;
};

// Terminal modes compared by c_iflag, c_oflag, c_cflag, c_lflag and c_cc.
bool sameModes(const termios& a, const termios& b);
// The differing fields, readable; empty when the modes are the same.
std::string modeDifferences(const termios& a, const termios& b);

// A run without a terminal: standard input from the bytes, standard output
// and error collected through pipes, no controlling terminal.
struct BatchResult {
    int status = -1;  // as Session::waitExit; -1 when killed at the timeout
    std::string out;
    std::string err;
};
BatchResult runBatch(const Session::Options& options, std::string_view stdinBytes, int timeoutMs = 30000);
BatchResult runBatch(std::string_view program, std::string_view drive, std::string_view stdinBytes,
                     const std::vector<std::pair<std::string, std::string>>& env = {});

// The process is blocked in poll(2) or ppoll(2) with no timeout: it waits for
// input or a signal and takes no processor time meanwhile.
bool blockedInPollForever(pid_t pid);

// User plus system CPU time of a running (or not yet reaped) process; -1 when unknown.
double cpuSeconds(pid_t pid);

}  // namespace zolt::test
