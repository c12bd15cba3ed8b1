/*
 * Checks the conversions between numbers and text, and the small text helpers, against worked
 * values, mostly in tables that a loop walks row by row. Numbers go out through formatNumber and
 * integerToText; they come in through readNumber, which reports a value, a status and where it
 * stopped. numberThatFits and singleThatFits narrow to a single and answer nullopt for what does
 * not fit, as substringOf and joinedText do for a call they refuse. The tests share no changing
 * state, so their order does not matter.
 */
#include "console/text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "common/rounding.h"

namespace zolt {
namespace {

// The value is rounded to a single before formatNumber sees it, so a row tests the nearest float
// and not the decimal written. The text includes the sign position: a minus, or a blank for zero
// and above.
struct FormatCase {
    float value;
    const char* text;
};

TEST(FormatNumber, SevenSignificantDigitsFixedOrExponent) {
    const FormatCase cases[] = {
        {1, " 1"},
        {12, " 12"},
        {-3, "-3"},
        {0, " 0"},
        {-0.0f, " 0"},
        {0.5f, " .5"},
        {1.5f, " 1.5"},
        {12.25f, " 12.25"},
        {100, " 100"},
        {32767, " 32767"},
        {-32768, "-32768"},
        {1234567, " 1234567"},
        {9999999, " 9999999"},
        {10000000, " 1E+07"},
        {12345678, " 1.234568E+07"},
        {99999992, " 9.999999E+07"},
        {0.1f, " .1"},  // 0.100000001490116...
        {0.3f, " .3"},
        {-0.25f, "-.25"},
        {0.0001f, " .0001"},
        {0.0000001f, " .0000001"},
        {0.00000012f, " 1.2E-07"},
        {0.1234567f, " .1234567"},
        {123456.75f, " 123456.8"},
        {FLT_MAX, " 3.402823E+38"},
        {-FLT_MAX, "-3.402823E+38"},
        {FLT_MIN, " 1.175494E-38"},
        {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << "value " << c.value;
}

TEST(FormatNumber, WholeNumbersOfUpToSevenDigitsAreTheirDigits) {
    // Every 16-bit code, as the record screens show them.
    for (int v = -32768; v <= 32767; ++v) {
        // The sign is put in front by hand because to_string gives no leading blank. The
        // arithmetic is in int, so abs(-32768) is 32768 and does not overflow.
        const std::string expected = (v < 0 ? "-" : " ") + std::to_string(std::abs(v));
        // Tested with a plain if and left at the first mismatch, so that a broken formatter
        // reports one value and not up to 65536.
        if (formatNumber(static_cast<float>(v)) != expected) {
            ADD_FAILURE() << "value " << v << ": " << formatNumber(static_cast<float>(v));
            break;
        }
    }
    // Both sides of the seven-digit limit, and of 8388608 (2 to the 23rd), from which a single has
    // no room for a fraction. The two halves show that a fraction is not dropped.
    const FormatCase cases[] = {
        {1000, " 1000"},          {-9999999, "-9999999"}, {8388607, " 8388607"},
        {8388608, " 8388608"},    {1000000, " 1000000"},  {9999998, " 9999998"},
        {-10000000, "-1E+07"},    {32767.5f, " 32767.5"}, {-0.5f, "-.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << "value " << c.value;
}

// Rounding half to even would fail here: 1234566.5 is exactly representable and would give
// 1234566, where 1234567 is expected.
TEST(FormatNumber, RoundsHalfUpOnTheExactDecimalValue) {
    const FormatCase cases[] = {
        // Exact ties go up, also from an even seventh digit.
        {1234566.5f, " 1234567"},
        {12345665.0f, " 1.234567E+07"},
        {8388607.5f, " 8388608"},
        // The shortest text of these floats ends in 5 at the eighth digit,
        // but the exact value lies below or above the tie.
        {0.12345675f, " .1234567"},   // 0.12345674633...
        {1.2345665f, " 1.234566"},    // 1.23456645011...
        {1.2345675f, " 1.234568"},    // 1.23456752300...
    };
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << "value " << c.value;
}

// Rounding to seven digits can turn 9.9999999 into 10.00000, which must be written as 1 with the
// exponent raised, here from -9 to -8. The notation has to be chosen after that carry:
// 0.000099999995 becomes .0001, while 0.09999999 keeps its seven nines, the last in the eighth
// decimal place, and so needs an exponent.
TEST(FormatNumber, CarryOutOfTheSeventhDigitMovesThePowerOfTen) {
    const FormatCase cases[] = {
        {1E-08f, " 1E-08"},                // 9.99999993922...E-09
        {0.000099999995f, " .0001"},       // 9.99999974737...E-05
        {0.09999999f, " 9.999999E-02"},    // 9.99999865889...E-02: no carry, e = -8
        {1E38f, " 1E+38"},                 // 9.99999968...E+37
    };
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << "value " << c.value;
}

TEST(IntegerToText, SignCharacterThenDigits) {
    EXPECT_EQ(integerToText(12), " 12");
    EXPECT_EQ(integerToText(-5), "-5");
    EXPECT_EQ(integerToText(0), " 0");
    EXPECT_EQ(integerToText(32767), " 32767");
    EXPECT_EQ(integerToText(-32768), "-32768");
}

// The end is the number of characters taken, counting skipped blanks and a type mark: "12 !" ends
// at 4.
struct ReadCase {
    const char* text;
    double value;
    NumberReading::Status status;
    std::size_t end;
};

constexpr auto ok = NumberReading::Status::ok;
constexpr auto overflow = NumberReading::Status::overflow;
constexpr auto mismatch = NumberReading::Status::typeMismatch;

// A blank is taken when more of the number follows: " 1 5 x" ends at 4, before the blank in front
// of x. An exponent letter without digits is taken but changes nothing, so "1E" is 1 with end 2.
// Range is judged on the whole value, not on the exponent: 0.001E311 is 1E308 and fits.
// Hexadecimal and octal are 16-bit two's complement, so &H8000 is -32768, and leading zeros do not
// count towards overflow.
TEST(ReadNumber, Cases) {
    const ReadCase cases[] = {
        // No number: 0, nothing taken but leading blanks.
        {"", 0, ok, 0},
        {"   ", 0, ok, 3},
        {"abc", 0, ok, 0},
        {"  x", 0, ok, 2},
        {"-", 0, ok, 0},
        {".", 0, ok, 0},
        {"&", 0, ok, 0},
        {"&x", 0, ok, 0},
        {"&8", 0, ok, 0},
        // Decimal.
        {"12abc", 12, ok, 2},
        {"1.5E3", 1500, ok, 5},
        {"-3", -3, ok, 2},
        {"+4", 4, ok, 2},
        {"00012", 12, ok, 5},
        {".5", 0.5, ok, 2},
        {"5.", 5, ok, 2},
        {"1.2.3", 1.2, ok, 3},
        {"0.1", 0.1, ok, 3},
        {"2.5D2", 250, ok, 5},
        {"1e-2", 0.01, ok, 4},
        {"1E", 1, ok, 2},
        {"1E+", 1, ok, 3},
        {"123456789012345678901234567890", 1.2345678901234568e29, ok, 30},
        // Blanks, tabs, CR and LF skipped anywhere.
        {" 1 2", 12, ok, 4},
        {"1\t2\r\n3", 123, ok, 6},
        {" 1 5 x", 15, ok, 4},
        {"- 1 . 5 e 1", -15, ok, 11},
        // Hexadecimal and octal, 16-bit.
        {"&H1F", 31, ok, 4},
        {"&h1f", 31, ok, 4},
        {"& H 1 F", 31, ok, 7},
        {"&H1FG", 31, ok, 4},
        {"&H", 0, ok, 2},
        {"&17", 15, ok, 3},
        {"&O17", 15, ok, 4},
        {"&o178", 15, ok, 4},
        {"&H7FFF", 32767, ok, 6},
        {"&H8000", -32768, ok, 6},
        {"&HFFFF", -1, ok, 6},
        {"&O177777", -1, ok, 8},
        {"&H10000", 0, overflow, 7},
        {"&O200000", 0, overflow, 8},
        {"&H000000001", 1, ok, 11},
        // Type marks.
        {"12!", 12, ok, 3},
        {"12#", 12, ok, 3},
        {"12%", 12, ok, 3},
        {"12&", 12, ok, 3},
        {"12 !", 12, ok, 4},
        {"1.5!", 1.5, ok, 4},
        {"1.5#", 1.5, ok, 4},
        {"&H1F%", 31, ok, 5},
        {"1.5%", 1.5, mismatch, 4},
        {"1.%", 1, mismatch, 3},
        {"1E2&", 100, mismatch, 4},
        {"12!!", 12, ok, 3},
        // The double range.
        {"1E308", 1E308, ok, 5},
        {"1E309", 0, overflow, 5},
        {"-1E309", 0, overflow, 6},
        {"0.001E311", 1E308, ok, 9},
        {"1E-400", 0, ok, 6},
        {"1E99999999999999999999", 0, overflow, 22},
        {"0E99999", 0, ok, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        const NumberReading r = readNumber(c.text);
        EXPECT_EQ(r.status, c.status);
        // The value of a refused reading is left open; the numbers in those rows are not compared.
        if (c.status == ok) {
            EXPECT_EQ(r.value, c.value);
        }
        // The end is checked for refused readings too: 1E309 overflows, yet all 5 characters are
        // taken.
        EXPECT_EQ(r.end, c.end);
    }
}

// Two limits apply in turn: 1E400 is already beyond a double, while 1E40 is a valid double that no
// single holds. Trailing text as in "2x" is ignored, a wrong type mark is refused, and a value too
// small for a single becomes 0.
TEST(NumberThatFits, RefusesWhatNoSingleHolds) {
    EXPECT_EQ(numberThatFits("2x"), 2.0f);
    EXPECT_EQ(numberThatFits("0.1"), 0.1f);
    EXPECT_EQ(numberThatFits("3.4028235E38"), FLT_MAX);
    EXPECT_EQ(numberThatFits("-3.4028235E38"), -FLT_MAX);
    EXPECT_EQ(numberThatFits("1E40"), std::nullopt);
    EXPECT_EQ(numberThatFits("-1E39"), std::nullopt);
    EXPECT_EQ(numberThatFits("1E400"), std::nullopt);
    EXPECT_EQ(numberThatFits("1.5%"), std::nullopt);
    EXPECT_EQ(numberThatFits("1E-50"), 0.0f);
    // Up to halfway to the next power of two a value still rounds to the
    // largest single; from halfway on it would round to infinity.
    EXPECT_EQ(numberThatFits("3.402823567797336E38"), FLT_MAX);
    EXPECT_EQ(numberThatFits("-3.402823567797336E38"), -FLT_MAX);
    // This is 2^128 - 2^103, exactly halfway between FLT_MAX and 2^128. The tie would go to the
    // even neighbour, 2^128, which is out of range.
    EXPECT_EQ(numberThatFits("340282356779733661637539395458142568448"), std::nullopt);
    EXPECT_EQ(numberThatFits("-340282356779733661637539395458142568448"), std::nullopt);
}

TEST(SingleThatFits, RoundsToNearestSingleUpToTheLargest) {
    EXPECT_EQ(singleThatFits(0.1), 0.1f);
    EXPECT_EQ(singleThatFits(-2.5), -2.5f);
    EXPECT_EQ(singleThatFits(static_cast<double>(FLT_MAX)), FLT_MAX);
    // Just below halfway to the next power of two still rounds to FLT_MAX.
    EXPECT_EQ(singleThatFits(0x1.fffffefffffffp+127), FLT_MAX);
    EXPECT_EQ(singleThatFits(-0x1.fffffefffffffp+127), -FLT_MAX);
    // The same halfway point as in the decimal texts above, one double further than the value that
    // still gives FLT_MAX.
    EXPECT_EQ(singleThatFits(0x1.ffffffp+127), std::nullopt);
    EXPECT_EQ(singleThatFits(-1E39), std::nullopt);
    EXPECT_EQ(singleThatFits(HUGE_VAL), std::nullopt);
}

// The last row is 2^52 + 1, where doubles are 1 apart: computing floor(x + 0.5) would give
// 4503599627370498. Since -0.0 equals 0, the sign of a zero result is not checked.
TEST(RoundHalfEven, TiesGoToTheEvenNeighbour) {
    const std::pair<double, double> cases[] = {
        {0.5, 0},     {1.5, 2},     {2.5, 2},       {3, 3},         {2.4, 2},
        {2.6, 3},     {-0.5, 0},    {-1.5, -2},     {-2.5, -2},     {-2.6, -3},
        {32767.5, 32768}, {-32768.5, -32768}, {4503599627370497.0, 4503599627370497.0},
    };
    for (const auto& [value, rounded] : cases) EXPECT_EQ(roundHalfEven(value), rounded) << "value " << value;
}

// tm_mon counts from 0 and tm_year from 1900. The time is noon, so an hour's shift for daylight
// saving cannot move the date.
TEST(TodayText, MonthDayYear) {
    std::tm day{};
    day.tm_year = 1998 - 1900;
    day.tm_mon = 11;
    day.tm_mday = 3;
    day.tm_hour = 12;
    day.tm_isdst = -1;
    EXPECT_EQ(todayText(std::mktime(&day)), "12-03-1998");
    day.tm_mon = 0;
    day.tm_mday = 31;
    day.tm_year = 2005 - 1900;
    EXPECT_EQ(todayText(std::mktime(&day)), "01-31-2005");
    EXPECT_EQ(todayText().size(), 10u);
}

// A tab stops the trimming, so the blank behind it in "\t a" stays as well.
TEST(TextHelpers, TrimTouchesBlanksOnly) {
    EXPECT_EQ(trimRight("ab  "), "ab");
    EXPECT_EQ(trimRight("  a b  "), "  a b");
    EXPECT_EQ(trimRight("ab\t"), "ab\t");
    EXPECT_EQ(trimRight("   "), "");
    EXPECT_EQ(trimRight(""), "");
    EXPECT_EQ(trimLeft("  a b  "), "a b  ");
    EXPECT_EQ(trimLeft("\t a"), "\t a");
    EXPECT_EQ(trimLeft("   "), "");
    EXPECT_EQ(trimLeft(""), "");
}

// Positions count from 1. A start past the end gives an empty piece and a count too large is cut
// short, but a start below 1 or a negative count is refused, even for an empty text.
TEST(TextHelpers, Substring) {
    struct Case {
        const char* text;
        int start, count;
        std::optional<std::string> piece;
    };
    const Case cases[] = {
        {"abcdef", 2, 3, "bcd"}, {"abcdef", 1, 6, "abcdef"}, {"abc", 3, 5, "c"},
        {"abc", 4, 1, ""},       {"abc", 99, 1, ""},         {"abc", 1, 0, ""},
        {"", 1, 1, ""},          {"abc", 0, 1, std::nullopt}, {"abc", 1, -1, std::nullopt},
        {"", -3, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(substringOf(c.text, c.start, c.count), c.piece) << c.text << " " << c.start << " " << c.count;
}

TEST(TextHelpers, JoinAndLength) {
    EXPECT_EQ(joinedText("ab", "cd"), "abcd");
    EXPECT_EQ(joinedText("", ""), "");
    // One byte short of the limit, so that the next join reaches exactly 32767.
    const std::string half(kMaxTextLength - 1, 'x');
    const std::optional<std::string> longest = joinedText(half, "y");
    // Must stop the test on failure, because the lines below dereference the result.
    ASSERT_TRUE(longest);
    EXPECT_EQ(textLength(*longest), 32767);
    EXPECT_EQ(joinedText(*longest, "y"), std::nullopt);
    EXPECT_EQ(joinedText("y", *longest), std::nullopt);
    EXPECT_EQ(joinedText(*longest, ""), *longest);
    // The explicit length keeps the NUL inside the string; from the bare literal the text would
    // end after "a".
    EXPECT_EQ(textLength(std::string("a\0b", 3)), 3);
    EXPECT_EQ(textLength(""), 0);
}

// One buffer serves all the copies, so bytes left from an earlier text would show: after "abcde"
// the empty text must overwrite all five with blanks. Longer texts are cut, and reading back keeps
// the padding.
TEST(TextHelpers, FieldsAreFixedWidth) {
    uint8_t field[5];
    copyToField("abc", field);
    EXPECT_EQ(fieldToText(field), "abc  ");
    copyToField("abcdefg", field);
    EXPECT_EQ(fieldToText(field), "abcde");
    copyToField("", field);
    EXPECT_EQ(fieldToText(field), "     ");
    const std::string withBytes("\x85\0z", 3);
    copyToField(withBytes, field);
    EXPECT_EQ(fieldToText(field), std::string("\x85\0z  ", 5));
}

}  // namespace
}  // namespace zolt
