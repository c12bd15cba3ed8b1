// formatNumber on any single: a sign character (a blank, or a minus for a
// negative value), then digits, a point and an exponent at most, no longer
// than the widest form; read back, the text gives the value to within the
// rounding to 7 significant digits.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/text.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    uint32_t bits;
    std::memcpy(&bits, data, 4);
    const float value = std::bit_cast<float>(bits);
    const std::string text = zolt::formatNumber(value);

    FUZZ_CHECK(!text.empty());
    FUZZ_CHECK(text[0] == (value < 0 ? '-' : ' '));
    if (!std::isfinite(value)) return 0;
    // " 1.234568E+38" or "-1.401298E-45": sign, 7 digits, point, E, sign, 2 or 3 digits.
    FUZZ_CHECK(text.size() <= 14);
    FUZZ_CHECK(text.find_first_not_of("0123456789.E+-", 1) == std::string::npos);
    FUZZ_CHECK(text.find('-', 1) == std::string::npos || text.find("E-") != std::string::npos);

    const zolt::NumberReading back = zolt::readNumber(text);
    FUZZ_CHECK(back.status == zolt::NumberReading::Status::ok);
    FUZZ_CHECK(back.end == text.size());
    if (value == 0) {
        FUZZ_CHECK(back.value == 0);
    } else {
        const double exact = static_cast<double>(value);
        FUZZ_CHECK(std::fabs(back.value - exact) <= 5.0001e-7 * std::fabs(exact));
    }
    return 0;
}
