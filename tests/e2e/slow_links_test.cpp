// zolt04 over a slow or laggy line: a key sequence cut in two by the line
// and the Esc timeout that ESCDELAY sets; screens that wait for a slow or
// stalled terminal while the keys go on being carried out.
#include <poll.h>
#include <termios.h>

#include <csignal>
#include <vector>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "console/keys.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/manager_fixture.h"
#include "tests/e2e/reliability.h"

namespace zolt::test {
namespace {

// F1 arrives as ESC, then O and P once the program has read the ESC.
struct SplitCase {
    const char* name;
    const char* escDelay;
    bool helpShown;  // F1 was read as F1; otherwise as Esc, O and P (the next book)
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitSequence : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitSequence, IsOneKeyWithinTheEscTimeout) {
    const SplitCase& c = GetParam();
    TempDrive drive;
    zoltdata(drive, "books 3");
    Session s({.program = "zolt04", .drive = drive.root(), .env = {{"ESCDELAY", c.escDelay}}});
    ASSERT_TRUE(reachBookScreen(s));
    s.key("Esc");
    // The ESC is read and waits for what follows; with a short timeout it
    // has become a key of its own by the time the program waits for ever.
    ASSERT_TRUE(c.helpShown ? s.inputTaken() : s.idle());
    // A lag longer than the default timeout: only ESCDELAY keeps the ESC waiting.
    if (c.helpShown) poll(nullptr, 0, int(2 * KeyDecoder::kEscTimeoutMs));
    s.send("OP");
    if (c.helpShown) {
        ASSERT_TRUE(s.waitForText(kHelpTitle));
    } else {
        ASSERT_TRUE(s.waitForRow(7, kCodeLabel + " 2 "));
        ASSERT_TRUE(s.idle());
        EXPECT_FALSE(s.contains(kHelpTitle));
    }
}

INSTANTIATE_TEST_SUITE_P(EscDelay, SplitSequence,
                         testing::Values(SplitCase{"long_delay_waits_for_the_rest", "60000", true},
                                         SplitCase{"one_millisecond_parts_it", "1", false}),
                         caseName<SplitCase>);


// The screen after a row of P presses, as a terminal that keeps up shows it.
std::vector<std::string> screenAfterPresses(const TempDrive& drive, int presses) {
    Session s({.program = "zolt04", .drive = drive.root()});
    EXPECT_TRUE(reachBookScreen(s));
    s.type(std::string(static_cast<std::size_t>(presses), 'p'));
    EXPECT_TRUE(s.waitForRow(7, kCodeLabel + " " + std::to_string(presses + 1) + " "));
    EXPECT_TRUE(s.idle());
    return screenRows(s);
}

// A 9600-baud line: P held (a press every 25 ms) runs through the books
// faster than their screens can be sent; the frames skipped in between
// leave the last screen exactly as a fast terminal shows it.
TEST(SlowLine, HeldKeyEndsOnTheRightScreen) {
    constexpr int kPresses = 30;
    TempDrive drive;
    zoltdata(drive, "books 40");
    const std::vector<std::string> expected = screenAfterPresses(drive, kPresses);
    Session s({.program = "zolt04", .drive = drive.root(), .lineSpeed = B9600});
    ASSERT_TRUE(reachBookScreen(s));
    for (int i = 0; i < kPresses; ++i) {
        s.type("p");
        s.waitOutput(25);  // a key held down repeats; the output is taken in meanwhile
    }
    ASSERT_TRUE(s.waitForRow(7, kCodeLabel + " " + std::to_string(kPresses + 1) + " ", 60000));
    ASSERT_TRUE(s.idle(60000));
    EXPECT_EQ(screenRows(s), expected);
    EXPECT_TRUE(s.matchesGrid(s.frame()));
    s.key("F8");
    EXPECT_EQ(s.waitExit(), 0);
}

// A terminal that stops reading (a stalled line, a paused window): the
// program's writes back up, but it goes on reading keys and carrying them
// out; once the terminal reads again the last screen comes, right.
TEST(StalledTerminal, KeysAreStillReadAndTheLastScreenFollows) {
    TempDrive drive;
    zoltdata(drive, "books 10");
    const std::vector<std::string> expected = screenAfterPresses(drive, 5);
    Session s({.program = "zolt04", .drive = drive.root()});
    ASSERT_TRUE(reachBookScreen(s));
    // Whole repaints that nobody reads fill the terminal's buffer.
    for (int i = 0; i < 400 && !outputBackedUp(s.pid()); ++i) {
        s.signal(SIGWINCH);
        ASSERT_TRUE(waitForProcess([&] { return outputBackedUp(s.pid()) || blockedInPollForever(s.pid()); }, s,
                                   "the repaint sent or held", 15000, Output::leftUnread));
    }
    ASSERT_TRUE(outputBackedUp(s.pid()));
    s.send("ppppp");
    EXPECT_TRUE(waitForProcess([&] { return s.inputAllRead(); }, s, "the keys read while the terminal reads nothing",
                               15000, Output::leftUnread));
    ASSERT_TRUE(s.waitForRow(7, kCodeLabel + " 6 "));
    ASSERT_TRUE(s.idle());
    EXPECT_EQ(screenRows(s), expected);
}

}  // namespace
}  // namespace zolt::test
