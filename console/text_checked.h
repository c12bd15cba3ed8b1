#pragma once
// The console's text operations that end the program on a wrong call, through
// the fatal path: the pure forms in console/text.h return a status instead.
#include <source_location>
#include <string>
#include <string_view>

namespace zolt {

// The number at the start of the text, 0 when there is none. A wrong type
// mark ends the program with error 13, a value beyond the double range with
// error 6.
double textToNumber(std::string_view text, std::source_location where = std::source_location::current());

// Storing a number as a single: beyond about 3.4E+38 is error 6.
float toSingle(double value, std::source_location where = std::source_location::current());

// Characters from position start (1 = first); error 5 for start < 1 or count < 0.
std::string substring(std::string_view text, int start, int count,
                      std::source_location where = std::source_location::current());

// Joins two texts; error 5 when the result would exceed 32767 bytes.
std::string joinTexts(std::string_view first, std::string_view second,
                      std::source_location where = std::source_location::current());

}  // namespace zolt
