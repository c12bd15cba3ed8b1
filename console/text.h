#pragma once
// Numbers and texts: the number text of the screen, reading numbers from
// typed text, and the small text helpers. Texts are byte strings of code
// page 437, compared exactly.
#include <cstdint>
#include <ctime>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

#include "common/rounding.h"

namespace zolt {

inline constexpr std::size_t kMaxTextLength = 32767;

// Sign character (blank or "-") then the digits: 7 significant digits,
// exponent form beyond ("1.234568E+07", ".5", "1E-08").
std::string formatNumber(float value);

// A blank or "-", then the decimal digits; no trailing blank.
std::string integerToText(int16_t value);

// Reading a number from text: blanks, tabs, CR and LF skipped anywhere;
// &H hex, &O or & octal; decimal with one point and an E/e/D/d exponent;
// an optional type mark ! # % & after it.
struct NumberReading {
    enum class Status { ok, overflow, typeMismatch };
    double value = 0;
    Status status = Status::ok;
    std::size_t end = 0;   // index just past the number and its type mark
};
NumberReading readNumber(std::string_view text);

// textToNumber: the number at the start of the text, 0 when there is none.
// A wrong type mark ends the program with error 13, a value beyond the
// double range with error 6.
double textToNumber(std::string_view text, std::source_location where = std::source_location::current());

// The same reading for callers that must refuse instead of ending the
// program: no value when no single-precision number fits the text
// (a wrong type mark, a value beyond the single range such as 1E40).
std::optional<float> numberThatFits(std::string_view text);

// Storing a number as a single: beyond about 3.4E+38 is error 6.
float toSingle(double value, std::source_location where = std::source_location::current());

// roundHalfEven (common/rounding.h): the nearest whole number, an exact half
// to the even one; the rule the records' integer fields round by as well.

// The date of the day as mm-dd-yyyy; the second form is for tests.
std::string todayText();
std::string todayText(std::time_t when);

std::string trimLeft(std::string_view text);   // blanks (32) only
std::string trimRight(std::string_view text);
// Characters from position start (1 = first); error 5 for start < 1 or count < 0.
std::string substring(std::string_view text, int start, int count,
                      std::source_location where = std::source_location::current());
int textLength(std::string_view text);
// Joins two texts; error 5 when the result would exceed 32767 bytes.
std::string joinTexts(std::string_view first, std::string_view second,
                      std::source_location where = std::source_location::current());
// The field gets the text's first bytes up to its width and blanks in the rest.
void copyToField(std::string_view text, std::span<uint8_t> field);
// The field's whole width, trailing blanks included.
std::string fieldToText(std::span<const uint8_t> field);

}  // namespace zolt
