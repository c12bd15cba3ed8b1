// Number reading and the prompt conversions on any text: the reading stays
// inside the text, a value read is a number, textToNumber agrees with it
// wherever it does not end the program, and an accepted answer is that
// value stored as a single; a text answer is a piece of the typed line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/prompt.h"
#include "console/text.h"
#include "console/text_checked.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const zolt::NumberReading reading = zolt::readNumber(text);
    FUZZ_CHECK(reading.end <= text.size());
    const bool ok = reading.status == zolt::NumberReading::Status::ok;
    if (ok) {
        FUZZ_CHECK(!std::isnan(reading.value));
        FUZZ_CHECK(std::isfinite(reading.value));
        // Overflow and a wrong type mark end the program; anything else is read alike.
        FUZZ_CHECK(zolt::textToNumber(text) == reading.value);
    }

    const std::optional<float> single = zolt::numberThatFits(text);
    if (single) {
        FUZZ_CHECK(ok);
        FUZZ_CHECK(std::isfinite(*single));
        FUZZ_CHECK(*single == static_cast<float>(reading.value));
    }

    const zolt::NumberAnswer number = zolt::convertNumberAnswer(text);
    if (number.outcome == zolt::NumberAnswer::Outcome::accepted) {
        FUZZ_CHECK(single.has_value());
        FUZZ_CHECK(number.value == *single);
    }
    if (number.outcome == zolt::NumberAnswer::Outcome::typeMismatch)
        FUZZ_CHECK(reading.status == zolt::NumberReading::Status::typeMismatch);

    const zolt::TextAnswer answer = zolt::convertTextAnswer(text);
    if (answer.accepted) {
        FUZZ_CHECK(answer.value.size() <= text.size());
        FUZZ_CHECK(text.find(answer.value) != std::string_view::npos);
        const std::size_t first = text.find_first_not_of(" \t\n");
        const bool quoted = first != std::string_view::npos && text[first] == '"';
        if (!quoted) {
            FUZZ_CHECK(answer.value.find(',') == std::string::npos);
            FUZZ_CHECK(answer.value.empty() || answer.value.back() != ' ');
        }
    } else {
        FUZZ_CHECK(answer.value.empty());
    }
    return 0;
}
