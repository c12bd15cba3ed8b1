// The text operations that end the program on a wrong call: the values they
// give, and the error number each wrong call ends with.
#include "console/text_checked.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/fatal.h"
#include "console/text.h"

// Stands in for the report path when it isn't linked: the death tests see
// the error number on stderr.
[[gnu::weak]] void zolt::fatalError(int errorNumber, std::source_location, std::string_view) {
    std::fprintf(stderr, "fatal error %d\n", errorNumber);
    std::_Exit(86);
}

namespace zolt {
namespace {

TEST(TextToNumber, GivesTheReading) {
    EXPECT_EQ(textToNumber("12abc"), 12);
    EXPECT_EQ(textToNumber(""), 0);
    EXPECT_EQ(textToNumber(" 1 2"), 12);
    EXPECT_EQ(textToNumber("1.5E3"), 1500);
    EXPECT_EQ(textToNumber("&HFFFF"), -1);
    EXPECT_EQ(textToNumber("1E300"), 1E300);  // a double; storing it is the caller's step
}

TEST(ToSingle, RoundsToNearestSingleUpToTheLargest) {
    EXPECT_EQ(toSingle(0.1), 0.1f);
    EXPECT_EQ(toSingle(-2.5), -2.5f);
    EXPECT_EQ(toSingle(static_cast<double>(FLT_MAX)), FLT_MAX);
    // Just below halfway to the next power of two still rounds to FLT_MAX.
    EXPECT_EQ(toSingle(0x1.fffffefffffffp+127), FLT_MAX);
    EXPECT_EQ(toSingle(-0x1.fffffefffffffp+127), -FLT_MAX);
}

TEST(TextOperations, SubstringAndJoinWithinBounds) {
    EXPECT_EQ(substring("abcdef", 2, 3), "bcd");
    EXPECT_EQ(substring("abc", 3, 5), "c");
    EXPECT_EQ(substring("abc", 99, 1), "");
    EXPECT_EQ(joinTexts("ab", "cd"), "abcd");
    const std::string half(kMaxTextLength - 1, 'x');
    EXPECT_EQ(textLength(joinTexts(half, "y")), 32767);
}

struct FatalCase {
    const char* name;
    void (*call)();
    const char* report;
};

TEST(TextOperationsDeathTest, WrongCallsEndWithTheirErrorNumber) {
    const FatalCase cases[] = {
        {"wrong type mark", [] { (void)textToNumber("1.5%"); }, "fatal error 13"},
        {"exponent with an integer mark", [] { (void)textToNumber("1E2&"); }, "fatal error 13"},
        {"beyond the double range", [] { (void)textToNumber("1E999"); }, "fatal error 6"},
        {"hexadecimal beyond 16 bits", [] { (void)textToNumber("&H10000"); }, "fatal error 6"},
        {"halfway past the largest single", [] { (void)toSingle(0x1.ffffffp+127); }, "fatal error 6"},
        {"below the single range", [] { (void)toSingle(-1E39); }, "fatal error 6"},
        {"infinity as a single", [] { (void)toSingle(HUGE_VAL); }, "fatal error 6"},
        {"substring from 0", [] { (void)substring("abc", 0, 1); }, "fatal error 5"},
        {"substring of a negative count", [] { (void)substring("abc", 1, -1); }, "fatal error 5"},
        {"join beyond 32767 bytes",
         [] { (void)joinTexts(std::string(kMaxTextLength, 'x'), "y"); }, "fatal error 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(c.call(), testing::ExitedWithCode(86), c.report);
    }
}

}  // namespace
}  // namespace zolt
