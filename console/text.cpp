#include "console/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace zolt {
namespace {

// ---------------------------------------------------------------------------
// Number text

// |v| = digits × 10^exponent, exactly: the digits most significant first.
struct ExactDecimal {
    std::string digits;
    int exponent = 0;
};

// A finite, non-zero single is mantissa × 2^k with a 24-bit mantissa, so its
// decimal expansion is finite: mantissa × 2^k for k >= 0, and
// mantissa × 5^-k × 10^k for k < 0. Computing it digit by digit keeps the
// rounding below free of any binary-to-decimal shortcut.
ExactDecimal exactDecimal(float magnitude) {
    int binaryExponent = 0;
    const float fraction = std::frexp(magnitude, &binaryExponent);
    auto mantissa = static_cast<uint32_t>(std::ldexp(fraction, 24));
    int k = binaryExponent - 24;
    while (k < 0 && mantissa % 2 == 0) {
        mantissa /= 2;
        ++k;
    }

    std::vector<uint8_t> little;  // least significant digit first
    for (uint32_t m = mantissa; m != 0; m /= 10) little.push_back(static_cast<uint8_t>(m % 10));
    const auto multiply = [&little](unsigned factor) {
        unsigned carry = 0;
        for (auto& digit : little) {
            const unsigned x = digit * factor + carry;
            digit = static_cast<uint8_t>(x % 10);
            carry = x / 10;
        }
        for (; carry != 0; carry /= 10) little.push_back(static_cast<uint8_t>(carry % 10));
    };

    ExactDecimal exact;
    if (k >= 0) {
        for (int i = 0; i < k; ++i) multiply(2);
    } else {
        for (int i = 0; i < -k; ++i) multiply(5);
        exact.exponent = k;
    }
    exact.digits.reserve(little.size());
    for (auto it = little.rbegin(); it != little.rend(); ++it) exact.digits.push_back(static_cast<char>('0' + *it));
    return exact;
}

// Seven significant digits, half up on the decimal digits, trailing zeros
// dropped; a carry out of the seventh digit (9999999|5) gives one digit more
// power of ten.
ExactDecimal significantDigits(float magnitude) {
    ExactDecimal number = exactDecimal(magnitude);
    constexpr std::size_t kKept = 7;
    if (number.digits.size() > kKept) {
        const bool up = number.digits[kKept] >= '5';
        number.exponent += static_cast<int>(number.digits.size() - kKept);
        number.digits.resize(kKept);
        if (up) {
            std::size_t i = kKept;
            while (i > 0 && number.digits[i - 1] == '9') number.digits[--i] = '0';
            if (i == 0) {
                number.digits.insert(number.digits.begin(), '1');
                number.digits.pop_back();
                ++number.exponent;
            } else {
                ++number.digits[i - 1];
            }
        }
    }
    while (number.digits.size() > 1 && number.digits.back() == '0') {
        number.digits.pop_back();
        ++number.exponent;
    }
    return number;
}

// ---------------------------------------------------------------------------
// Number reading

bool isSkipped(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int digitValue(int c, int radix) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v < radix ? v : -1;
}

// Walks the text with blanks, tabs, CR and LF skipped wherever they stand;
// `end` is just past the last character taken into the number.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {
        peek();
        end_ = pos_;
    }
    int peek() {
        while (pos_ < text_.size() && isSkipped(text_[pos_])) ++pos_;
        return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
    }
    void take() { end_ = ++pos_; }

    struct Position {
        std::size_t pos, end;
    };
    Position here() const { return {pos_, end_}; }
    void backTo(Position m) { pos_ = m.pos, end_ = m.end; }
    std::size_t end() const { return end_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// &H / &O / & digits: a 16-bit integer. As in a 16-bit register, a value
// from 32768 to 65535 stands for its negative two's-complement reading
// (&HFFFF is -1); anything above 65535 doesn't fit and is an overflow.
NumberReading readRadix(Scanner& in, int radix) {
    NumberReading reading;
    uint32_t value = 0;
    bool tooBig = false;
    for (int d; (d = digitValue(in.peek(), radix)) >= 0; in.take()) {
        if (!tooBig) {
            value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(d);
            tooBig = value > 0xFFFF;
        }
    }
    if (tooBig) {
        reading.status = NumberReading::Status::overflow;
    } else {
        reading.value = value > 0x7FFF ? static_cast<double>(value) - 65536.0 : static_cast<double>(value);
    }
    // An integer takes every type mark.
    const int c = in.peek();
    if (c == '!' || c == '#' || c == '%' || c == '&') in.take();
    reading.end = in.end();
    return reading;
}

// digits × 10^exponent in double precision, correctly rounded.
NumberReading decimalValue(const std::string& digits, long long exponent) {
    NumberReading reading;
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) return reading;
    const std::string text = digits.substr(first) + 'e' + std::to_string(exponent);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)ptr;
    const long long leadingPower = exponent + static_cast<long long>(digits.size() - first) - 1;
    if (ec == std::errc::result_out_of_range || std::isinf(value)) {
        // Too small is just zero; too large doesn't fit a double.
        if (leadingPower > 0) {
            reading.status = NumberReading::Status::overflow;
            reading.value = HUGE_VAL;
        }
        return reading;
    }
    reading.value = value;
    return reading;
}

