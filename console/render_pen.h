#pragma once
// The pen: the colours and blink the terminal writes with, as SGR. PC
// colours 0-7 map to ANSI 0,4,2,6,1,5,3,7, 8-15 to the bright variants,
// bit 7 to blink; the terminal's default colours are never used.
#include <algorithm>
#include <cstdint>
#include <string>

#include "console/render_moves.h"

namespace zolt::render {

// A pen nobody knows (the terminal's state after a forget, or another program).
inline constexpr int kUnknownPen = -1;

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI order.
inline constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

inline int foregroundCode(uint8_t attribute) {
    int fg = attribute & 15;
    return (fg < 8 ? 30 : 90) + kAnsiColour[fg & 7];
}

inline int backgroundCode(uint8_t attribute) { return 40 + kAnsiColour[(attribute >> 4) & 7]; }

inline bool blinks(uint8_t attribute) { return (attribute & 128) != 0; }

// The SGR that turns pen `pen` into `attribute`: nothing when it already is,
// a change of the differing parts when that is shorter than a full reset
// with both colours (which is what an unknown pen gets). `writePen` writes
// it at `at` (room for kMostPenBytes) and returns the end; `selectPen`
// returns its size and, given a string, appends it. Inline: the row search
// weighs a pen at nearly every step.
inline constexpr int kMostPenBytes = 16;

inline char* writePen(char* at, int pen, uint8_t attribute, bool monochrome);

inline int selectPen(int pen, uint8_t attribute, std::string* out = nullptr, bool monochrome = false);

namespace pen_parts {

// What differs between a known pen and the attribute.
struct Change {
    bool fg = false, bg = false, blink = false;
    int size = 0;  // of the change alone
};

inline Change change(int pen, uint8_t attribute) {
    Change c;
    const auto old = static_cast<uint8_t>(pen);
    c.fg = foregroundCode(old) != foregroundCode(attribute);
    c.bg = backgroundCode(old) != backgroundCode(attribute);
    c.blink = blinks(old) != blinks(attribute);
    c.size = 3 - 1 + (c.fg ? 3 : 0) + (c.bg ? 3 : 0) + (c.blink ? (blinks(attribute) ? 2 : 3) : 0);
    return c;
}

inline int fullSize(uint8_t attribute) { return blinks(attribute) ? 12 : 10; }  // ESC [ 0 ; ff ; bb [; 5] m

// A terminal without colours (vt100, vt220): a cell whose background is not
// black is shown in reverse video, blink as blink; no colour is sent. Pens
// that look the same there cost nothing to change between. Only adding to a
// known pen goes without a reset: ESC [ 7 m, ESC [ 5 m.
inline bool reversed(uint8_t attribute) { return (attribute & 0x70) != 0; }

inline char* writeMonochrome(char* at, int pen, uint8_t attribute) {
    const bool reverse = reversed(attribute), blink = blinks(attribute);
    const bool known = pen != kUnknownPen;
    const bool wasReverse = known && reversed(static_cast<uint8_t>(pen));
    const bool wasBlink = known && blinks(static_cast<uint8_t>(pen));
    if (known && wasReverse == reverse && wasBlink == blink) return at;
    const bool adding = known && (reverse || !wasReverse) && (blink || !wasBlink);
    *at++ = '\x1b';
    *at++ = '[';
    char* const codes = at;
    if (!adding) *at++ = '0';
    auto add = [&at, codes](char code) {
        if (at != codes) *at++ = ';';
        *at++ = code;
    };
    if (reverse && !(adding && wasReverse)) add('7');
    if (blink && !(adding && wasBlink)) add('5');
    *at++ = 'm';
    return at;
}

}  // namespace pen_parts

inline char* writePen(char* at, int pen, uint8_t attribute, bool monochrome) {
    if (pen == attribute) return at;
    if (monochrome) return pen_parts::writeMonochrome(at, pen, attribute);
    *at++ = '\x1b';
    *at++ = '[';
    if (pen != kUnknownPen) {
        const pen_parts::Change c = pen_parts::change(pen, attribute);
        if (c.size < pen_parts::fullSize(attribute)) {
            bool first = true;
            auto add = [&](int code) {
                if (!first) *at++ = ';';
                first = false;
                at = writeNumber(at, code);
            };
            if (c.fg) add(foregroundCode(attribute));
            if (c.bg) add(backgroundCode(attribute));
            if (c.blink) add(blinks(attribute) ? 5 : 25);
            *at++ = 'm';
            return at;
        }
    }
    *at++ = '0';
    *at++ = ';';
    at = writeNumber(at, foregroundCode(attribute));
    *at++ = ';';
    at = writeNumber(at, backgroundCode(attribute));
    if (blinks(attribute)) {
        *at++ = ';';
        *at++ = '5';
    }
    *at++ = 'm';
    return at;
}

inline int selectPen(int pen, uint8_t attribute, std::string* out, bool monochrome) {
    if (pen == attribute) return 0;
    if (out != nullptr || monochrome) {
        char bytes[kMostPenBytes];
        const auto size = static_cast<int>(writePen(bytes, pen, attribute, monochrome) - bytes);
        if (out != nullptr) out->append(bytes, static_cast<std::size_t>(size));
        return size;
    }
    if (pen == kUnknownPen) return pen_parts::fullSize(attribute);
    return std::min(pen_parts::change(pen, attribute).size, pen_parts::fullSize(attribute));
}

}  // namespace zolt::render
