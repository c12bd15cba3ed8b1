// Signals and the terminal: ending signals from outside, the terminal going
// away, resize storms, stop and continue. Whatever comes, the terminal gets
// its modes back (the same as `stty -a` showed before), the cursor is shown,
// nothing half-done reaches the files, a signal end has a non-zero status,
// and no program is left behind once its terminal is gone. An idle program
// waits blocked in poll(2).
#include <signal.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/reliability.h"
#include "tests/support/product_texts.h"

using namespace zolt::test::texts;

namespace {

using zolt::test::Session;
using zolt::test::TempDrive;
namespace t = zolt::test;

constexpr int kHangupStatus = 128 + SIGHUP;  // also the status of a terminal gone

// Where the program is when the signal comes.
enum class Place { commandWait, prompt };

const char* placeName(Place p) { return p == Place::commandWait ? "CommandWait" : "Prompt"; }

// The book screen on a drive with three books; at the prompt, S has been
// given after M retitled the first book, and an answer is half typed.
void reach(Session& s, Place place) {
    ASSERT_TRUE(t::reachBookScreen(s));
    if (place == Place::prompt) {
        ASSERT_TRUE(t::retitle(s, "Mai salvato"));
        s.type("S");
        ASSERT_TRUE(t::answer(s, kAskSave, "s", t::kMessagePrompt, {.enter = false}));
        ASSERT_TRUE(s.settle());
    }
}


struct EndingSignal {
    int signal;
    Place place;
};
void PrintTo(const EndingSignal& c, std::ostream* out) {
    *out << "signal " << c.signal << " at " << placeName(c.place);
}

class EndingSignals : public testing::TestWithParam<EndingSignal> {};

TEST_P(EndingSignals, GiveTheTerminalBackAndEndWithTheSignal) {
    const EndingSignal& c = GetParam();
    TempDrive drive;
    t::zoltdata(drive, "books 3");
    const std::string books = drive.read("biblio.004");
    Session s({.program = "zolt04", .drive = drive.root()});
    reach(s, c.place);
    s.signal(c.signal);
    EXPECT_EQ(s.waitExit(), 128 + c.signal);
    t::expectTerminalGivenBack(s);
    EXPECT_TRUE(s.expectRow(1, t::kBookTitle));  // the screen kept
    EXPECT_EQ(drive.read("biblio.004"), books);
}

INSTANTIATE_TEST_SUITE_P(
    FromOutside, EndingSignals,
    testing::Values(EndingSignal{SIGTERM, Place::commandWait}, EndingSignal{SIGTERM, Place::prompt},
                    EndingSignal{SIGHUP, Place::commandWait}, EndingSignal{SIGHUP, Place::prompt},
                    EndingSignal{SIGINT, Place::commandWait}, EndingSignal{SIGINT, Place::prompt},
                    EndingSignal{SIGQUIT, Place::commandWait}, EndingSignal{SIGQUIT, Place::prompt}),
    [](const testing::TestParamInfo<EndingSignal>& param) {
        return std::string(sigabbrev_np(param.param.signal)) + placeName(param.param.place);
    });

// A terminal that has stopped reading (a stalled remote line, say) must
// not keep an ending signal from ending the program: here the program is
// made to repaint until its writes block, then SIGTERM comes.
TEST(EndingSignalWhileTheTerminalDoesNotRead, StillEndsTheProgram) {
    TempDrive drive;
    t::zoltdata(drive, "books 3");
    Session s({.program = "zolt04", .drive = drive.root()});
    ASSERT_TRUE(t::reachBookScreen(s));
    // Every SIGWINCH asks for a whole repaint, which nobody reads now: after
    // a few the terminal's buffer is full, and the frame waits (or a write blocks).
    auto stuck = [&] { return t::currentSyscall(s.pid()) == SYS_write || t::outputBackedUp(s.pid()); };
    for (int i = 0; i < 200 && !stuck(); ++i) {
        s.signal(SIGWINCH);
        ASSERT_TRUE(t::waitForProcess([&] { return stuck() || t::blockedInPollForever(s.pid()); }, s,
                                      "the repaint done or stuck", 15000, t::Output::leftUnread));
    }
    ASSERT_TRUE(stuck());
    s.signal(SIGTERM);
    EXPECT_TRUE(t::waitForProcess([&] { return t::processState(s.pid()) == 'Z'; }, s,
                                  "the end with nothing read", 15000, t::Output::leftUnread));
    EXPECT_EQ(s.waitExit(), 128 + SIGTERM);
    EXPECT_TRUE(t::sameModes(s.termiosBefore(), s.termiosNow()))
        << t::modeDifferences(s.termiosBefore(), s.termiosNow());
}

// ---- the line-drawing set ---------------------------------------------------

// Under the C locale the frame's box lines go out in the terminal's
// line-drawing set, shifted in and out around each run of them. A frame the
// terminal took only part of when an ending signal came may stop inside the
// set: whatever ends the program, the text written after it (the shell's)
// must come out as letters again.
struct LineDrawingTerminal {
    const char* term;
    std::string_view enter, exit;  // its terminfo entry's smacs and rmacs
};
void PrintTo(const LineDrawingTerminal& c, std::ostream* out) { *out << c.term; }

class LineDrawingAtTheEnd : public testing::TestWithParam<LineDrawingTerminal> {};

// zolt04 whose write of the book screen goes out in pieces (each write
// takes half of what is left, `halvings` times) and then waits: the screen
// stops where the last piece ends.
std::unique_ptr<Session> bookScreenCutShort(const TempDrive& drive, const LineDrawingTerminal& c, int halvings,
                                            const t::HoldMark& mark) {
    // The first write is the opening screen, the second the book screen.
    std::string rules;
    for (int i = 0; i < halvings; ++i) rules += "write:short:" + std::to_string(2 + i) + ",";
    rules += "write:hold:" + std::to_string(2 + halvings);
    Session::Options options = t::withFaults("zolt04", drive, rules, "/dev/pts/");
    options.env.insert(options.env.end(), {{"LANG", "C"}, {"TERM", c.term}, {"ZOLT_FAULT_HOLD_MARK", mark.path()}});
    auto s = std::make_unique<Session>(options);
    EXPECT_TRUE(s->waitForRow(25, kPressToStart));
    s->type(" ");
    EXPECT_TRUE(mark.waitHeld());
    return s;
}

// The terminal was inside the line-drawing set where the output before the
// fatal handler's bytes (they begin with CAN) stops.
bool cutInsideTheSet(std::string_view raw, const LineDrawingTerminal& c) {
    const std::size_t cancel = raw.rfind('\x18');
    if (cancel == std::string_view::npos) return false;
    const std::string_view before = raw.substr(0, cancel);
    const std::size_t in = before.rfind(c.enter), out = before.rfind(c.exit);
    return in != std::string_view::npos && (out == std::string_view::npos || out < in);
}

void expectLettersAfterTheEnd(Session& s) {
    s.otherOutput("\r\nqualche riga della shell\r\n");
    EXPECT_TRUE(s.contains("qualche riga della shell")) << s.dump();
    t::expectTerminalGivenBack(s);
}

TEST_P(LineDrawingAtTheEnd, IsLeftOnEveryWayOut) {
    const LineDrawingTerminal& c = GetParam();
    TempDrive drive;
    t::zoltdata(drive, "books 3");
    // A fatal signal's handler writes its bytes after the piece that went
    // out; the book screen is cut ever nearer its end until a cut falls
    // inside the set (its last row is all box lines).
    int insideAt = 0;
    for (int halvings = 1; halvings <= 8 && insideAt == 0; ++halvings) {
        SCOPED_TRACE("cut after " + std::to_string(halvings) + " halvings, SIGUSR1");
        t::HoldMark mark{drive.root() + "/held" + std::to_string(halvings)};
        auto s = bookScreenCutShort(drive, c, halvings, mark);
        s->signal(SIGUSR1);
        EXPECT_EQ(s->waitExit(), 128 + SIGUSR1);
        if (cutInsideTheSet(s->raw(), c)) insideAt = halvings;
        expectLettersAfterTheEnd(*s);
    }
    ASSERT_NE(insideAt, 0) << "no cut fell inside the line-drawing set";
    // The signals the main loop acts on, with the frame cut there: the key
    // lets the held write go on, then the signal ends the program.
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(sig));
        t::HoldMark mark{drive.root() + "/held-" + sigabbrev_np(sig)};
        auto s = bookScreenCutShort(drive, c, insideAt, mark);
        s->signal(sig);
        s->send("x");
        EXPECT_EQ(s->waitExit(), 128 + sig);
        expectLettersAfterTheEnd(*s);
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, LineDrawingAtTheEnd,
                         testing::Values(LineDrawingTerminal{"xterm", "\x1b(0", "\x1b(B"},
                                         LineDrawingTerminal{"linux", "\x0e", "\x0f"}),
                         [](const testing::TestParamInfo<LineDrawingTerminal>& param) {
                             return std::string(param.param.term);
                         });