NumberReading readDecimal(Scanner& in) {
    NumberReading none;
    none.end = in.end();
    const Scanner::Position start = in.here();

    bool negative = false;
    int c = in.peek();
    if (c == '+' || c == '-') {
        negative = c == '-';
        in.take();
    }
    std::string digits;
    long long fractionDigits = 0;
    bool point = false;
    for (c = in.peek(); (c >= '0' && c <= '9') || (c == '.' && !point); c = in.peek()) {
        if (c == '.') {
            point = true;
        } else {
            digits.push_back(static_cast<char>(c));
            if (point) ++fractionDigits;
        }
        in.take();
    }
    if (digits.empty()) {
        // No number here: nothing is taken.
        in.backTo(start);
        return none;
    }

    // The exponent letter and its sign belong to the number even when no
    // digit follows them ("1E" reads as 1).
    bool exponentWritten = false;
    long long exponent = 0;
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        exponentWritten = true;
        in.take();
        bool exponentNegative = false;
        c = in.peek();
        if (c == '+' || c == '-') {
            exponentNegative = c == '-';
            in.take();
        }
        // Capped far beyond any double, so a long run of digits can't overflow it.
        constexpr long long kCap = 100'000'000;
        for (c = in.peek(); c >= '0' && c <= '9'; c = in.peek()) {
            exponent = std::min(kCap, exponent * 10 + (c - '0'));
            in.take();
        }
        if (exponentNegative) exponent = -exponent;
    }

    NumberReading reading = decimalValue(digits, exponent - fractionDigits);
    if (negative) reading.value = -reading.value;

    c = in.peek();
    if (c == '!' || c == '#') {
        in.take();
    } else if (c == '%' || c == '&') {
        // An integer mark on a number written with a fraction or an exponent.
        in.take();
        if ((point || exponentWritten) && reading.status == NumberReading::Status::ok)
            reading.status = NumberReading::Status::typeMismatch;
    }
    reading.end = in.end();
    return reading;
}

// Halfway between the largest single and the next power of two: from here
// on a double rounds to infinity as a single.
constexpr double kSingleLimit = 0x1.ffffffp+127;

bool fitsSingle(double value) { return std::fabs(value) < kSingleLimit; }

}  // namespace

std::string formatNumber(float value) {
    std::string text(1, value < 0 ? '-' : ' ');
    // The programs never hold these; shown recognisably all the same.
    if (std::isnan(value)) return text + "NaN";
    if (std::isinf(value)) return text + "INF";
    if (value == 0) return text + '0';
    // A whole number of at most seven digits (a code, a count) is its
    // digits, which the exact expansion below would build digit by digit.
    const float magnitude = std::fabs(value);
    if (magnitude < 1e7f && std::trunc(magnitude) == magnitude) {
        char digits[8];
        const std::to_chars_result written =
            std::to_chars(digits, digits + sizeof digits, static_cast<uint32_t>(magnitude));
        return text.append(digits, written.ptr);
    }

    const ExactDecimal number = significantDigits(magnitude);
    const int d = static_cast<int>(number.digits.size());
    const int e = number.exponent;
    if (std::abs(e) <= 7 && d + e <= 7) {
        if (e >= 0) {
            text += number.digits;
            text.append(static_cast<std::size_t>(e), '0');
        } else if (d + e > 0) {
            text.append(number.digits, 0, static_cast<std::size_t>(d + e));
            text += '.';
            text.append(number.digits, static_cast<std::size_t>(d + e));
        } else {
            text += '.';
            text.append(static_cast<std::size_t>(-(d + e)), '0');
            text += number.digits;
        }
        return text;
    }

    text += number.digits[0];
    if (d > 1) {
        text += '.';
        text.append(number.digits, 1);
    }
    const int x = e + d - 1;
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%c%02d", x < 0 ? '-' : '+', std::abs(x));
    return text + exponent;
}

std::string integerToText(int16_t value) {
    const int v = value;
    std::string text(1, v < 0 ? '-' : ' ');
    text += std::to_string(std::abs(v));
    return text;
}

NumberReading readNumber(std::string_view text) {
    Scanner in(text);
    if (in.peek() == '&') {
        const Scanner::Position start = in.here();
        in.take();
        const int c = in.peek();
        if (c == 'H' || c == 'h') {
            in.take();
            return readRadix(in, 16);
        }
        if (c == 'O' || c == 'o') {
            in.take();
            return readRadix(in, 8);
        }
        if (digitValue(c, 8) >= 0) return readRadix(in, 8);
        // A lone ampersand starts no number.
        in.backTo(start);
        NumberReading none;
        none.end = in.end();
        return none;
    }
    return readDecimal(in);
}

std::optional<float> numberThatFits(std::string_view text) {
    const NumberReading reading = readNumber(text);
    if (reading.status != NumberReading::Status::ok) return std::nullopt;
    return singleThatFits(reading.value);
}

std::optional<float> singleThatFits(double value) {
    if (!fitsSingle(value)) return std::nullopt;
    return static_cast<float>(value);
}

std::string todayText() { return todayText(std::time(nullptr)); }

std::string todayText(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[48];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
    return text;
}

std::string trimLeft(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string trimRight(std::string_view text) {
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::optional<std::string> substringOf(std::string_view text, int start, int count) {
    if (start < 1 || count < 0) return std::nullopt;
    const auto from = static_cast<std::size_t>(start - 1);
    if (from >= text.size()) return std::string();
    return std::string(text.substr(from, static_cast<std::size_t>(count)));
}

int textLength(std::string_view text) { return static_cast<int>(text.size()); }

std::optional<std::string> joinedText(std::string_view first, std::string_view second) {
    if (first.size() + second.size() > kMaxTextLength) return std::nullopt;
    std::string joined;
    joined.reserve(first.size() + second.size());
    joined.append(first);
    joined.append(second);
    return joined;
}

void copyToField(std::string_view text, std::span<uint8_t> field) {
    const std::size_t n = std::min(text.size(), field.size());
    std::copy_n(text.begin(), n, field.begin());
    std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), uint8_t{' '});
}

std::string fieldToText(std::span<const uint8_t> field) { return std::string(field.begin(), field.end()); }

}  // namespace zolt
