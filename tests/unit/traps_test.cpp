/*
 * Checks that a key press is only noted and that its handler runs later, from poll. Each test arms
 * handlers, presses keys and polls, then compares a log or a counter with the expected runs. A
 * poll starts at most one handler, the earliest pressed that may run, and a handler may itself
 * press and poll. The trap state belongs to the class KeyTrap, not to an object, so the tests
 * share it and the fixture resets it around each one.
 */
#include "console/traps.h"

#include <gtest/gtest.h>

#include <string>

using zolt::KeyTrap;
using zolt::TrapKey;

namespace {

class TrapsTest : public ::testing::Test {
protected:
    // Resetting afterwards matters as well: the armed handlers capture the fixture or a test's
    // local variables, which are gone once the test ends.
    void SetUp() override { KeyTrap::reset(); }
    void TearDown() override { KeyTrap::reset(); }

    // Arms key n with a handler that appends its name to the log.
    void armLogging(TrapKey key, std::string name) {
        KeyTrap::arm(key, [this, name] { log += name; });
    }

    std::string log;
};

TEST_F(TrapsTest, NothingRunsUntilPolledAndOnlyArmedKeysArePressed) {
    armLogging(TrapKey::f8, "F8 ");
    EXPECT_TRUE(KeyTrap::isOn(TrapKey::f8));
    EXPECT_FALSE(KeyTrap::isOn(TrapKey::f1));
    KeyTrap::press(TrapKey::f1);  // not armed: no effect
    EXPECT_FALSE(KeyTrap::anyPending());
    KeyTrap::press(TrapKey::f8);
    EXPECT_EQ(log, "");
    EXPECT_TRUE(KeyTrap::anyPending());
    KeyTrap::poll();
    EXPECT_EQ(log, "F8 ");
    EXPECT_FALSE(KeyTrap::anyPending());
    KeyTrap::poll();
    EXPECT_EQ(log, "F8 ");
}

TEST_F(TrapsTest, TwoPressesBeforeThePollRunTheHandlerOnce) {
    armLogging(TrapKey::down, "down ");
    KeyTrap::press(TrapKey::down);
    KeyTrap::press(TrapKey::down);
    KeyTrap::poll();
    KeyTrap::poll();
    EXPECT_EQ(log, "down ");
}

TEST_F(TrapsTest, OneHandlerPerPollInTheOrderOfThePresses) {
    armLogging(TrapKey::f1, "F1 ");
    armLogging(TrapKey::f8, "F8 ");
    armLogging(TrapKey::up, "up ");
    KeyTrap::press(TrapKey::up);
    KeyTrap::press(TrapKey::f1);
    KeyTrap::press(TrapKey::f8);
    KeyTrap::press(TrapKey::up);  // already pending: keeps its place
    KeyTrap::poll();
    EXPECT_EQ(log, "up ");
    KeyTrap::poll();
    EXPECT_EQ(log, "up F1 ");
    KeyTrap::poll();
    EXPECT_EQ(log, "up F1 F8 ");
    KeyTrap::poll();
    EXPECT_EQ(log, "up F1 F8 ");
}

// While the handler runs, its own key is held back: the press is kept, but anyPending answers
// false until the handler returns.
TEST_F(TrapsTest, APressWhileTheHandlerRunsRunsItAtALaterPollNotInside) {
    int runs = 0;
    KeyTrap::arm(TrapKey::f1, [&] {
        ++runs;
        if (runs == 1) {
            KeyTrap::press(TrapKey::f1);
            // The handler's own steps are polled; its own key must wait.
            KeyTrap::poll();
            EXPECT_EQ(runs, 1);
            EXPECT_FALSE(KeyTrap::anyPending());  // nothing that could run now
        }
    });
    KeyTrap::press(TrapKey::f1);
    KeyTrap::poll();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(KeyTrap::anyPending());
    KeyTrap::poll();
    EXPECT_EQ(runs, 2);
}

// The closing bracket is logged after "down ", which shows that the inner poll ran the other
// handler to its end before returning.
TEST_F(TrapsTest, AnotherKeysHandlerCanRunInsideAHandler) {
    KeyTrap::arm(TrapKey::f1, [&] {
        log += "F1( ";
        KeyTrap::press(TrapKey::down);
        KeyTrap::poll();
        log += ") ";
    });
    armLogging(TrapKey::down, "down ");
    KeyTrap::press(TrapKey::f1);
    KeyTrap::poll();
    EXPECT_EQ(log, "F1( down ) ");
}

// Stopping drops the waiting press and makes later ones ineffective, yet leaves the key armed.
TEST_F(TrapsTest, StopEndsAllHandlersEvenPendingOnes) {
    armLogging(TrapKey::f8, "F8 ");
    KeyTrap::press(TrapKey::f8);
    KeyTrap::stop();
    EXPECT_FALSE(KeyTrap::anyPending());
    KeyTrap::poll();
    KeyTrap::press(TrapKey::f8);
    KeyTrap::poll();
    EXPECT_EQ(log, "");
    EXPECT_TRUE(KeyTrap::isOn(TrapKey::f8));  // still armed: its presses stay taken away
}

}  // namespace