// The other ways out give the terminal back just the same: the normal end,
// the emergency exit, a break in a prompt, for each program.
struct WayOut {
    const char* name;
    const char* program;
    std::string prompt;  // waited for before the keys
    const char* keys;
    int status;
};
void PrintTo(const WayOut& c, std::ostream* out) { *out << c.name; }

class WaysOut : public testing::TestWithParam<WayOut> {};

TEST_P(WaysOut, GiveTheTerminalBack) {
    const WayOut& c = GetParam();
    TempDrive drive;
    t::zoltdata(drive, "books 3");
    Session s({.program = c.program, .drive = drive.root()});
    if (std::string_view(c.program) == "zolt04") {
        ASSERT_TRUE(t::reachBookScreen(s));
    }
    ASSERT_TRUE(s.waitForText(c.prompt));
    s.send(c.keys);
    if (c.status == 130) {
        ASSERT_TRUE(s.waitForText(t::kExitRequest));
        EXPECT_EQ(s.pressUntilExit(), c.status);
    } else {
        EXPECT_EQ(s.waitExit(), c.status);
    }
    t::expectTerminalGivenBack(s);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WaysOut,
    testing::Values(WayOut{"ManagerExit", "zolt04", kLentTo, "xs\r", 0},
                    WayOut{"ManagerF8", "zolt04", kLentTo, "\x1b[19~", 0},
                    WayOut{"ManagerBreak", "zolt04", kLentTo, "xab\x03", 130},
                    WayOut{"ExportF8", "tabulo04", kAskSeparator, "\x1b[19~1\r", 0},
                    WayOut{"ExportBreak", "tabulo04", kAskSeparator, "1\x03", 130},
                    WayOut{"MigrationDeclined", "trav0304", kConfirm, "no\r", 0},
                    WayOut{"MigrationBreak", "trav0304", kConfirm, "S\x03", 130}),
    [](const testing::TestParamInfo<WayOut>& param) { return std::string(param.param.name); });

