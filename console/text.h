#pragma once
// Numbers and texts: the number text of the screen, reading numbers from
// typed text, the date of the day. Texts are byte strings of code page 437,
// compared exactly. Nothing here ends the program: what does not fit comes
// back as a status or no value, and the caller decides what follows.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace zolt {

// Sign character (blank or "-") then the digits: 7 significant digits,
// exponent form beyond ("1.234568E+07", ".5", "1E-08").
std::string formatNumber(float value);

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

// The date of the day as mm-dd-yyyy; the second form is for tests.
std::string todayText();
std::string todayText(std::time_t when);

// The text without its trailing blanks (code 32 only; tabs stay).
std::string trimRight(std::string_view text);

}  // namespace zolt
