/*
 * Prepares text for people and writes it to a descriptor. writePlainTo() converts to the
 * terminal's character set but leaves control characters alone, so the code that builds a message
 * passes foreign text through printableText() first.
 */
#include "console/plain_output.h"

#include <cerrno>

#include <unistd.h>

#include "console/charset.h"

namespace zolt {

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
        if (const std::size_t length = charset::utf8Character(text.substr(i), codePoint)) {
            if (codePoint < 0xA0) out += '?';
            else out.append(text.substr(i, length));
            i += length;
            continue;
        }
        // This byte starts no UTF-8 character and is judged alone: 0x9B becomes '?', 0xE8 stays.
        out += c < 0xA0 ? '?' : static_cast<char>(c);
        ++i;
    }
    return out;
}

bool writeAllTo(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes taken counts as failure; trying again could loop forever.
        if (n <= 0) return false;
        // write() may take only part of the text; the next round sends the rest.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string inTerminalCharset(std::string_view text) {
    return charset::fromUtf8(text, charset::terminalCharset());
}

bool writePlainTo(int fd, std::string_view text) { return writeAllTo(fd, inTerminalCharset(text)); }

}  // namespace zolt
