// The harness itself, driven with small shell programs: what a terminal
// shows is read back exactly, keys arrive as an xterm sends them, and
// processes and terminal modes are observed and cleaned up.
#include "tests/e2e/harness.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace zolt::test {
namespace {

// The script is a single argument after -c, so the shell and not the harness splits it into words.
// In the scripts below a doubled backslash leaves the escape for the shell's printf to interpret.
Session::Options shell(std::string script) {
    return {.program = "/bin/sh", .args = {"-c", std::move(script)}};
}

int openFdCount() {
    int n = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') ++n;
    closedir(dir);
    return n - 1;  // the directory's own descriptor
}

TEST(HarnessScreen, ColoursGlyphsAndPositionsReadBackCellByCell) {
    // Row 3 from column 5: A B on 7/1, C on 0/2, D bright 15/0, E blinking
    // 4/6 (ANSI red on yellow), F in the default pen, G in a 256-colour
    // index; row 4: UTF-8 glyphs; then two bells.
    Session s(shell(
        "printf '\\033[3;5H\\033[0;37;44mAB\\033[0;30;42mC\\033[0;97;40mD\\033[0;5;31;43mE"
        "\\033[0mF\\033[38;5;200mG\\033[0m\\033[4;1H\\342\\225\\221\\342\\230\\272\\303\\240\\a\\a'"));
    // The checks below read the final screen, so the program has to have ended first.
    ASSERT_EQ(s.waitExit(), 0);

    EXPECT_EQ(s.text(3, 5, 7), "ABCDEFG");
    struct Expected {
        int column, fg, bg;
        bool blink;
    };
    // The SGR numbers pass through the ANSI to PC mapping: background 44 is ANSI 4 and reads as 1,
    // foreground 31 is ANSI 1 and reads as 4, and 97 is bright white, 15.
    for (const Expected& e : {Expected{5, 7, 1, false}, Expected{6, 7, 1, false}, Expected{7, 0, 2, false},
                              Expected{8, 15, 0, false}, Expected{9, 4, 6, true},
                              Expected{10, kDefaultColour, kDefaultColour, false},
                              Expected{11, kOtherColour, kDefaultColour, false}}) {
        SCOPED_TRACE("column " + std::to_string(e.column));
        EXPECT_EQ(s.fg(3, e.column), e.fg);
        EXPECT_EQ(s.bg(3, e.column), e.bg);
        EXPECT_EQ(s.blink(3, e.column), e.blink);
    }
    // Foreground 7 plus 16 times background 1 is 23, or 0x17.
    EXPECT_EQ(s.attribute(3, 5), 0x17);
    EXPECT_EQ(s.attribute(3, 9), 128 + 6 * 16 + 4);
    EXPECT_EQ(s.attribute(3, 10), -1);
    // A cell never written: a blank in the terminal's default colours.
    EXPECT_EQ(s.code(1, 1), ' ');
    EXPECT_EQ(s.fg(1, 1), kDefaultColour);
    EXPECT_EQ(s.bg(1, 1), kDefaultColour);

    EXPECT_EQ(s.text(4, 1, 3), "\xBA\x01\x85");  // ║ ☺ à
    EXPECT_EQ(s.codePoint(4, 2), U'\u263A');
    // expectRow() pads the three glyphs with blanks, so this also proves that nothing else was
    // written on row 4.
    s.expectRow(4, cp437("║☺à"));
    // C and D have different colours; the search looks at characters only.
    EXPECT_EQ(s.find("CD"), (Position{3, 7}));
    EXPECT_EQ(s.find("nowhere"), (Position{0, 0}));
    // Three glyphs from column 1 leave the cursor in column 4, so each took one cell although it
    // was sent as two or three bytes, and the bells moved nothing.
    EXPECT_EQ(s.cursor(), (Position{4, 4}));
    EXPECT_EQ(s.bells(), 2);
    // raw() keeps the bytes as the program sent them, escape sequences included, before the
    // terminal interprets them.
    EXPECT_TRUE(s.raw().starts_with("\033[3;5H\033[0;37;44mAB"));
    EXPECT_TRUE(s.raw().ends_with("\xC3\xA0\a\a"));
}

TEST(HarnessScreen, CompareWithGridNamesEveryDifferentCell) {
    // The whole screen explicitly 7 on 0, a few cells set, the last cell
    // written without scrolling, the cursor hidden.
    Session s(shell(
        "printf '\\033[0;37;40m\\033[2J\\033[1;1H\\033[37;44mHi\\033[30;42m\\342\\225\\224"
        "\\033[25;80H\\033[37;40mZ\\033[?25l'"));
    ASSERT_EQ(s.waitExit(), 0);

    Frame frame;
    frame.at(1, 1) = {'H', 0x17};
    frame.at(1, 2) = {'i', 0x17};
    // Code 201 is the double corner whose UTF-8 bytes the script prints; 0x20 is black on green.
    frame.at(1, 3) = {201, 0x20};
    frame.at(25, 80) = {'Z', 0x07};
    // With the cursor hidden on both sides, its place is not compared, so these values cannot make
    // the match fail.
    frame.cursorRow = 25;
    frame.cursorColumn = 81;
    frame.cursorVisible = false;
    EXPECT_TRUE(s.matchesGrid(frame));

    // Each edit provokes one kind of difference: 0x71 swaps the colours of 0x17, code 1 wants a
    // glyph where the screen is blank, and 0x87 differs from the shown 7 on 0 only in the blink
    // bit. The cursor adds the fourth.
    frame.at(1, 2).attribute = 0x71;
    frame.at(10, 10).code = 1;
    frame.at(24, 1).attribute = 0x87;
    frame.cursorVisible = true;
    const auto mismatches = s.compareWithGrid(frame);
    // Fatal on purpose: the indexing below needs four entries. Cells come in row order, and the
    // cursor entry follows them.
    ASSERT_EQ(mismatches.size(), 4u) << describe(mismatches);
    EXPECT_EQ(mismatches[0].row, 1);
    EXPECT_EQ(mismatches[0].column, 2);
    EXPECT_EQ(mismatches[0].what, "colours 7/1, grid 1/7");
    EXPECT_EQ(mismatches[1].row, 10);
    EXPECT_EQ(mismatches[1].column, 10);
    EXPECT_EQ(mismatches[1].what, "shows U+0020, grid code 1 is U+263A");
    EXPECT_EQ(mismatches[2].what, "blink off, grid on");
    EXPECT_EQ(mismatches[3].row, 0);
    EXPECT_EQ(mismatches[3].what, "cursor hidden, grid shown");
    EXPECT_FALSE(s.matchesGrid(frame));
}

TEST(HarnessScreen, CursorPositionVisibilityAndShape) {
    // Each read holds the program still, so the screen can be examined between the two sets of
    // escape sequences.
    Session s(shell("printf '\\033[5;10H\\033[?25l\\033[4 q'; read x; printf '\\033[?25h\\033[2 q\\033[25;80HX'; read x"));
    ASSERT_TRUE(s.waitFor([&] { return !s.cursorVisible(); }, 15000, "the cursor to hide"));
    // The hide sequence comes before the one that sets the shape, so the wait above can end
    // between them. Settling lets the rest arrive.
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(s.cursor(), (Position{5, 10}));
    EXPECT_EQ(s.cursorShape(), TerminalCursor::underline);

    s.key("Enter");
    // The X is printed after the sequences that show the cursor and change its shape, so once it
    // is on the screen they have been handled.
    ASSERT_TRUE(s.waitForText("X"));
    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(s.cursorVisible());
    EXPECT_EQ(s.cursorShape(), TerminalCursor::block);
    EXPECT_EQ(s.cursor(), (Position{25, 80}));  // after the last cell, without a scroll
    EXPECT_EQ(s.row(1), std::string(80, ' '));
}

// Each key through a terminal in raw mode, as the program reads it.
TEST(HarnessInput, KeysAndTypedTextArriveAsXtermBytes) {
    // The bytes are written as od prints them, two hex digits each with a space between.
    struct Case {
        std::string key;  // a key name, or "type:" and code page 437 text
        std::string bytes;
    };
    // The literal "\xBA" "a" is in two parts because a is a hex digit and would otherwise be taken
    // into the escape.
    const Case cases[] = {
        {"Up", "1b 5b 41"},         {"F1", "1b 4f 50"},         {"F8", "1b 5b 31 39 7e"},
        {"Ctrl+Left", "1b 5b 31 3b 35 44"}, {"Shift+F1", "1b 5b 31 3b 32 50"},
        {"Enter", "0d"},            {"Backspace", "7f"},        {"Ctrl+Break", "1c"},
        {"Ctrl+C", "03"},           {"type:\x85", "c3 a0"},     {"type:\xBA" "a", "e2 95 91 61"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Every byte takes three characters except the last, which lacks the space: "1b 5b 41" has
        // 8, and (8 + 1) / 3 = 3. With exactly this count head ends by itself after the key.
        const int length = static_cast<int>(c.bytes.size() + 1) / 3;
        // The marker is printed only after stty has set raw mode. A key sent earlier could be held
        // back until a line end, and Ctrl+C or Ctrl+Break could raise a signal instead of arriving
        // as a byte.
        Session s(shell("stty raw -echo; printf 'ready:'; head -c " + std::to_string(length) + " | od -An -tx1"));
        ASSERT_TRUE(s.waitForText("ready:"));
        if (c.key.starts_with("type:"))
            s.type(c.key.substr(5));
        else
            s.key(c.key);
        ASSERT_EQ(s.waitExit(), 0);
        // od puts a space before each byte, including the first, hence the space after the marker.
        EXPECT_TRUE(s.contains("ready: " + c.bytes)) << s.dump();
    }
}

TEST(HarnessInput, KeyNamesAndTextConversions) {
    EXPECT_EQ(Session::keyBytes("Ctrl+Shift+End"), "\x1b[1;6F");
    EXPECT_EQ(Session::keyBytes("Shift+F5"), "\x1b[15;2~");
    EXPECT_EQ(Session::keyBytes("Alt+F12"), "\x1b[24;3~");
    EXPECT_EQ(Session::keyBytes("PgDn"), "\x1b[6~");
    EXPECT_EQ(Session::keyBytes("Alt+x"), "\x1bx");
    EXPECT_EQ(Session::keyBytes("Ctrl+z"), "\x1a");
    // In turn: a key not in the table, Ctrl with something other than a letter, a name in the
    // wrong case, a modifier given twice, and an empty name.
    for (const char* bad : {"F13", "Ctrl+1", "up", "Shift+Shift+F1", ""})
        EXPECT_THROW(Session::keyBytes(bad), std::invalid_argument) << bad;

    EXPECT_EQ(cp437("╔═╗ à☺ x"), "\xC9\xCD\xBB \x85\x01 x");
    EXPECT_EQ(utf8("\xC9\xCD\xBB \x85\x01 x"), "╔═╗ à☺ x");
    // The euro sign is well-formed UTF-8 without a code in the page, while the lone 0xC3 below
    // announces two bytes and has only one.
    EXPECT_THROW(cp437("€"), std::invalid_argument);
    EXPECT_THROW(cp437("\xC3"), std::invalid_argument);
}

TEST(HarnessProcess, ExitStatusSignalsAndHangup) {
    struct Case {
        std::string script;
        int status;
    };
    // A program ended by a signal is reported the way shells do it, as 128 plus the signal number:
    // SIGTERM is 15, so 143. Here the shell sends the signal to itself.
    for (const Case& c : {Case{"exit 3", 3}, Case{"kill -TERM $$", 128 + SIGTERM}}) {
        Session s(shell(c.script));
        EXPECT_EQ(s.waitExit(), c.status) << c.script;
        EXPECT_FALSE(s.running());
    }
    for (const int sig : {SIGTERM, SIGKILL, SIGHUP}) {
        Session s(shell("printf ready; read x"));
        // Waiting for the text makes sure the script is running and about to block in read before
        // the signal goes out.
        ASSERT_TRUE(s.waitForText("ready"));
        EXPECT_TRUE(s.running());
        if (sig == SIGHUP)
            s.hangup();  // the kernel hangs up the terminal and sends SIGHUP
        else
            s.signal(sig);
        EXPECT_EQ(s.waitExit(), 128 + sig) << sig;
        EXPECT_EQ(s.row(1).substr(0, 5), "ready");  // the screen stays readable
    }
}

TEST(HarnessProcess, StartFailuresThrow) {
    EXPECT_THROW(Session({.program = "/nonexistent/zolt"}), std::runtime_error);
    TempDrive drive;
    // The literal is split so that the E of ELF is not read as part of the hex escape. With the
    // execute bit set below, the file looks like a program until the kernel tries to load it.
    drive.write("broken", "\x7f" "ELF not really");
    ASSERT_EQ(chmod(drive.path("broken").c_str(), 0755), 0);
    EXPECT_THROW(Session({.program = drive.path("broken")}), std::runtime_error);  // exec itself fails
    EXPECT_THROW(runBatch(drive.path("broken"), "", ""), std::runtime_error);
}

TEST(HarnessProcess, DestructorKillsAndReapsAndNoDescriptorLeaks) {
    const int fdsBefore = openFdCount();
    // Declared outside the block because it is needed after the Session is destroyed.
    pid_t pid;
    {
        Session s(shell("printf ready; read x"));
        ASSERT_TRUE(s.waitForText("ready"));
        pid = s.pid();
        // Another program started meanwhile sees only its three standard streams.
        Session ls({.program = "/bin/ls", .args = {"-1", "/proc/self/fd"}});
        ASSERT_EQ(ls.waitExit(), 0);
        // Row r must show descriptor r - 1. The first session is still open here, so a descriptor
        // inherited from it would appear as an extra line and fail the check for an empty row 5.
        for (int r = 1; r <= 4; ++r) ls.expectRow(r, std::to_string(r - 1));  // 3 is ls's own directory
        ls.expectRow(5, "");
    }
    errno = 0;
    // For a child not yet reaped, waitpid() would return its pid if it had ended, or 0 if it was
    // still running. Only a child already collected gives -1 with ECHILD; errno is cleared first
    // so that the value must come from this call.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);  // reaped: no zombie left
    EXPECT_EQ(openFdCount(), fdsBefore);
}

TEST(HarnessWaiting, SettleAndConditionWaits) {
    {
        // The pause splits the output in two, so the wait has to go on after the first part has
        // arrived.
        Session s(shell("printf one; sleep 0.2; printf ' two'; read x"));
        ASSERT_TRUE(s.waitForText("one two"));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(s.settle(300));
        // settle(300) may succeed only after 300 ms without output, so it cannot return sooner,
        // even though the screen is already still when it is called.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
        s.expectRow(1, "one two");

        const auto missing = s.waitForText("never", 200);
        EXPECT_FALSE(missing);
        EXPECT_NE(std::string(missing.message()).find("timed out after 200 ms waiting for the text \"never\""),
                  std::string::npos);
        // The failure message carries the screen in the format of dump(), where row 1 starts with
        // "01|".
        EXPECT_NE(std::string(missing.message()).find("01|one two"), std::string::npos);
    }
    {
        // A program that has ended answers a wait at once, not at the timeout.
        Session s(shell("printf bye"));
        const auto start = std::chrono::steady_clock::now();
        // The timeout is 60 s and the limit below 30 s, so a wait that ignored the program's end
        // would be noticed.
        EXPECT_FALSE(s.waitForRow(1, "hello", 60000));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_TRUE(s.settle());
    }
    {
        Session s(shell("while :; do printf x; done"));
        // Output never pauses for the 500 ms asked for, so only the overall limit of 2000 ms ends
        // the wait.
        EXPECT_FALSE(s.settle(500, 2000));  // never quiet
    }
}

TEST(HarnessProcess, StdinFromFileAndStdoutToFile) {
    TempDrive drive;
    drive.write("input", "first line\n");
    {
        // Standard input is a file and standard output the terminal; the script names each only if
        // its -t test comes out that way.
        Session s({.program = "/bin/sh",
                   .args = {"-c", "read a; printf '<%s>' \"$a\"; [ -t 0 ] || printf ' in:file'; [ -t 1 ] && printf ' out:tty'"},
                   .stdinFile = drive.path("input")});
        ASSERT_EQ(s.waitExit(), 0);
        s.expectRow(1, "<first line> in:file out:tty");
    }
    {
        // The reverse case. The findings go to standard error, which stays on the terminal, while
        // standard output holds only the echoed line.
        Session s({.program = "/bin/sh",
                   .args = {"-c", "echo to-file; [ -t 0 ] && echo in:tty >&2; [ -t 1 ] || echo out:file >&2"},
                   .stdoutToFile = true});
        ASSERT_EQ(s.waitExit(), 0);
        EXPECT_EQ(s.capturedStdout(), "to-file\n");
        s.expectRow(1, "in:tty");
        s.expectRow(2, "out:file");
    }
}

TEST(HarnessBatch, PipesACleanEnvironmentAndNoTerminal) {
    // Set in the test's own environment to show that the child does not inherit it.
    setenv("ZOLT_HARNESS_LEAK", "1", 1);
    std::string input;
    // cat writes while it still reads, so with this much data runBatch() has to feed and drain the
    // pipes at the same time. Sending all the input first would leave both sides blocked on full
    // pipes.
    for (int i = 0; input.size() < 1 << 20; ++i) input += std::to_string(i) + "\n";  // more than a pipe holds
    const BatchResult r = runBatch(
        {.program = "/bin/sh",
         .args = {"-c", "cat; env | sort >&2; (: </dev/tty) 2>/dev/null || echo no-tty >&2; exit 4"},
         .drive = "/some/drive",
         .env = {{"EXTRA", "yes"}}},
        input);
    unsetenv("ZOLT_HARNESS_LEAK");
    EXPECT_EQ(r.status, 4);
    // Compared inside EXPECT_TRUE so that a failure prints the size and not a megabyte of text on
    // each side.
    EXPECT_TRUE(r.out == input) << "output of " << r.out.size() << " bytes differs from the input";
    // The newline at the end of each expected line makes the whole value count: "EXTRA=yes"
    // followed by more text would not match.
    for (const char* line : {"TERM=xterm-256color\n", "ZOLT_DRIVE=/some/drive\n", "EXTRA=yes\n", "no-tty\n"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << " missing in:\n" << r.err;
    EXPECT_NE(r.err.find("PATH="), std::string::npos);
    EXPECT_EQ(r.err.find("ZOLT_HARNESS_LEAK"), std::string::npos);

    const BatchResult simple = runBatch("/bin/cat", "", "abc");
    EXPECT_EQ(simple.status, 0);
    EXPECT_EQ(simple.out, "abc");
    EXPECT_EQ(simple.err, "");
}

TEST(HarnessModes, TermiosBeforeAndNowWhileRunningAndAfterTheEnd) {
    {
        // Leaves the modes alone.
        Session s(shell("printf ready; read x"));
        ASSERT_TRUE(s.waitForText("ready"));
        EXPECT_TRUE(sameModes(s.termiosBefore(), s.termiosNow())) << modeDifferences(s.termiosBefore(), s.termiosNow());
        EXPECT_TRUE(s.termiosBefore().c_lflag & ECHO);
        s.key("Enter");
        ASSERT_EQ(s.waitExit(), 0);
        // The modes can still be read after the program has ended, which the next case relies on
        // to detect modes left changed.
        EXPECT_TRUE(sameModes(s.termiosBefore(), s.termiosNow()));
    }
    {
        // Sets raw mode and ends without restoring it.
        Session s(shell("stty raw -echo; printf ready; head -c 1 >/dev/null"));
        ASSERT_TRUE(s.waitForText("ready"));
        EXPECT_FALSE(s.termiosNow().c_lflag & ECHO);
        EXPECT_NE(modeDifferences(s.termiosBefore(), s.termiosNow()).find("c_lflag"), std::string::npos);
        // Raw mode delivers each byte at once, so head gets its one byte without an Enter.
        s.send("x");
        ASSERT_EQ(s.waitExit(), 0);
        EXPECT_FALSE(sameModes(s.termiosBefore(), s.termiosNow()));
        EXPECT_FALSE(s.termiosNow().c_lflag & (ECHO | ICANON));
    }
}

TEST(HarnessProcess, ResizeSendsSigwinch) {
    // The newline after the marker moves the cursor down, so the output of stty size lands on row
    // 2. The trap exits, so the program ends only if the signal arrives.
    Session s(shell("trap 'stty size; exit 0' WINCH; printf 'ready\\n'; read x"));
    ASSERT_TRUE(s.waitForText("ready"));
    s.resize(30, 100);
    ASSERT_EQ(s.waitExit(), 0);
    EXPECT_EQ(s.rows(), 30);
    EXPECT_EQ(s.cols(), 100);
    EXPECT_EQ(s.row(2).substr(0, 6), "30 100");
    // A row read back has one byte per column, so its length follows the new width.
    EXPECT_EQ(s.row(30).size(), 100u);
}

TEST(HarnessProcess, CpuSecondsOfARunningProgram) {
    // The shell burns CPU until its own /proc entry shows 10 clock ticks.
    Session s(shell(
        "while :; do read -r l < /proc/$$/stat; set -- ${l##*\") \"}; "
        "[ $(( ${12} + ${13} )) -ge 10 ] && break; done; printf done; read x"));
    ASSERT_TRUE(s.waitForText("done", 60000));
    // Ten ticks at, say, 100 per second are 0.1 s. The program's time can only have grown since it
    // read its own entry, so this is a lower bound.
    EXPECT_GE(s.cpuSeconds(), 10.0 / static_cast<double>(sysconf(_SC_CLK_TCK)));
    EXPECT_EQ(cpuSeconds(-1), -1);
}

TEST(HarnessDrive, FilesByNameAndCleanup) {
    std::string root;
    {
        TempDrive drive;
        root = drive.root();
        EXPECT_EQ(drive.path("biblio.004"), root + "/zolt/biblio.004");
        EXPECT_FALSE(drive.exists("biblio.004"));
        EXPECT_EQ(drive.size("biblio.004"), -1);
        // The length is explicit because the text contains a zero byte, at which a plain literal
        // would be cut to one character. The CR LF pair and 0xff show that nothing is translated
        // on the way through the file.
        const std::string bytes("a\0b\r\n\xff", 6);
        drive.write("biblio.004", bytes);
        drive.write("utenti.004", "");
        EXPECT_EQ(drive.read("biblio.004"), bytes);
        EXPECT_EQ(drive.size("biblio.004"), 6);
        // An empty file has size 0 and a missing one -1, so the two can be told apart.
        EXPECT_EQ(drive.size("utenti.004"), 0);
        EXPECT_EQ(drive.names(), (std::vector<std::string>{"biblio.004", "utenti.004"}));
        EXPECT_THROW(drive.read("biblio.txt"), std::runtime_error);
    }
    // The drive went out of scope above, and its directory has to be gone along with the files in
    // it.
    EXPECT_NE(access(root.c_str(), F_OK), 0);

    // Built with false, the drive has a root but no zolt directory: names() is then empty rather
    // than an error, while write() has nowhere to put a file and throws.
    TempDrive bare(false);
    EXPECT_NE(access((bare.root() + "/zolt").c_str(), F_OK), 0);
    EXPECT_TRUE(bare.names().empty());
    EXPECT_THROW(bare.write("biblio.004", "x"), std::runtime_error);
}

}  // namespace
}  // namespace zolt::test

namespace zolt::test {
namespace {

Session::Options keyProbe() {
    return {.program = std::string(ZOLT_TEST_PROGRAM_DIR) + "/console_probe", .args = {"readkey"}};
}

// The barrier returns once every key sent has been carried out, without a
// wait for quiet: here each key's row is there the moment it returns.
TEST(HarnessIdle, EveryKeySentIsCarriedOutWhenItReturns) {
    Session s(keyProbe());
    // Waits until the program is ready for its first key, so that its greeting is already on row
    // 1.
    ASSERT_TRUE(s.idle());
    s.expectRow(1, "pronto");
    s.type("abcdefghij");
    ASSERT_TRUE(s.idle());
    const std::string_view typed = "abcdefghij";
    for (std::size_t i = 0; i < typed.size(); ++i) {
        // Two hex digits and the terminating zero.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", typed[i]);
        // The greeting takes row 1, so key i is on row i + 2: 'a' shows 61 on row 2 and 'j' shows
        // 6A on row 11. The empty row 12 checked after the loop proves that no key was read twice.
        s.expectRow(static_cast<int>(i) + 2, hex);
    }
    s.expectRow(12, "");
}

// A lone Esc is a key only once the decoder's moment has passed: the
// program's wait has a timeout until then, and the barrier waits for it.
TEST(HarnessIdle, WaitsOutAPendingEscape) {
    Session s(keyProbe());
    ASSERT_TRUE(s.idle());
    s.key("Esc");
    ASSERT_TRUE(s.idle());
    s.expectRow(2, "1B");
}

// A program that never waits for input never passes the barrier.
TEST(HarnessIdle, FailsForAProgramThatNeverWaits) {
    // The loop neither reads nor sleeps, so the barrier can only give up when its 300 ms are over.
    Session s(shell("while :; do :; done"));
    EXPECT_FALSE(s.idle(300));
}

}  // namespace
}  // namespace zolt::test