// The terminal closed: with SIGHUP as it comes, and with SIGHUP ignored (a
// program started under nohup), where only the end of input on the
// terminal tells. Either way the program ends at once.
struct Hangup {
    bool hupIgnored;
    Place place;
};
void PrintTo(const Hangup& c, std::ostream* out) {
    *out << (c.hupIgnored ? "SIGHUP ignored" : "SIGHUP default") << " at " << placeName(c.place);
}

class TerminalGone : public testing::TestWithParam<Hangup> {};

Session::Options manager(const TempDrive& drive, bool hupIgnored) {
    if (!hupIgnored) return {.program = "zolt04", .drive = drive.root()};
    return {.program = "/bin/sh",
            .args = {"-c", "trap '' HUP; exec \"$0\"", t::programPath("zolt04")},
            .drive = drive.root()};
}

TEST_P(TerminalGone, EndsTheProgram) {
    const Hangup& c = GetParam();
    TempDrive drive;
    t::zoltdata(drive, "books 3");
    const std::string books = drive.read("biblio.004");
    Session s(manager(drive, c.hupIgnored));
    reach(s, c.place);
    s.hangup();
    EXPECT_EQ(s.waitExit(), kHangupStatus);
    EXPECT_EQ(drive.read("biblio.004"), books);
}

INSTANTIATE_TEST_SUITE_P(
    Hangups, TerminalGone,
    testing::Values(Hangup{false, Place::commandWait}, Hangup{false, Place::prompt},
                    Hangup{true, Place::commandWait}, Hangup{true, Place::prompt}),
    [](const testing::TestParamInfo<Hangup>& param) {
        return std::string(param.param.hupIgnored ? "HupIgnored" : "Hup") + placeName(param.param.place);
    });

// The exit request of a fatal error waits for a key; a terminal that goes
// away meanwhile ends that wait too.
TEST(TerminalGoneAtTheExitRequest, EndsTheProgram) {
    for (bool hupIgnored : {false, true}) {
        SCOPED_TRACE(hupIgnored ? "SIGHUP ignored" : "SIGHUP");
        TempDrive drive;
        Session::Options options = manager(drive, hupIgnored);
        options.faultShim = true;
        options.env = {{"ZOLT_FAULT", "open:EACCES"}, {"ZOLT_FAULT_PATH", "biblio.004"}};
        Session s(options);
        ASSERT_TRUE(s.waitForRow(25, t::kPressToStart));
        s.type(" ");
        ASSERT_TRUE(s.waitForText(t::kExitRequest));
        ASSERT_TRUE(s.settle());
        s.hangup();
        EXPECT_EQ(s.waitExit(), kHangupStatus);
    }
}

