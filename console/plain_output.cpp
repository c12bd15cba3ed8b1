#include "console/plain_output.h"

#include <cerrno>

#include <unistd.h>

#include "console/charset.h"

namespace zolt {

namespace {

// The length (2 to 4) of the well-formed UTF-8 character that starts the
// text, its code point in `codePoint`; 0 when the bytes there are not one.
std::size_t utf8Character(std::string_view text, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    if (length == 0 || text.size() < length) return 0;
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    codePoint = c;
    return length;
}

}  // namespace

std::string printableText(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c == 127) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
            ++i;
            continue;
        }
        if (c < 128) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A C1 control (U+0080-U+009F) acts on a UTF-8 terminal as its byte
        // does on an 8-bit one: CSI, OSC and the like.
        char32_t codePoint = 0;
        if (const std::size_t length = utf8Character(text.substr(i), codePoint)) {
            if (codePoint < 0xA0) out += '?';
            else out.append(text.substr(i, length));
            i += length;
            continue;
        }
        out += c < 0xA0 ? '?' : static_cast<char>(c);
        ++i;
    }
    return out;
}

bool writeAllTo(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string inTerminalCharset(std::string_view text) {
    return charset::fromUtf8(text, charset::terminalCharset());
}

bool writePlainTo(int fd, std::string_view text) { return writeAllTo(fd, inTerminalCharset(text)); }

}  // namespace zolt
