// The one list of ending steps and the one guard of every way out.
#include "console/ending.h"

#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace zolt {
namespace {

std::string ran;
void first() { ran += "1"; }
void second() { ran += "2"; }
// A step inside which another way out begins (as a failure would).
void endingAgain() {
    ran += "E";
    runEndingSteps();
}

// Each case runs in a child of its own: the list and the guard are the process's.
TEST(EndingDeathTest, StepsRunInTheOrderRegisteredEachOnce) {
    EXPECT_EXIT(
        {
            onEnding(&first);
            onEnding(&second);
            onEnding(&first);  // already there: not a second time
            runEndingSteps();
            runEndingSteps();  // a second way out: the steps have run
            _exit(ran == "12" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(EndingDeathTest, AWayOutInsideAStepGoesOnWithTheStepsAfterIt) {
    EXPECT_EXIT(
        {
            onEnding(&first);
            onEnding(&endingAgain);
            onEnding(&second);
            runEndingSteps();
            _exit(ran == "1E2" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

struct GuardCase {
    const char* name;
    Ending before;  // the way out already begun (none: nothing begun)
    Ending now;
    bool goesOn;
};
void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.name; }

const GuardCase kGuardCases[] = {
    {"AFirstNormalEndGoesOn", Ending::none, Ending::normal, true},
    {"AFirstFailureGoesOn", Ending::none, Ending::failure, true},
    {"AFailureDuringANormalEndIsStillReported", Ending::normal, Ending::failure, true},
    {"ANormalEndInsideANormalEndStops", Ending::normal, Ending::normal, false},
    {"AFailureInsideAFailureStops", Ending::failure, Ending::failure, false},
    {"ANormalEndInsideAFailureStops", Ending::failure, Ending::normal, false},
};

class EndingGuardDeathTest : public testing::TestWithParam<GuardCase> {};

TEST_P(EndingGuardDeathTest, OnlyAHarderWayOutGoesOn) {
    const GuardCase& c = GetParam();
    EXPECT_EXIT(
        {
            if (c.before != Ending::none && !beginEnding(c.before)) _exit(3);
            _exit(beginEnding(c.now) ? 0 : 1);
        },
        testing::ExitedWithCode(c.goesOn ? 0 : 1), "");
}

INSTANTIATE_TEST_SUITE_P(Ways, EndingGuardDeathTest, testing::ValuesIn(kGuardCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace zolt