// A signal in the middle of an export: the files are closed on the way out,
// so the text written so far takes the place of the file, up to a whole line.
TEST(SignalDuringAnExport, LeavesWholeLines) {
    TempDrive reference;
    t::zoltdata(reference, "books 20000");
    ASSERT_EQ(t::runBatch("tabulo04", reference.root(), "1\rSI\r").status, 0);
    const std::string books = reference.read("biblio.004");
    const std::string whole = reference.read("biblio.txt");
    for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGHUP, 0}) {  // 0: the terminal closed
        SCOPED_TRACE(sig == 0 ? "hangup" : sigabbrev_np(sig));
        TempDrive drive;
        drive.write("biblio.004", books);
        // The ninth write of the book text (past 4096 bytes) waits for a key:
        // the export is caught in its middle however fast the machine runs.
        const std::string held = drive.root() + "/held";
        Session::Options options = t::withFaults("tabulo04", drive, "write:hold:9", "biblio.txt");
        options.env.emplace_back("ZOLT_FAULT_HOLD_MARK", held);
        Session s(options);
        ASSERT_TRUE(t::answer(s, t::kAskSeparator, "1"));
        ASSERT_TRUE(t::answer(s, t::kConfirm, "SI"));
        ASSERT_TRUE(t::waitForProcess([&] { return std::filesystem::exists(held); }, s, "the ninth write held"));
        if (sig == 0) {
            s.hangup();  // the key input is gone: the held write goes on
        } else {
            // Pending once kill returns, so acted on before anything after
            // the held write; the key lets that write go on.
            s.signal(sig);
            s.send(" ");
        }
        EXPECT_EQ(s.waitExit(), 128 + (sig == 0 ? SIGHUP : sig));
        const std::string text = drive.read("biblio.txt");
        EXPECT_GT(text.size(), 4096u);
        EXPECT_LT(text.size(), whole.size());
        EXPECT_TRUE(whole.starts_with(text));
        EXPECT_TRUE(text.ends_with("\r\n"));
        EXPECT_EQ(drive.read("biblio.004"), books);
        EXPECT_EQ(t::temporaries(drive), std::vector<std::string>{});
    }
}

// ---- resizing -------------------------------------------------------------

using t::screenRows;

// Sizes a window goes through when it is dragged about; the storm ends at 80x25.
void resizeStorm(Session& s, int count) {
    static constexpr int kSizes[][2] = {{30, 100}, {20, 60}, {43, 132}, {24, 80}, {25, 79}, {25, 80}};
    for (int i = 0; i < count; ++i) {
        const auto& size = kSizes[i % std::size(kSizes)];
        s.resize(size[0], size[1]);
    }
    s.resize(25, 80);
}

TEST(Resize, StormAtTheCommandWaitEndsOnTheSameScreen) {
    TempDrive drive;
    t::zoltdata(drive, "books 3");
    Session s({.program = "zolt04", .drive = drive.root()});
    ASSERT_TRUE(t::reachBookScreen(s));
    const std::vector<std::string> before = screenRows(s);
    resizeStorm(s, 200);
    // A full repaint after the last resize: every cell comes back.
    ASSERT_TRUE(s.waitFor([&] { return screenRows(s) == before; }, 15000, "the screen repainted"));
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(screenRows(s), before) << s.dump();
    s.type("p");
    ASSERT_TRUE(s.waitForRow(7, kCodeLabel + " 2 "));
    EXPECT_TRUE(s.running());
}

TEST(Resize, StormWhileALineIsTyped) {
    TempDrive drive;
    t::zoltdata(drive, "books 3");
    Session s({.program = "zolt04", .drive = drive.root()});
    ASSERT_TRUE(t::reachBookScreen(s));
    s.type("m");
    ASSERT_TRUE(t::answer(s, t::kAskModify, "s"));
    ASSERT_TRUE(t::answer(s, t::kAskRecordCode, ""));
    // Each letter is read before the storm: one read while the window is
    // too small would be dropped, as keys typed blind are.
    ASSERT_TRUE(t::answer(s, kAskTitle, "Nel mezzo di una tempesta", std::nullopt,
                          {.keyByKey = true, .afterEachKey = [&] { resizeStorm(s, 6); }}));
    ASSERT_TRUE(s.waitForRow(8, kTitleLabel + "Nel mezzo di una tempesta"));
    ASSERT_TRUE(s.waitForText(kAskAuthor));
}

