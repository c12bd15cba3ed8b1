/*
 * Maps between code page 437, UTF-8 and the character set of the terminal. terminalCharset finds
 * the name of that set, and a Table built from the name holds the bytes to send for each code and
 * the code for each single byte. For sets other than UTF-8 the tables are filled through iconv
 * once, at construction, while fromUtf8 converts running text character by character. A character
 * that the set lacks, or whose bytes would act as a control, is left empty in the table and
 * becomes '?' in text.
 */
#include "console/charset.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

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
    // iconv_open reports failure by the value -1, not by null.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    std::string convert(std::string_view in) {
        // Puts the descriptor back in its initial shift state, since the same one serves many
        // conversions and an earlier one may have stopped halfway.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string input(in);
        // Room for one character with its shift sequences; a result that does not fit makes iconv
        // fail and counts as no character.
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

// Bytes that a terminal of an 8-bit set takes as a control: C0, DEL, C1.
bool control(std::string_view bytes) {
    for (char c : bytes) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // all pass for controls below 0x20.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || (b >= 0x7F && b < 0xA0)) return true;
    }
    return false;
}

// Takes the output of iconv, so the continuation bytes are not checked. Four-byte forms end as
// U+FFFD, which loses nothing here: code page 437 has no character beyond U+FFFF.
char32_t decodeUtf8(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
    if (s.size() == 1 && b(0) < 0x80) return b(0);
    if (s.size() == 2 && (b(0) & 0xE0) == 0xC0) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    if (s.size() == 3 && (b(0) & 0xF0) == 0xE0) return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    return 0xFFFD;
}

}  // namespace

bool isUtf8(std::string_view name) {
    // Dashes and underscores are dropped and only ASCII letters folded, whatever the locale:
    // "utf-8", "UTF8" and "Utf_8" all match.
    std::string folded;
    for (char c : name)
        if (c != '-' && c != '_') folded += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return folded == "UTF8";
}

// Returns the length of the first character, or 0 when the text is empty, cut short or malformed;
// codePoint is then left as it was.
std::size_t utf8Character(std::string_view text, char32_t& codePoint) {
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    if (lead < 0x80) length = 1;
    // Lead bytes 0xC0 and 0xC1 could only begin overlong forms, and those above 0xF4 only values
    // past U+10FFFF, so their length stays 0.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    if (length == 0 || text.size() < length) return 0;
    // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2
    // 94 80 starts with 2 and ends as 0x2500.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    // The least value that needs each length. E0 80 80 decodes to 0, below 0x800, and is refused
    // as overlong; surrogates are refused too.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    codePoint = c;
    return length;
}

std::string terminalCharset() {
    const char* forced = std::getenv("ZOLT_CHARSET");
    if (forced != nullptr && *forced != '\0') return forced;
    const char* current = setlocale(LC_CTYPE, nullptr);
    // Copied because the next setlocale may overwrite the string it returned. The program's own
    // LC_CTYPE is put back below, so only this query sees the user's locale.
    const std::string saved = current != nullptr ? current : "C";
    // The C library's name for plain ASCII, kept when the locale from the environment cannot be
    // set.
    std::string codeset = "ANSI_X3.4-1968";
    if (setlocale(LC_CTYPE, "") != nullptr) codeset = nl_langinfo(CODESET);
    setlocale(LC_CTYPE, saved.c_str());
    return codeset;
}

Table::Table() {
    for (int code = 0; code < 256; ++code) glyphs_[code] = cp437::glyph(static_cast<uint8_t>(code));
    // In UTF-8 a byte from 128 up is only part of a character, so it has no code of its own: -1.
    for (int byte = 0; byte < 256; ++byte) codes_[byte] = static_cast<int16_t>(byte < 128 ? byte : -1);
}

// The delegated constructor has already filled both tables for UTF-8, so that case is finished at
// once.
Table::Table(std::string_view charset) : Table() {
    if (isUtf8(charset)) return;
    utf8_ = false;
    const std::string name(charset);
    name_ = name;
    Converter out(name.c_str(), "UTF-8");
    Converter in("UTF-8", name.c_str());
    if (!out.ok() || !in.ok()) {
        // As ASCII: what it has of code page 437 are the printable codes.
        for (int code = 0; code < 256; ++code) {
            const char32_t cp = cp437::codePoint(static_cast<uint8_t>(code));
            glyphs_[code] = cp >= 0x20 && cp < 0x7F ? std::string(1, static_cast<char>(cp)) : std::string();
        }
        // codes_ keeps the default filling, in which only the bytes below 128 have a code.
        return;
    }
    for (int code = 0; code < 256; ++code) {
        // As in plain lines: a character whose bytes an 8-bit terminal takes
        // as a control (0x80 to 0x9F in the PC and Windows code pages) is
        // never sent; the renderer shows '?' there.
        std::string bytes = out.convert(cp437::glyph(static_cast<uint8_t>(code)));
        // Code 0 is exempt and keeps whatever its glyph converts to.
        if (code != 0 && control(bytes)) bytes.clear();
        glyphs_[code] = std::move(bytes);
    }
    for (int byte = 0; byte < 256; ++byte) {
        const std::string utf8 = in.convert(std::string(1, static_cast<char>(byte)));
        // A byte that is no complete character by itself, such as the first half of a double-byte
        // one, converts to nothing and gets -1.
        codes_[byte] = static_cast<int16_t>(utf8.empty() ? -1 : cp437::fromCodePoint(decodeUtf8(utf8)));
    }
}

std::string Table::fromUtf8(std::string_view text) const {
    if (utf8_) return std::string(text);
    return charset::fromUtf8(text, name_);
}

std::string fromUtf8(std::string_view text, std::string_view charset) {
    if (isUtf8(charset)) return std::string(text);
    Converter out(std::string(charset).c_str(), "UTF-8");
    std::string converted;
    converted.reserve(text.size());
    while (!text.empty()) {
        char32_t codePoint = 0;
        const std::size_t length = utf8Character(text, codePoint);
        if (length == 0) {
            converted += '?';
            // Only one byte is skipped, so reading picks up again at the next valid character;
            // each bad byte gives its own '?'.
            text.remove_prefix(1);
            continue;
        }
        const std::string_view character = text.substr(0, length);
        text.remove_prefix(length);
        // Line ends and tabs are the caller's; other controls never come here.
        if (codePoint < 0x80) {
            converted += character;
            continue;
        }
        // When the set is unknown to iconv, everything beyond ASCII becomes '?'. The bytes are
        // tested as well as the code point: the euro sign is U+20AC, but in windows-1252 it is
        // byte 0x80, which counts as a control.
        const std::string bytes = out.ok() && codePoint >= 0xA0 ? out.convert(character) : std::string();
        if (bytes.empty() || control(bytes)) converted += '?';
        else converted += bytes;
    }
    return converted;
}

}  // namespace zolt::charset
