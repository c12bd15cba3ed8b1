// zolt04 in windows smaller than 80x25: the size asked of the terminal and
// given back on every way out, and, where the window stays small, the
// notice with every key but the ways out dropped.
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/harness.h"
#include "tests/e2e/manager_fixture.h"
#include "tests/e2e/reliability.h"

namespace zolt::test {
namespace {

// How a run that began in a small window ends.
enum class End { exitCommand, f8, fatalReport, sigterm };

struct WayOutCase {
    const char* name;
    End end;
    int status;
};
void PrintTo(const WayOutCase& c, std::ostream* os) { *os << c.name; }

class SizeHonoured : public testing::TestWithParam<WayOutCase> {};

// A terminal that takes the request (as VTE, Konsole, PuTTY do) grows to
// 80x25 before the first screen, and shrinks back whichever way the run ends.
TEST_P(SizeHonoured, ThenGivenBackOnTheWayOut) {
    const WayOutCase& c = GetParam();
    TempDrive drive(c.end != End::fatalReport);  // no data folder: the book screen fails
    if (c.end != End::fatalReport) zoltdata(drive, "books 3");
    Session s({.program = "zolt04", .drive = drive.root(), .rows = 24, .honoursSizeRequest = true});
    ASSERT_TRUE(s.waitFor([&] { return s.rows() == 25; }, 15000, "the window grown"));
    ASSERT_TRUE(s.waitForRow(25, kPressToStart));
    EXPECT_EQ(s.windowSize(), (Position{25, 80}));
    ASSERT_FALSE(s.sizeRequests().empty());
    EXPECT_EQ(s.sizeRequests().front(), (Position{25, 80}));
    EXPECT_FALSE(s.contains(kSizeNotice));

    if (c.end == End::fatalReport) {
        s.send(" ");
        ASSERT_TRUE(s.waitForText(kExitRequest));
        EXPECT_EQ(s.pressUntilExit(), c.status);
    } else {
        ASSERT_TRUE(reachBookScreen(s));
        switch (c.end) {
        case End::exitCommand:
            s.type("x");
            ASSERT_TRUE(answer(s, kExitQuestion, "s", kMessagePrompt));
            break;
        case End::f8: s.key("F8"); break;
        case End::sigterm: s.signal(SIGTERM); break;
        case End::fatalReport: break;
        }
        EXPECT_EQ(s.waitExit(), c.status);
    }
    EXPECT_EQ(s.sizeRequests().back(), (Position{24, 80}));
    EXPECT_EQ(s.windowSize(), (Position{24, 80}));
    expectTerminalGivenBack(s);
}

INSTANTIATE_TEST_SUITE_P(WaysOut, SizeHonoured,
                         testing::Values(WayOutCase{"exit_command", End::exitCommand, 0},
                                         WayOutCase{"f8", End::f8, 0},
                                         WayOutCase{"fatal_report", End::fatalReport, 1},
                                         WayOutCase{"sigterm", End::sigterm, 128 + SIGTERM}),
                         caseName<WayOutCase>);

// Only what is missing is asked for: a wide window keeps its width.
TEST(SizeRequest, AsksOnlyForTheMissingRows) {
    TempDrive drive;
    zoltdata(drive, "books 3");
    Session s({.program = "zolt04", .drive = drive.root(), .rows = 20, .cols = 100, .honoursSizeRequest = true});
    ASSERT_TRUE(s.waitFor([&] { return s.rows() == 25; }, 15000, "the window grown"));
    ASSERT_TRUE(s.waitForRow(25, kPressToStart));
    ASSERT_FALSE(s.sizeRequests().empty());
    EXPECT_EQ(s.sizeRequests().front(), (Position{25, 100}));
    s.key("F8");
    EXPECT_EQ(s.waitExit(), 0);
    EXPECT_EQ(s.windowSize(), (Position{20, 100}));
}

// A terminal that ignores the request (xterm without window operations, a
// tmux pane) stays small: the notice stands and every key typed blind is
// dropped with a bell. Nothing starts, nothing is saved; F8 still ends.
TEST(SizeIgnored, KeysAreDroppedAndNothingIsSaved) {
    TempDrive drive;
    zoltdata(drive, "books 3");
    const std::string books = drive.read("biblio.004");
    Session s({.program = "zolt04", .drive = drive.root(), .rows = 24});
    ASSERT_TRUE(s.waitForText(kSizeNotice));
    ASSERT_TRUE(s.idle());
    EXPECT_EQ(s.windowSize(), (Position{24, 80}));
    ASSERT_FALSE(s.sizeRequests().empty());
    EXPECT_EQ(s.sizeRequests().front(), (Position{25, 80}));

    // Blind: start, modify the first book, a new code, save it, yes; and
    // Ctrl+C, which outside a prompt would count as a key.
    const int bells = s.bells();
    for (std::string_view keys : {" ", "m", "s", "9\r", "Nuovo titolo\r", "s", "s", "\x03", "x", "s"}) {
        s.send(keys);
        ASSERT_TRUE(s.idle());
    }
    EXPECT_GT(s.bells(), bells);
    EXPECT_TRUE(s.contains(kSizeNotice));
    EXPECT_FALSE(s.contains(kPressToStart));
    EXPECT_EQ(drive.read("biblio.004"), books);

    s.key("F8");
    EXPECT_EQ(s.waitExit(), 0);
    EXPECT_EQ(drive.read("biblio.004"), books);
    expectTerminalGivenBack(s);
}

// The export and the migration open on a question: in a window that stays
// small a break (Ctrl+C, as F8 waits for the question's end) leaves it for
// the exit request, which the break key answers too, though hidden.
TEST(SizeIgnored, ABreakEndsTheBatchPrograms) {
    for (const char* program : {"tabulo04", "trav0304"}) {
        SCOPED_TRACE(program);
        TempDrive drive;
        zoltdata(drive, "books 3");
        zoltdata(drive, "legacy 3");
        const std::string books = drive.read("biblio.004");
        Session s({.program = program, .drive = drive.root(), .rows = 24});
        ASSERT_TRUE(s.waitForText(kSizeNotice));
        ASSERT_TRUE(s.idle());
        EXPECT_EQ(s.sizeRequests().front(), (Position{25, 80}));
        s.send("S\r");
        ASSERT_TRUE(s.idle());
        EXPECT_EQ(s.pressUntilExit("Ctrl+C"), 130);
        EXPECT_TRUE(s.contains(kSizeNotice));
        // Nothing exported, migrated or copied.
        EXPECT_EQ(drive.read("biblio.004"), books);
        for (const char* made : {"biblio.txt", "utenti.txt", "biblio.bak"}) EXPECT_FALSE(drive.exists(made)) << made;
        expectTerminalGivenBack(s);
    }
}

// Grown by hand once the notice has been seen, the window shows the run
// from where it stood: the keys typed blind left no trace.
TEST(SizeIgnored, KeysWorkOnceTheWindowIsEnlarged) {
    TempDrive drive;
    zoltdata(drive, "books 3");
    Session s({.program = "zolt04", .drive = drive.root(), .rows = 24});
    ASSERT_TRUE(s.waitForText(kSizeNotice));
    s.send(" ");
    ASSERT_TRUE(s.idle());
    s.resize(25, 80);
    ASSERT_TRUE(s.waitForRow(25, kPressToStart));
    ASSERT_TRUE(reachBookScreen(s));
    s.type("p");
    ASSERT_TRUE(s.waitForRow(7, kCodeLabel + " 2 "));
}

}  // namespace
}  // namespace zolt::test
