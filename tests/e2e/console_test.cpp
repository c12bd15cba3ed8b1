// The console in a real terminal, driven through the console probe (and
// zolt04 for its opening wait): the fatal error report and the break, the
// ways out with their exit statuses and the terminal given back, redirected
// streams, the screen as a view of the grid, typed characters.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/cp437.h"
#include "console/grid.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/manager_fixture.h"
#include "tests/programs/probe_screens.h"

namespace zolt::test {
namespace {

const std::string kPrompt = kAskCodeToFind;

Session::Options probe(std::string scenario, std::string name = "zolt04") {
    return {.program = std::string(ZOLT_TEST_PROGRAM_DIR) + "/console_probe", .args = {std::move(scenario), std::move(name)}};
}

// The report line's start, for the probe named zolt04 unless told otherwise.
std::string reportStart(std::string_view errorText, std::string_view nameField = "ZOLT04  ") {
    return reportHead(errorText, nameField);
}

// Another program writes on the terminal behind the probe's back.
void scribble(const Session& s, std::string_view bytes) {
    const int fd = open(("/proc/" + std::to_string(s.pid()) + "/fd/1").c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
}

// The readkey screen after the keys whose hex codes are given.
Frame readKeyScreen(const std::vector<std::string>& keys) {
    Grid g;
    g.clearScreen();
    g.writeText("pronto", true);
    for (const std::string& k : keys) g.writeText(k, true);
    return g.frame();
}

// The characters of every row as the frame has them (a program that has
// ended has given the cursor back, so only the cells can be held against it).
testing::AssertionResult sameCharacters(const Session& s, const Frame& frame) {
    for (int r = 1; r <= kRows; ++r) {
        std::string wanted;
        for (int c = 1; c <= kColumns; ++c) wanted += char(frame.at(r, c).code);
        if (s.row(r) != wanted) return testing::AssertionFailure() << "row " << r << " differs\n" << s.dump();
    }
    return testing::AssertionSuccess();
}

bool isLocationCode(std::string_view code) {
    static const std::regex form("[0-9A-F]{4}:[0-9A-F]{4}");
    return std::regex_match(code.begin(), code.end(), form);
}

// The location code at the end of a report line that starts with `start`;
// empty when the line is not such a report.
std::string locationOf(std::string_view line, std::string_view start) {
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    if (!line.starts_with(start) || line.size() != start.size() + 9) return {};
    return std::string(line.substr(start.size()));
}

// The exit request is up, the screen quiet.
testing::AssertionResult waitForExitRequest(Session& s) {
    if (auto ok = s.waitForText(kExitRequest); !ok) return ok;
    return s.settle();
}

}  // namespace

// ---- the fatal error report

// A failure with the cursor on row 23: the report goes to row 24, the line end
// after it to row 25, the line end before the exit request moves the whole
// screen up. Armed trap keys don't answer the request; any other key does.
TEST(ConsoleFatal, ReportWithTheCursorOnRow23) {
    Session s(probe("fatal-row23"));
    ASSERT_TRUE(waitForExitRequest(s));
    const std::string start = reportStart("File non trovato");
    for (int r = 1; r <= 21; ++r) s.expectRow(r, "");  // "prima riga" went off the top
    s.expectRow(22, "riga 23");
    EXPECT_TRUE(isLocationCode(locationOf(s.row(23), start))) << s.dump();
    s.expectRow(24, "");
    s.expectRow(25, kExitRequest);
    EXPECT_FALSE(s.cursorVisible());

    for (const char* trapKey : {"F1", "F8", "Shift+F8", "Ctrl+F1"}) s.key(trapKey);
    // Past the moments in which the request drops keys, waiting for one.
    ASSERT_TRUE(s.idle());
    EXPECT_TRUE(s.running());
    EXPECT_FALSE(s.contains("<F1>"));
    EXPECT_FALSE(s.contains("EMERGENZA"));

    EXPECT_EQ(s.pressUntilExit(), 1);
    // The line end after the key: everything up once more, the cursor below.
    s.expectRow(21, "riga 23");
    EXPECT_EQ(s.row(22).substr(0, start.size()), start);
    s.expectRow(23, "");
    s.expectRow(24, kExitRequest);
    s.expectRow(25, "");
    EXPECT_EQ(s.cursor(), (Position{25, 1}));
}

TEST(ConsoleFatal, KeysTypedBeforeTheExitRequestDoNotAnswerIt) {
    Session s(probe("fatal-on-key"));
    ASSERT_TRUE(s.waitForRow(1, "pronto"));
    s.send("gxyz\r");  // the first key fails; the others were typed ahead
    ASSERT_TRUE(waitForExitRequest(s));
    // Past the moments in which the request drops keys, waiting for one.
    ASSERT_TRUE(s.idle());
    EXPECT_TRUE(s.running());
    const std::string start = reportStart(errorText::deviceError);
    EXPECT_TRUE(isLocationCode(locationOf(s.row(3), start))) << s.dump();
    EXPECT_EQ(s.pressUntilExit(), 1);
}

// The report row, the empty row after it and the exit request, wherever the
// cursor was; the program name field by program.
TEST(ConsoleFatal, ReportTextsAndProgramNames) {
    struct Case {
        const char* scenario;
        const char* name;
        std::string_view text;
        const char* field;
        int reportRow;
    };
    const Case cases[] = {
        {"unknown-error", "zolt04", "Errore non visualizzabile", "ZOLT04  ", 2},
        {"bad-locate", "tabulo04", "Chiamata di funzione non lecita", "TABULO04", 3},
        {"bad-color", "trav0304", "Chiamata di funzione non lecita", "TRAV0304", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        Session s(probe(c.scenario, c.name));
        ASSERT_TRUE(waitForExitRequest(s));
        const std::string start = reportStart(c.text, c.field);
        EXPECT_TRUE(isLocationCode(locationOf(s.row(c.reportRow), start))) << s.dump();
        s.expectRow(c.reportRow + 1, "");
        s.expectRow(c.reportRow + 2, kExitRequest);
        EXPECT_EQ(s.pressUntilExit(), 1);
    }
}

// The same failing place gives the same code, run after run; other places
// other codes, also two prompts whose input ran out.
TEST(ConsoleFatal, LocationCodesNameTheFailingPlace) {
    struct Case {
        const char* scenario;
        std::string_view text;
    };
    const Case cases[] = {{"bad-locate", "Chiamata di funzione non lecita"},
                          {"bad-color", "Chiamata di funzione non lecita"},
                          {"fatal-row23", "File non trovato"},
                          {"unknown-error", "Errore non visualizzabile"},
                          {"prompt-text", "Input oltre la fine del file"},
                          {"prompt-line", "Input oltre la fine del file"}};
    std::vector<std::string> codes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        std::string first;
        for (int run = 0; run < 2; ++run) {
            const BatchResult r = runBatch(probe(c.scenario), "");
            ASSERT_EQ(r.status, 1);
            const std::size_t at = r.out.find(reportStart(c.text));
            ASSERT_NE(at, std::string::npos) << r.out;
            const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
            const std::string code = locationOf(line, reportStart(c.text));
            ASSERT_TRUE(isLocationCode(code)) << line;
            if (run == 0)
                first = code;
            else
                EXPECT_EQ(code, first);
        }
        for (const std::string& other : codes) EXPECT_NE(first, other);
        codes.push_back(first);
    }
}

// A program that cannot start writes only the failure's text: no location,
// no exit request.
TEST(ConsoleFatal, AProgramThatCannotStart) {
    Session s(probe("start-failure"));
    EXPECT_EQ(s.waitExit(), 1);
    s.expectRow(1, "Memoria esaurita");
    for (int r = 2; r <= kRows; ++r) s.expectRow(r, "");
    EXPECT_TRUE(sameModes(s.termiosBefore(), s.termiosNow()));

    const BatchResult r = runBatch(probe("start-failure"), "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Memoria esaurita\n");
}

// ---- the break

// Ctrl+C or Ctrl+Break (Ctrl+\) in a prompt: kBreak right after
// the typed text, wherever the editing position was, the exit request on
// the next row, no empty row between.
TEST(ConsoleBreak, BreakKeysInAPrompt) {
    struct Case {
        std::vector<std::string> keys;
        const char* breakKey;
    };
    const Case cases[] = {
        {{}, "Ctrl+C"},
        {{}, "Ctrl+Break"},
        {{"Left", "Left"}, "Ctrl+C"},
        {{"Ins", "Home"}, "Ctrl+Break"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.breakKey + std::string(" after ") + std::to_string(c.keys.size()) + " moves");
        Session s(probe("prompt-text"));
        ASSERT_TRUE(s.waitForRow(2, kPrompt));
        s.type("abc");
        for (const std::string& k : c.keys) s.key(k);
        s.key(c.breakKey);
        ASSERT_TRUE(waitForExitRequest(s));
        s.expectRow(1, "pronto");
        s.expectRow(2, std::string(kPrompt) + "abc" + std::string(kBreak));
        s.expectRow(3, kExitRequest);
        EXPECT_EQ(s.pressUntilExit(), 130);
        EXPECT_EQ(s.cursor(), (Position{4, 1}));
    }
}

// The keys a terminal would turn into signals, flow control or line
// editing arrive as keys: readKey gives Ctrl+C as character 3 and drops
// Ctrl+Break (Ctrl+\); Enter is 13.
TEST(ConsoleBreak, KeysTheTerminalWouldTakeAtReadKey) {
    Session s(probe("readkey"));
    ASSERT_TRUE(s.waitForRow(1, "pronto"));
    for (const char* k : {"Ctrl+Break", "Ctrl+C", "Ctrl+Z", "Ctrl+S", "Ctrl+Q", "Ctrl+V", "Ctrl+O", "Enter"}) s.key(k);
    s.type("q");
    EXPECT_EQ(s.waitExit(), 0);
    EXPECT_TRUE(sameCharacters(s, readKeyScreen({"03", "1A", "13", "11", "16", "0F", "0D", "71"})));
}

// A key without a character comes as code 0 and its scan code; an armed
// trap key never reaches readKey, its handler runs instead, once for two
// presses made before it could run.
TEST(ConsoleKeys, ReadKeyAndTrappedKeys) {
    Session s(probe("traps"));
    ASSERT_TRUE(s.waitForRow(1, "pronto"));
    s.key("F2");
    ASSERT_TRUE(s.waitForRow(2, "00 3C"));
    s.send(Session::keyBytes("F1") + Session::keyBytes("F1"));
    ASSERT_TRUE(s.waitForRow(3, "<F1>"));
    s.key("Down");
    ASSERT_TRUE(s.waitForRow(4, "00 50"));
    s.type("q");
    EXPECT_EQ(s.waitExit(), 0);
    EXPECT_TRUE(sameCharacters(s, readKeyScreen({"00 3C", "<F1>", "00 50", "71"})));
}

// ---- redirected keyboard or screen

// A transcript line by line, the report's location code checked for its
// form and replaced by "XXXX:XXXX".
std::string withoutCodes(std::string text) {
    static const std::regex code("all'indirizzo [0-9A-F]{4}:[0-9A-F]{4}");
    return std::regex_replace(text, code, "all'indirizzo XXXX:XXXX");
}

// The screen in a file: the report in the transcript, no exit request, the
// end at once; the keyboard given back.
TEST(ConsoleRedirected, ScreenToAFile) {
    struct Case {
        const char* scenario;
        std::string keys;  // typed at the terminal once the probe reads it
        int status;
        std::string transcript;
    };
    const Case cases[] = {
        {"fatal-row23", "", 1,
         "prima riga\nriga 23\n" + reportStart("File non trovato") + "XXXX:XXXX\n"},
        {"prompt-text", "abc\x03", 130, "pronto\n" + std::string(kPrompt) + "abc" + std::string(kBreak) + "\n"},
        {"readkey", "aq", 0, "pronto\n61\n71\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        Session::Options options = probe(c.scenario);
        options.stdoutToFile = true;
        Session s(options);
        ASSERT_TRUE(s.waitForText("probe: tastiera"));
        s.send(c.keys);
        EXPECT_EQ(s.waitExit(), c.status);
        EXPECT_EQ(withoutCodes(s.capturedStdout()), c.transcript);
        EXPECT_FALSE(s.contains(kExitRequest));
        EXPECT_TRUE(sameModes(s.termiosBefore(), s.termiosNow())) << modeDifferences(s.termiosBefore(), s.termiosNow());
    }
}

// The keyboard a file: every byte a key (13 ends a line, 10 does nothing);
// input that runs out ends a prompt with error 62 and readKey normally. The
// report stays on the screen, without the exit request.
TEST(ConsoleRedirected, KeyboardFromAFile) {
    struct Case {
        const char* scenario;
        std::string input;
        int status;
        int firstRow;
        std::vector<std::string> rows;  // from firstRow on
    };
    const Case cases[] = {
        {"prompt-text", "1\n2\r", 1, 1,
         {"pronto", std::string(kPrompt) + "12", "[12]", std::string(kPrompt),
          reportStart("Input oltre la fine del file"), ""}},
        {"prompt-text", "abc\x03xyz", 130, 1, {"pronto", std::string(kPrompt) + "abc" + std::string(kBreak), ""}},
        {"readkey", "a\n", 0, 1, {"pronto", "61", "0A", ""}},
        {"fatal-row23", "", 1, 23, {"riga 23", reportStart("File non trovato"), ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + " with " + std::to_string(c.input.size()) + " bytes");
        TempDrive files;
        files.write("keys", c.input);
        Session::Options options = probe(c.scenario);
        options.stdinFile = files.path("keys");
        Session s(options);
        EXPECT_EQ(s.waitExit(), c.status);
        for (std::size_t r = 0; r < c.rows.size(); ++r)
            EXPECT_EQ(s.row(c.firstRow + int(r)).substr(0, c.rows[r].size()), c.rows[r]) << s.dump();
        EXPECT_FALSE(s.contains(kExitRequest));
        EXPECT_TRUE(sameModes(s.termiosBefore(), s.termiosNow()));
    }
}

// Neither a terminal: plain UTF-8 text, a line end as "\n".
TEST(ConsoleRedirected, NeitherATerminal) {
    struct Case {
        const char* scenario;
        std::string input;
        int status;
        std::string transcript;
    };
    const Case cases[] = {
        {"prompt-text", "1\n2\r", 1,
         "pronto\n" + std::string(kPrompt) + "12\n[12]\n" + std::string(kPrompt) + "\n" +
             reportStart("Input oltre la fine del file") + "XXXX:XXXX\n"},
        {"prompt-line", "\x85" "\x8A\r", 1,
         "pronto\nRiga:\u00e0\u00e8\n[\u00e0\u00e8]\nRiga:\n" + reportStart("Input oltre la fine del file") + "XXXX:XXXX\n"},
        {"readkey", "ab", 0, "pronto\n61\n62\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        const BatchResult r = runBatch(probe(c.scenario), c.input);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(withoutCodes(r.out), c.transcript);
        EXPECT_EQ(r.err, "");
    }
}

// ---- the ways out

// Every way out: its exit status, and the terminal as it was before (modes,
// cursor shown in the terminal's own shape), the last screen left in place.
TEST(ConsoleExit, EveryWayOutGivesTheTerminalBack) {
    enum class Then { nothing, answerExitRequest, signalAtExitRequest, signal };
    struct Case {
        const char* what;
        const char* scenario;
        std::string keys;  // typed once the scenario's first screen is up
        Then then;
        int signal;
        int status;
    };
    const Case cases[] = {
        {"normal end", "readkey", "q", Then::nothing, 0, 0},
        {"emergency exit", "traps", Session::keyBytes("F8"), Then::nothing, 0, 0},
        {"fatal error", "fatal-on-key", "g", Then::answerExitRequest, 0, 1},
        {"SIGTERM at the exit request", "fatal-on-key", "g", Then::signalAtExitRequest, SIGTERM, 128 + SIGTERM},
        {"break", "prompt-text", "abc\x03", Then::answerExitRequest, 0, 130},
        {"SIGTERM at a key wait", "readkey", "", Then::signal, SIGTERM, 128 + SIGTERM},
        {"SIGHUP at a key wait", "readkey", "", Then::signal, SIGHUP, 128 + SIGHUP},
        {"SIGINT at a key wait", "readkey", "", Then::signal, SIGINT, 128 + SIGINT},
        {"SIGQUIT at a key wait", "readkey", "", Then::signal, SIGQUIT, 128 + SIGQUIT},
        {"SIGTERM in a prompt", "prompt-text", "ab", Then::signal, SIGTERM, 128 + SIGTERM},
        {"SIGINT in a prompt in insert mode", "prompt-text", "ab" + Session::keyBytes("Ins"), Then::signal, SIGINT,
         128 + SIGINT},
    };
    // SIGQUIT would leave a core file behind.
    const rlimit noCore{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s(probe(c.scenario));
        ASSERT_TRUE(s.waitForRow(1, "pronto"));
        s.send(c.keys);
        if (c.then == Then::answerExitRequest || c.then == Then::signalAtExitRequest) {
            ASSERT_TRUE(waitForExitRequest(s));
        }
        int status = -1;
        if (c.then == Then::answerExitRequest) status = s.pressUntilExit();
        if (c.then == Then::signalAtExitRequest) s.signal(c.signal);
        std::vector<std::string> shown;
        if (c.then == Then::signal) {
            if (!c.keys.empty()) {
                ASSERT_TRUE(s.waitForRow(2, std::string(kPrompt) + "ab"));
                ASSERT_TRUE(s.settle());
                EXPECT_TRUE(s.cursorVisible());  // given back below in the terminal's own shape
            }
            ASSERT_TRUE(s.settle());
            shown = screenRows(s);
            s.signal(c.signal);
        }
        if (status == -1) status = s.waitExit();
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(sameModes(s.termiosBefore(), s.termiosNow())) << modeDifferences(s.termiosBefore(), s.termiosNow());
        EXPECT_TRUE(s.cursorVisible());
        EXPECT_EQ(s.cursorShape(), TerminalCursor::block);
        EXPECT_FALSE(s.altScreen());
        for (std::size_t r = 0; r < shown.size(); ++r) EXPECT_EQ(s.row(int(r) + 1), shown[r]) << s.dump();
    }
}

// The terminal going away (a closed window) ends the program with status 129.
TEST(ConsoleExit, TerminalGone) {
    for (const char* scenario : {"readkey", "prompt-text"}) {
        SCOPED_TRACE(scenario);
        Session s(probe(scenario));
        ASSERT_TRUE(s.waitForRow(1, "pronto"));
        s.hangup();
        EXPECT_EQ(s.waitExit(), 129);
    }
}

// ---- the screen as a view of the grid

// The cursor shows only while a line is typed: underline in overwrite mode,
// block in insert mode; every new line starts in overwrite mode.
TEST(ConsoleScreen, CursorOnlyWhileTyping) {
    Session s(probe("prompt-text"));
    ASSERT_TRUE(s.waitForRow(2, kPrompt));
    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(s.cursorVisible());
    EXPECT_EQ(s.cursorShape(), TerminalCursor::underline);
    EXPECT_EQ(s.cursor(), (Position{2, 19}));

    s.type("ab");
    ASSERT_TRUE(s.waitFor([&] { return s.cursor() == Position{2, 21}; }, 15000, "the cursor after ab"));
    EXPECT_EQ(s.cursorShape(), TerminalCursor::underline);
    s.key("Ins");
    ASSERT_TRUE(s.waitFor([&] { return s.cursorShape() != TerminalCursor::underline; }, 15000, "the block cursor"));
    EXPECT_TRUE(s.cursorVisible());
    s.key("Ins");
    ASSERT_TRUE(s.waitFor([&] { return s.cursorShape() == TerminalCursor::underline; }, 15000, "the underline again"));

    s.key("Ins");
    s.key("Enter");
    ASSERT_TRUE(s.waitForRow(3, "[ab]"));
    ASSERT_TRUE(s.waitForRow(4, kPrompt));
    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(s.cursorVisible());
    EXPECT_EQ(s.cursorShape(), TerminalCursor::underline);
    EXPECT_EQ(s.cursor(), (Position{4, 19}));

    Session keys(probe("readkey"));
    ASSERT_TRUE(keys.waitForRow(1, "pronto"));
    ASSERT_TRUE(keys.settle());
    EXPECT_FALSE(keys.cursorVisible());
    keys.type("a");
    ASSERT_TRUE(keys.waitForRow(2, "61"));
    ASSERT_TRUE(keys.settle());
    EXPECT_FALSE(keys.cursorVisible());
}

// The program's screen is the terminal's own: no alternate screen, and what
// the program showed last stays when it ends.
TEST(ConsoleScreen, NoAlternateScreen) {
    Session s(probe("readkey"));
    ASSERT_TRUE(s.waitForRow(1, "pronto"));
    EXPECT_FALSE(s.altScreen());
    s.type("aq");
    EXPECT_EQ(s.waitExit(), 0);
    EXPECT_FALSE(s.altScreen());
    for (const char* sequence : {"\x1b[?1049", "\x1b[?1047", "\x1b[?47"})
        EXPECT_EQ(s.raw().find(sequence), std::string::npos) << "sent " << sequence + 1;
    s.expectRow(1, "pronto");
    s.expectRow(2, "61");
    s.expectRow(3, "71");
}

// Every code 0-255, placed in cells and written as text, shows as its code
// page 437 glyph.
TEST(ConsoleScreen, EveryCodeShowsItsGlyph) {
    Grid expected;
    probe::drawCodes(expected, expected);
    Session s(probe("codes"));
    ASSERT_TRUE(s.waitForRow(1, "codici 0-255"));
    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(s.matchesGrid(expected.frame()));
    struct Glyph {
        int code;
        char32_t shown;
    };
    for (const Glyph g : {Glyph{1, U'\u263A'}, Glyph{7, U'\u2022'}, Glyph{10, U'\u25D9'}, Glyph{13, U'\u266A'},
                          Glyph{27, U'\u2190'}, Glyph{127, U'\u2302'}, Glyph{133, U'\u00E0'}, Glyph{201, U'\u2554'},
                          Glyph{255, U'\u00A0'}})
        EXPECT_EQ(s.codePoint(2 + g.code / 32, 1 + g.code % 32), g.shown) << "code " << g.code;
    EXPECT_EQ(s.codePoint(12, 2), U'\u263A');  // code 1 written as text
    s.type("q");
    EXPECT_EQ(s.waitExit(), 0);
}

// Every cell in colours the program chose, never the terminal's default
// ones: every pair of the palette, then a screen cleared in 7 on 1.
TEST(ConsoleScreen, ColoursAreAlwaysExplicit) {
    auto everyCellExplicit = [](const Session& s) {
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c)
                if (s.attribute(r, c) < 0)
                    return testing::AssertionFailure() << "row " << r << ", column " << c << "\n" << s.dumpColours();
        return testing::AssertionSuccess();
    };
    Grid expected;
    probe::drawColours(expected);
    Session s(probe("colours"));
    ASSERT_TRUE(s.waitFor([&] { return s.matchesGrid(expected.frame()); }, 15000, "the colours"));
    EXPECT_TRUE(everyCellExplicit(s));
    EXPECT_EQ(s.attribute(16, 32), 128 + 7 * 16 + 15);  // 31 on 15: blinking white on grey

    s.type("x");
    probe::clearInBlue(expected);
    ASSERT_TRUE(s.waitForRow(1, "fine"));
    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(s.matchesGrid(expected.frame()));
    EXPECT_TRUE(everyCellExplicit(s));
}

// Row 25 filled to its last cell: the terminal doesn't scroll.
TEST(ConsoleScreen, BottomRightCellWithoutAScroll) {
    Grid expected;
    probe::drawCorner(expected);
    Session s(probe("corner"));
    ASSERT_TRUE(s.waitForText("5678Z"));
    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(s.matchesGrid(expected.frame()));
    s.expectRow(1, "riga 1");
    s.expectRow(24, "riga 24");
    EXPECT_EQ(s.code(25, 80), 'Z');
}

// SIGWINCH and SIGCONT repaint the whole screen, whatever another program
// left on the terminal meanwhile.
TEST(ConsoleScreen, SignalsThatRepaint) {
    Grid inPrompt;
    inPrompt.clearScreen();
    inPrompt.writeText("pronto", true);
    inPrompt.writeText(std::string(kPrompt) + "ab");
    inPrompt.showCursor(true, CursorShape::block);
    struct Case {
        const char* what;
        const char* scenario;
        std::string keys;
        Frame expected;
        int signal;
        bool stopFirst;
    };
    const Case cases[] = {
        {"SIGWINCH at a key wait", "readkey", "a", readKeyScreen({"61"}), SIGWINCH, false},
        {"SIGCONT after a stop", "readkey", "a", readKeyScreen({"61"}), SIGCONT, true},
        {"SIGWINCH in a prompt in insert mode", "prompt-text", "ab" + Session::keyBytes("Ins"), inPrompt.frame(),
         SIGWINCH, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s(probe(c.scenario));
        ASSERT_TRUE(s.waitForRow(1, "pronto"));
        s.send(c.keys);
        ASSERT_TRUE(s.waitFor([&] { return s.matchesGrid(c.expected); }, 15000, "the first screen"));
        if (c.stopFirst) {
            s.signal(SIGSTOP);
            siginfo_t info{};
            ASSERT_EQ(waitid(P_PID, id_t(s.pid()), &info, WSTOPPED | WNOWAIT), 0);
        }
        scribble(s, "\x1b[0m\x1b[2J\x1b[5;5Hscarabocchio\x1b[?25h\x1b[4 q");
        ASSERT_TRUE(s.waitForText("scarabocchio"));
        s.signal(c.signal);
        EXPECT_TRUE(s.waitFor([&] { return s.matchesGrid(c.expected); }, 15000, "the screen again"));
    }
}

// On a terminal smaller than 80x25 a notice asks for the size, and keys
// typed meanwhile are dropped; back at 80x25 the screen is whole again.
TEST(ConsoleScreen, SmallTerminal) {
    constexpr std::string_view kNotice = "80x25";
    struct Size {
        int rows, cols;
    };
    for (const Size size : {Size{24, 80}, Size{25, 79}, Size{10, 40}}) {
        SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.cols));
        Session s(probe("readkey"));
        ASSERT_TRUE(s.waitForRow(1, "pronto"));
        ASSERT_TRUE(s.settle());
        s.resize(size.rows, size.cols);
        ASSERT_TRUE(s.waitForText(kNotice));
        const Position notice = s.find(kNotice);
        EXPECT_GE(s.attribute(notice.row, notice.column), 0) << s.dumpColours();
        EXPECT_GE(s.attribute(size.rows, size.cols), 0) << s.dumpColours();
        EXPECT_FALSE(s.cursorVisible());

        const int bells = s.bells();
        s.type("a");  // dropped while the notice stands: it would act unseen
        ASSERT_TRUE(s.idle());
        EXPECT_TRUE(s.contains(kNotice));
        EXPECT_GT(s.bells(), bells);

        s.resize(kRows, kColumns);
        const Frame expected = readKeyScreen({});
        EXPECT_TRUE(s.waitFor([&] { return s.matchesGrid(expected); }, 15000, "the screen back"));
        EXPECT_TRUE(s.matchesGrid(expected));
    }
}

// ---- typed characters

// UTF-8 typed on the keyboard arrives as code page 437; a character the code
// page lacks rings the bell and is not taken.
TEST(ConsoleKeys, TypedUtf8AsCodePage437) {
    struct Case {
        std::string typed;  // UTF-8
        std::vector<std::string> keys;  // hex rows shown
        int bells;
    };
    const Case cases[] = {
        {"è", {"8A"}, 0}, {"à", {"85"}, 0}, {"ù", {"97"}, 0}, {"é", {"82"}, 0}, {"ò", {"95"}, 0},
        {"ì", {"8D"}, 0}, {"É", {"90"}, 0}, {"ñ", {"A4"}, 0}, {"€", {}, 1},  {"ł", {}, 1},
        {"😀", {}, 1},    {"ü€ö", {"81", "94"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Session s(probe("readkey"));
        ASSERT_TRUE(s.waitForRow(1, "pronto"));
        s.send(c.typed);
        s.type("q");
        EXPECT_EQ(s.waitExit(), 0);
        std::vector<std::string> keys = c.keys;
        keys.push_back("71");
        EXPECT_TRUE(sameCharacters(s, readKeyScreen(keys)));
        EXPECT_EQ(s.bells(), c.bells);
    }
}

// In a line: the letters go into the answer, the bell refuses the rest.
TEST(ConsoleKeys, TypedUtf8InALine) {
    Session s(probe("prompt-line"));
    ASSERT_TRUE(s.waitForRow(2, "Riga:"));
    s.send("perché € città\r");
    ASSERT_TRUE(s.waitForRow(3, cp437("[perché  città]")));
    s.expectRow(2, cp437("Riga:perché  città"));
    EXPECT_EQ(s.bells(), 1);
    EXPECT_EQ(s.code(3, 7), 0x82);
}

// The write calls a process has made so far (/proc/PID/io), -1 when unknown.
long long writeCalls(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string name;
    long long value = -1;
    while (io >> name >> value) {
        if (name == "syscw:") return value;
    }
    return -1;
}

// A paste far longer than a line: the line takes what fits, and every key
// refused after it asks for a bell. The terminal hears at most one bell
// per frame, and each frame is one write at least.
TEST(ConsoleKeys, APasteOfRefusedKeysRingsAtMostOnceAFrame) {
    Session s(probe("prompt-line"));
    ASSERT_TRUE(s.waitForRow(2, "Riga:"));
    constexpr std::size_t kPaste = 100 * 1024;
    s.send(std::string(kPaste, 'a') + "\r");
    ASSERT_TRUE(s.waitForText("aaa]"));
    ASSERT_TRUE(s.settle());
    const long long writes = writeCalls(s.pid());
    ASSERT_GT(writes, 0);
    EXPECT_GE(s.bells(), 1);
    EXPECT_LE(s.bells(), writes);
}

// A lone Esc, told from the start of a sequence by its timeout, empties the
// line; a sequence that follows later is a key of its own.
TEST(ConsoleKeys, LoneEscInALine) {
    Session s(probe("prompt-line"));
    ASSERT_TRUE(answer(s, "Riga:", "abc", Position{2, 1}, {.enter = false}));
    s.key("Esc");
    ASSERT_TRUE(s.waitFor([&] { return s.row(2).find("abc") == std::string::npos; }, 15000, "the line emptied"));
    s.expectRow(2, "Riga:");
    s.type("d");
    s.key("Left");
    s.typeLine("e");
    ASSERT_TRUE(s.waitForRow(3, "[e]"));
}

// ---- zolt04's opening wait

Session::Options managerOnBooks(const TempDrive& drive) {
    const BatchResult made = runBatch({.program = std::string(ZOLT_TOOLS_DIR) + "/zoltdata",
                                       .args = {"books", drive.root(), "3"}},
                                      "");
    EXPECT_EQ(made.status, 0) << made.err;
    return {.program = "zolt04", .drive = drive.root()};
}

// F1 and the cursor keys in the forms other terminals send and with
// modifiers held go to their traps: they neither start the manager nor
// leave a command behind for the book screen.
TEST(ConsoleOpening, TrapKeysInEveryFormAtTheOpeningWait) {
    const std::vector<std::string> trapped = {
        "\x1bOP",    "\x1b[11~",   "\x1b[[A",    Session::keyBytes("Shift+F1"), Session::keyBytes("Ctrl+Alt+F1"),
        "\x1b[A",    "\x1bOA",     "\x1b[a",     Session::keyBytes("Ctrl+Up"),  Session::keyBytes("Alt+Up"),
        "\x1b[B",    "\x1bOB",     "\x1bOb",     Session::keyBytes("Shift+Down"),
    };
    TempDrive drive;
    Session s(managerOnBooks(drive));
    ASSERT_TRUE(s.waitForRow(25, kPressToStart));
    ASSERT_TRUE(s.settle());
    const std::string credits = s.dump();
    for (const std::string& bytes : trapped) s.send(bytes);
    ASSERT_TRUE(s.idle());
    EXPECT_EQ(s.dump(), credits);

    s.type("z");
    ASSERT_TRUE(s.waitForRow(13, kLentTo));
    ASSERT_TRUE(s.idle());
    // Still the first book, and no help page.
    s.expectRow(1, kBookTitle);
    s.expectText(7, 1, kCodeLabel + " 1 ");
    s.type("x");
    ASSERT_TRUE(answer(s, kExitQuestion, "s"));
    EXPECT_EQ(s.waitExit(), 0);
}

// F8 is the emergency exit whatever modifiers are held, in every form.
TEST(ConsoleOpening, F8InEveryFormIsTheEmergencyExit) {
    const std::vector<std::string> forms = {"\x1b[19~", Session::keyBytes("Shift+F8"), Session::keyBytes("Ctrl+F8"),
                                            Session::keyBytes("Alt+F8"), "\x1b[32~", "\x1b[19^"};
    for (const std::string& bytes : forms) {
        SCOPED_TRACE(bytes.substr(1));
        TempDrive drive;
        Session s({.program = "zolt04", .drive = drive.root()});
        ASSERT_TRUE(s.waitForRow(25, kPressToStart));
        s.send(bytes);
        EXPECT_EQ(s.waitExit(), 0);
        s.expectRow(1, kManagerEmergencyExit);
    }
}

}  // namespace zolt::test
