#include "console/traps.h"

#include <gtest/gtest.h>

#include <string>

using zolt::KeyTrap;

namespace {

class TrapsTest : public ::testing::Test {
protected:
    void SetUp() override { KeyTrap::reset(); }
    void TearDown() override { KeyTrap::reset(); }

    // Arms key n with a handler that appends its name to the log.
    void armLogging(int key, std::string name) {
        KeyTrap::arm(key, [this, name] { log += name; });
    }

    std::string log;
};

TEST_F(TrapsTest, NothingRunsUntilPolledAndOnlyArmedKeysArePressed) {
    armLogging(8, "F8 ");
    EXPECT_TRUE(KeyTrap::isOn(8));
    EXPECT_FALSE(KeyTrap::isOn(1));
    KeyTrap::press(1);  // not armed: no effect
    EXPECT_FALSE(KeyTrap::anyPending());
    KeyTrap::press(8);
    EXPECT_EQ(log, "");
    EXPECT_TRUE(KeyTrap::anyPending());
    KeyTrap::poll();
    EXPECT_EQ(log, "F8 ");
    EXPECT_FALSE(KeyTrap::anyPending());
    KeyTrap::poll();
    EXPECT_EQ(log, "F8 ");
}

TEST_F(TrapsTest, TwoPressesBeforeThePollRunTheHandlerOnce) {
    armLogging(14, "down ");
    KeyTrap::press(14);
    KeyTrap::press(14);
    KeyTrap::poll();
    KeyTrap::poll();
    EXPECT_EQ(log, "down ");
}

TEST_F(TrapsTest, OneHandlerPerPollInTheOrderOfThePresses) {
    armLogging(1, "F1 ");
    armLogging(8, "F8 ");
    armLogging(11, "up ");
    KeyTrap::press(11);
    KeyTrap::press(1);
    KeyTrap::press(8);
    KeyTrap::press(11);  // already pending: keeps its place
    KeyTrap::poll();
    EXPECT_EQ(log, "up ");
    KeyTrap::poll();
    EXPECT_EQ(log, "up F1 ");
    KeyTrap::poll();
    EXPECT_EQ(log, "up F1 F8 ");
    KeyTrap::poll();
    EXPECT_EQ(log, "up F1 F8 ");
}

TEST_F(TrapsTest, APressWhileTheHandlerRunsRunsItAtALaterPollNotInside) {
    int runs = 0;
    KeyTrap::arm(1, [&] {
        ++runs;
        if (runs == 1) {
            KeyTrap::press(1);
            // The handler's own steps are polled; its own key must wait.
            KeyTrap::poll();
            EXPECT_EQ(runs, 1);
            EXPECT_FALSE(KeyTrap::anyPending());  // nothing that could run now
        }
    });
    KeyTrap::press(1);
    KeyTrap::poll();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(KeyTrap::anyPending());
    KeyTrap::poll();
    EXPECT_EQ(runs, 2);
}

TEST_F(TrapsTest, AnotherKeysHandlerCanRunInsideAHandler) {
    KeyTrap::arm(1, [&] {
        log += "F1( ";
        KeyTrap::press(14);
        KeyTrap::poll();
        log += ") ";
    });
    armLogging(14, "down ");
    KeyTrap::press(1);
    KeyTrap::poll();
    EXPECT_EQ(log, "F1( down ) ");
}

TEST_F(TrapsTest, StopEndsAllHandlersEvenPendingOnes) {
    armLogging(8, "F8 ");
    KeyTrap::press(8);
    KeyTrap::stop();
    EXPECT_FALSE(KeyTrap::anyPending());
    KeyTrap::poll();
    KeyTrap::press(8);
    KeyTrap::poll();
    EXPECT_EQ(log, "");
    EXPECT_TRUE(KeyTrap::isOn(8));  // still armed: its presses stay taken away
}

}  // namespace
