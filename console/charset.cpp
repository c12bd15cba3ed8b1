#include "console/charset.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include "console/cp437.h"

namespace zolt::charset {
namespace {

// One conversion, or nothing where the target set has no such character
// (no transliteration: a '?' is the renderer's choice, not iconv's).
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    std::string convert(std::string_view in) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string input(in);
        char out[16];
        char* inPtr = input.data();
        std::size_t inLeft = input.size();
        char* outPtr = out;
        std::size_t outLeft = sizeof out;
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
            return {};
        // A stateful set's return to its initial shift state.
        if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return {};
        return std::string(out, static_cast<std::size_t>(outPtr - out));
    }

private:
    iconv_t cd_;
};

char32_t decodeUtf8(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
    if (s.size() == 1 && b(0) < 0x80) return b(0);
    if (s.size() == 2 && (b(0) & 0xE0) == 0xC0) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    if (s.size() == 3 && (b(0) & 0xF0) == 0xE0) return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    return 0xFFFD;
}

}  // namespace

bool isUtf8(std::string_view name) {
    std::string folded;
    for (char c : name)
        if (c != '-' && c != '_') folded += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return folded == "UTF8";
}

std::string terminalCharset() {
    const char* forced = std::getenv("ZOLT_CHARSET");
    if (forced != nullptr && *forced != '\0') return forced;
    const char* current = setlocale(LC_CTYPE, nullptr);
    const std::string saved = current != nullptr ? current : "C";
    std::string codeset = "ANSI_X3.4-1968";
    if (setlocale(LC_CTYPE, "") != nullptr) codeset = nl_langinfo(CODESET);
    setlocale(LC_CTYPE, saved.c_str());
    return codeset;
}

Table::Table() {
    for (int code = 0; code < 256; ++code) glyphs_[code] = cp437::glyph(static_cast<uint8_t>(code));
    for (int byte = 0; byte < 256; ++byte) codes_[byte] = static_cast<int16_t>(byte < 128 ? byte : -1);
}

Table::Table(std::string_view charset) : Table() {
    if (isUtf8(charset)) return;
    utf8_ = false;
    const std::string name(charset);
    Converter out(name.c_str(), "UTF-8");
    Converter in("UTF-8", name.c_str());
    if (!out.ok() || !in.ok()) {
        // As ASCII: what it has of code page 437 are the printable codes.
        for (int code = 0; code < 256; ++code) {
            const char32_t cp = cp437::codePoint(static_cast<uint8_t>(code));
            glyphs_[code] = cp >= 0x20 && cp < 0x7F ? std::string(1, static_cast<char>(cp)) : std::string();
        }
        return;
    }
    for (int code = 0; code < 256; ++code) glyphs_[code] = out.convert(cp437::glyph(static_cast<uint8_t>(code)));
    for (int byte = 0; byte < 256; ++byte) {
        const std::string utf8 = in.convert(std::string(1, static_cast<char>(byte)));
        codes_[byte] = static_cast<int16_t>(utf8.empty() ? -1 : cp437::fromCodePoint(decodeUtf8(utf8)));
    }
}

}  // namespace zolt::charset
