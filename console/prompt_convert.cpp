#include "console/prompt.h"
#include "console/text.h"

namespace zolt {
namespace {

// What may stand before and after a typed value.
bool isSpacing(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool onlySpacing(std::string_view rest) {
    for (const char c : rest)
        if (!isSpacing(c)) return false;
    return true;
}

}  // namespace

TextAnswer convertTextAnswer(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size() && isSpacing(line[at])) ++at;

    TextAnswer answer;
    std::string_view rest;
    if (at < line.size() && line[at] == '"') {
        // Quoted: blanks and commas are part of the value; no closing quote
        // runs to the end of the line.
        const std::size_t close = line.find('"', at + 1);
        if (close == std::string_view::npos) {
            answer.value = line.substr(at + 1);
        } else {
            answer.value = line.substr(at + 1, close - at - 1);
            rest = line.substr(close + 1);
        }
    } else {
        const std::size_t comma = line.find(',', at);
        std::string_view value = line.substr(at, comma == std::string_view::npos ? line.npos : comma - at);
        while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
        answer.value = value;
        if (comma != std::string_view::npos) rest = line.substr(comma);
    }
    answer.accepted = onlySpacing(rest);
    if (!answer.accepted) answer.value.clear();
    return answer;
}

NumberAnswer convertNumberAnswer(std::string_view line) {
    const NumberReading reading = readNumber(line);
    NumberAnswer answer;
    // The number's own faults are told before what follows it is looked at.
    if (reading.status == NumberReading::Status::typeMismatch) {
        answer.outcome = NumberAnswer::Outcome::typeMismatch;
        return answer;
    }
    // Beyond the double range or beyond the single range alike.
    const std::optional<float> single = numberThatFits(line);
    if (!single) {
        answer.outcome = NumberAnswer::Outcome::overflow;
        return answer;
    }
    if (!onlySpacing(line.substr(reading.end))) return answer;
    answer.outcome = NumberAnswer::Outcome::accepted;
    answer.value = *single;
    return answer;
}

}  // namespace zolt
