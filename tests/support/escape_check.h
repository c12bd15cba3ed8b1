#pragma once
// What may reach a terminal from the renderer: CSI sequences with digits,
// ';' and '?' as parameters, an optional blank before the final (cursor
// shape), and a final for a move, a colour, an erase (of characters, of the
// row's end, of the screen), a deletion of characters, a repeat of the
// glyph before, the clearing of tab stops, or cursor visibility; ESC H (a
// tab stop set); CR, LF, BS, HT and BEL; UTF-8 glyphs. No OSC, DCS or other
// ESC sequence, no C1 code (raw or as UTF-8), no other control character.
// Plain C++ so that the fuzz targets share it with the end-to-end tests.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zolt::test {

struct ForeignByte {
    std::size_t at;
    std::string_view what;
};

inline std::optional<ForeignByte> foreignEscape(std::string_view raw) {
    static constexpr std::string_view kFinals = "ABCDGHJKPXbdgmhlq";
    auto isParameter = [](char c) { return (c >= '0' && c <= '9') || c == ';' || c == '?'; };
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const auto c = static_cast<uint8_t>(raw[i]);
        if (c == 0x1b && i + 1 < raw.size() && raw[i + 1] == 'H') {
            ++i;
        } else if (c == 0x1b) {
            if (i + 1 >= raw.size() || raw[i + 1] != '[') return ForeignByte{i, "an escape sequence not CSI"};
            std::size_t j = i + 2;
            while (j < raw.size() && isParameter(raw[j])) ++j;
            if (j < raw.size() && raw[j] == ' ') ++j;
            if (j >= raw.size() || kFinals.find(raw[j]) == std::string_view::npos)
                return ForeignByte{i, "a CSI sequence the renderer never writes"};
            i = j;
        } else if (c < 0x20 && c != '\r' && c != '\n' && c != '\b' && c != '\t' && c != '\a') {
            return ForeignByte{i, "a control character"};
        } else if (c == 0x7f) {
            return ForeignByte{i, "DEL"};
        } else if (c == 0xc2 && i + 1 < raw.size() && static_cast<uint8_t>(raw[i + 1]) >= 0x80 &&
                   static_cast<uint8_t>(raw[i + 1]) <= 0x9f) {
            return ForeignByte{i, "a C1 control as UTF-8"};
        } else if (c >= 0x80 && c <= 0x9f && (i == 0 || static_cast<uint8_t>(raw[i - 1]) < 0x80)) {
            return ForeignByte{i, "a raw C1 byte"};  // only continuation bytes of UTF-8 may be here
        }
    }
    return std::nullopt;
}

}  // namespace zolt::test
