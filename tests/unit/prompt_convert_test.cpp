/*
 * Runs tables of typed lines through the two conversions, one for text answers and one for
 * numbers, and compares what comes back with the expected result. Each row is converted on its own
 * and carries nothing over to the next, so rows can be added or reordered freely. The value is
 * compared only for accepted lines; in the other rows it is a filler.
 */
#include "console/prompt.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/fatal.h"

// The conversions never end the program; this only satisfies the linker
// when the report path isn't linked in.
[[gnu::weak]] void zolt::fatalError(int errorNumber, std::source_location, std::string_view) {
    std::fprintf(stderr, "fatal error %d\n", errorNumber);
    std::_Exit(86);
}

namespace zolt {
namespace {

struct TextCase {
    std::string line;
    bool accepted;
    std::string value;
};

TEST(ConvertTextAnswer, Cases) {
    // An unquoted comma refuses the line, while one between quotes is kept. After a closing quote
    // only white space may follow, so "ab" x is refused.
    const TextCase cases[] = {
        {"12", true, "12"},
        {"  12  ", true, "12"},
        {"", true, ""},
        {"   ", true, ""},
        {"\t\n x y ", true, "x y"},
        {"a\tb\t", true, "a\tb\t"},       // only blanks are cut at the end
        {"a\"b", true, "a\"b"},           // a quote inside is part of the value
        {"1,2", false, ""},
        {"ab ,", false, ""},
        {",", false, ""},
        {"\"a, b \"", true, "a, b "},
        {"  \"  x  \"  ", true, "  x  "},
        {"\"ab\" \t\n", true, "ab"},
        {"\"\"", true, ""},
        {"\"abc", true, "abc"},           // no closing quote: to the end
        {"\"a,b", true, "a,b"},
        {"\"ab\" x", false, ""},
        {"\"ab\",c", false, ""},
        {"\"ab\"\"", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("line \"" + c.line + "\"");
        const TextAnswer answer = convertTextAnswer(c.line);
        EXPECT_EQ(answer.accepted, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(answer.value, c.value);
        }
    }
}

using Outcome = NumberAnswer::Outcome;

struct NumberCase {
    std::string line;
    Outcome outcome;
    float value;
};

TEST(ConvertNumberAnswer, Cases) {
    // Blanks between digits are skipped, so 1 5 gives 15. Hexadecimal is read as a signed 16-bit
    // number: &HFFFF is 65535 - 65536 = -1, and &H10000 no longer fits.
    const NumberCase cases[] = {
        {"", Outcome::accepted, 0},
        {"   ", Outcome::accepted, 0},
        {"2", Outcome::accepted, 2},
        {"  2 \t\n", Outcome::accepted, 2},
        {"1 5", Outcome::accepted, 15},
        {"&H1F", Outcome::accepted, 31},
        {"&HFFFF", Outcome::accepted, -1},
        {"12!", Outcome::accepted, 12},
        {"12 !", Outcome::accepted, 12},
        {"-2.5", Outcome::accepted, -2.5f},
        {"0.1", Outcome::accepted, 0.1f},
        {"1E", Outcome::accepted, 1},
        {"3.4028235E38", Outcome::accepted, FLT_MAX},
        {"x", Outcome::refused, 0},
        {"2x", Outcome::refused, 0},
        {"2,3", Outcome::refused, 0},
        {"2 3x", Outcome::refused, 0},
        {"-", Outcome::refused, 0},
        {"12!!", Outcome::refused, 0},
        {"1E40", Outcome::overflow, 0},
        {"-1E40", Outcome::overflow, 0},
        {"1E400", Outcome::overflow, 0},
        {"&H10000", Outcome::overflow, 0},
        {"1.5%", Outcome::typeMismatch, 0},
        {"1E2&", Outcome::typeMismatch, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("line \"" + c.line + "\"");
        const NumberAnswer answer = convertNumberAnswer(c.line);
        EXPECT_EQ(answer.outcome, c.outcome);
        if (c.outcome == Outcome::accepted) {
            // The comparison is exact, so 0.1 must come back as the very float 0.1f.
            EXPECT_EQ(answer.value, c.value);
        }
    }
}

}  // namespace
}  // namespace zolt