TEST(Resize, TooSmallShowsANoticeUntilTheWindowIsBigEnough) {
    TempDrive drive;
    t::zoltdata(drive, "books 3");
    Session s({.program = "zolt04", .drive = drive.root()});
    ASSERT_TRUE(t::reachBookScreen(s));
    const std::vector<std::string> before = screenRows(s);
    s.resize(20, 60);
    ASSERT_TRUE(s.waitForText("ZOLT: allargare il terminale a 80x25"));
    // Keys typed meanwhile would act unseen: they are dropped, with a bell.
    const int bells = s.bells();
    s.type("p");
    ASSERT_TRUE(s.idle());
    EXPECT_GT(s.bells(), bells);
    s.resize(25, 80);
    ASSERT_TRUE(s.waitFor([&] { return !s.contains("allargare"); }, 15000, "the notice gone"));
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(screenRows(s), before);
    // Once there is room, keys act again.
    s.type("p");
    ASSERT_TRUE(s.waitForRow(7, kCodeLabel + " 2 "));
}

// A field search over many books while the window is dragged about: the
// scan runs to its end, and the screen it leaves is the one a quiet run
// leaves. Read 40 of the scan waits for a key, so the storm surely comes
// while "Ricerca in corso" stands and the scan has most of its reads left;
// the cursor down that lets it go on is lost like any key during a command.
TEST(Resize, StormDuringALongSearch) {
    TempDrive drive;
    t::zoltdata(drive, "books 30000");
    t::HoldMark mark(drive.root() + "/held");
    Session::Options options = t::withFaults("zolt04", drive, "pread:hold:40", "biblio.004");
    options.env.emplace_back("ZOLT_FAULT_HOLD_MARK", mark.path());
    Session s(options);
    ASSERT_TRUE(t::reachBookScreen(s));
    s.type("c");
    ASSERT_TRUE(t::answer(s, kAskSearchKey, "in nessun titolo"));
    ASSERT_TRUE(s.waitForRow(21, " " + kSearchKeyLabel + "in nessun titolo"));
    ASSERT_TRUE(s.idle());
    const std::vector<std::string> before = screenRows(s);
    s.type("t");
    ASSERT_TRUE(mark.waitHeld());
    // Sent before the first read, and nothing can overwrite it while the read waits.
    ASSERT_TRUE(s.waitFor([&] { return s.text(23, 2, 28) == kSearching; }, 15000,
                          "the search message"));
    resizeStorm(s, 6);
    s.key("Down");
    while (!s.contains(t::kNotFound) && s.running()) resizeStorm(s, 6);
    ASSERT_TRUE(s.waitFor([&] { return s.row(1) == before[0] && s.contains(t::kNotFound); }, 15000,
                          "the screen repainted after the search"));
    ASSERT_TRUE(s.idle());
    std::vector<std::string> expected = before;
    expected[22] = t::padded(t::messageRow(t::kNotFound));
    EXPECT_EQ(screenRows(s), expected) << s.dump();
    EXPECT_TRUE(t::onlyOurEscapes(s.raw()));
}

// ---- stop and continue ----------------------------------------------------

// zolt04 as a job of an interactive shell (see tests/programs/job_shell.cpp),
// so that a stop signal stops it.
class StopAndContinue : public testing::Test {
protected:
    void SetUp() override {
        t::zoltdata(drive_, "books 3");
        session_ = std::make_unique<Session>(Session::Options{
            .program = ZOLT_TEST_PROGRAM_DIR "/job_shell", .args = {t::programPath("zolt04")}, .drive = drive_.root()});
        ASSERT_TRUE(s().waitForRow(25, t::kPressToStart));
        job_ = std::stoi(t::procLine(s().pid(), "task/" + std::to_string(s().pid()) + "/children"));
    }

    Session& s() { return *session_; }

    // SIGTSTP from outside: the job gives the terminal back and stops.
    void stop() {
        ASSERT_EQ(kill(job_, SIGTSTP), 0);
        ASSERT_TRUE(t::waitForProcess([&] { return t::processState(job_) == 'T'; }, s(), "the job stopped"));
        s().pump();
        EXPECT_TRUE(t::sameModes(s().termiosBefore(), s().termiosNow()))
            << t::modeDifferences(s().termiosBefore(), s().termiosNow());
        EXPECT_TRUE(s().cursorVisible());
    }

