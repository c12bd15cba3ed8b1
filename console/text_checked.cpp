/*
 * Each function hands its work to the pure form in console/text.h and turns a bad status or
 * missing value into fatalError, passing on the caller's location.
 */
#include "console/text_checked.h"

#include <optional>
#include <utility>

#include "console/fatal.h"
#include "console/text.h"

namespace zolt {

double textToNumber(std::string_view text, std::source_location where) {
    const NumberReading reading = readNumber(text);
    if (reading.status == NumberReading::Status::typeMismatch) fatalError(error::typeMismatch, where);
    if (reading.status == NumberReading::Status::overflow) fatalError(error::overflow, where);
    return reading.value;
}

// 1E40 passes textToNumber as a double but ends here with overflow.
float toSingle(double value, std::source_location where) {
    const std::optional<float> single = singleThatFits(value);
    // The dereference below relies on fatalError not returning.
    if (!single) fatalError(error::overflow, where);
    return *single;
}

std::string substring(std::string_view text, int start, int count, std::source_location where) {
    std::optional<std::string> piece = substringOf(text, start, count);
    // A start past the end is no error: ("abc", 5, 2) gives an empty text.
    if (!piece) fatalError(error::illegalCall, where);
    return std::move(*piece);
}

std::string joinTexts(std::string_view first, std::string_view second, std::source_location where) {
    std::optional<std::string> joined = joinedText(first, second);
    // Exactly 32767 bytes still join.
    if (!joined) fatalError(error::illegalCall, where);
    return std::move(*joined);
}

}  // namespace zolt
