#pragma once
// Numbers and texts: the number text of the screen, reading numbers from
// typed text, the date of the day, the small text helpers. Texts are byte
// strings of code page 437, compared exactly. Nothing here ends the program:
// what does not fit comes back as a status or no value, and the caller
// decides what follows (console/text_checked.h ends it as the system does).
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

// The number at the start of the text as a single: no value when none fits
// (a wrong type mark, a value beyond the single range such as 1E40).
std::optional<float> numberThatFits(std::string_view text);

// A double stored as a single, rounded to the nearest one: no value beyond
// the single range (from halfway past the largest single on).
std::optional<float> singleThatFits(double value);

// The date of the day as mm-dd-yyyy; the second form is for tests.
std::string todayText();
std::string todayText(std::time_t when);

// The text without its leading, resp. trailing, blanks (code 32 only; tabs stay).
std::string trimLeft(std::string_view text);
std::string trimRight(std::string_view text);

// The count characters from position start (1 = first), fewer when the text
// ends first, empty when start is beyond its end; no value for start < 1 or
// count < 0.
std::optional<std::string> substringOf(std::string_view text, int start, int count);

int textLength(std::string_view text);

// The first text followed by the second; no value when that would be longer
// than kMaxTextLength bytes.
std::optional<std::string> joinedText(std::string_view first, std::string_view second);

// The field gets the text's first bytes up to its width and blanks in the rest.
void copyToField(std::string_view text, std::span<uint8_t> field);
// The field's whole width, trailing blanks included.
std::string fieldToText(std::span<const uint8_t> field);

}  // namespace zolt