    // M on the book screen, half of a new title typed.
    void typePartOfATitle() {
        ASSERT_TRUE(t::reachBookScreen(s()));
        s().type("m");
        ASSERT_TRUE(t::answer(s(), t::kAskModify, "s"));
        ASSERT_TRUE(t::answer(s(), t::kAskRecordCode, ""));
        ASSERT_TRUE(t::answer(s(), kAskTitle, "Titolo par", std::nullopt, {.enter = false}));
    }

    // SIGCONT: keys raw again, the screen repainted.
    void resume() {
        ASSERT_EQ(kill(job_, SIGCONT), 0);
        ASSERT_TRUE(t::waitForProcess([&] { return (s().termiosNow().c_lflag & ICANON) == 0; }, s(),
                                      "the keyboard raw again"));
    }

    TempDrive drive_;
    std::unique_ptr<Session> session_;
    pid_t job_ = -1;
};

TEST_F(StopAndContinue, AtTheCommandWait) {
    ASSERT_TRUE(t::reachBookScreen(s()));
    const std::vector<std::string> before = screenRows(s());
    stop();
    resume();
    ASSERT_TRUE(s().waitFor([&] { return !s().cursorVisible(); }, 15000, "the cursor hidden again"));
    ASSERT_TRUE(s().settle());
    EXPECT_EQ(screenRows(s()), before);
    s().type("p");
    ASSERT_TRUE(s().waitForRow(7, kCodeLabel + " 2 "));
    s().type("x");
    ASSERT_TRUE(t::answer(s(), t::kExitQuestion, "s"));
    EXPECT_EQ(s().waitExit(), 0);
    EXPECT_TRUE(t::sameModes(s().termiosBefore(), s().termiosNow()));
}

TEST_F(StopAndContinue, InTheMiddleOfALine) {
    ASSERT_NO_FATAL_FAILURE(typePartOfATitle());
    stop();
    resume();
    s().typeLine("ziale");
    ASSERT_TRUE(s().waitForRow(8, kTitleLabel + "Titolo parziale"));
    s().signal(SIGKILL);  // the shell: the job goes with the terminal
}

// While the job is stopped the shell writes to the terminal in its own pen
// and moves the cursor and changes its shape: once continued, the program
// trusts nothing it left there. The screen comes back cell for cell, colours
// included, and the letters typed next land in the answer's colours.
TEST_F(StopAndContinue, AfterOtherOutputOnTheTerminal) {
    ASSERT_NO_FATAL_FAILURE(typePartOfATitle());
    ASSERT_TRUE(s().settle());
    const zolt::Frame before = s().frame();
    stop();
    s().otherOutput("\x1b[1;31;43m\x1b[2;5H[1]+ Stopped zolt04\x1b[K\x1b[2 q\x1b[?25h");
    resume();
    ASSERT_TRUE(s().waitFor([&] { return s().matchesGrid(before); }, 15000, "the screen as it was"));
    s().type("ziale");
    const uint8_t answer = before.at(before.cursorRow, before.cursorColumn - 1).attribute;  // of the "r" typed before
    zolt::Frame typed = before;
    for (char letter : std::string_view("ziale"))
        typed.at(typed.cursorRow, typed.cursorColumn++) = zolt::Cell{static_cast<uint8_t>(letter), answer};
    ASSERT_TRUE(s().waitFor([&] { return s().matchesGrid(typed); }, 15000, "the letters typed after"));
    s().signal(SIGKILL);
}

// ---- an idle program ------------------------------------------------------

TEST(Idle, WaitsBlockedInPoll) {
    TempDrive drive;
    t::zoltdata(drive, "books 3");
    Session s({.program = "zolt04", .drive = drive.root()});
    ASSERT_TRUE(s.waitForRow(25, t::kPressToStart));
    EXPECT_TRUE(t::waitForProcess([&] { return t::blockedInPollForever(s.pid()); }, s, "poll at the opening"));
    s.type(" ");
    ASSERT_TRUE(s.waitForRow(13, t::kLentTo));
    EXPECT_TRUE(t::waitForProcess([&] { return t::blockedInPollForever(s.pid()); }, s, "poll at the command wait"));
    s.type("S");
    ASSERT_TRUE(s.waitForText(kAskSave));
    EXPECT_TRUE(t::waitForProcess([&] { return t::blockedInPollForever(s.pid()); }, s, "poll in a prompt"));
}

}  // namespace
