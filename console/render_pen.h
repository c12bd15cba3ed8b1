#pragma once
// The pen: the colours and blink the terminal writes with, as SGR. PC
// colours 0-7 map to ANSI 0,4,2,6,1,5,3,7, 8-15 to the bright variants,
// bit 7 to blink; the terminal's default colours are never used.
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
// with both colours (which is what an unknown pen gets). Returns the size
// and, given a string, appends the bytes. Inline: the row search weighs a
// pen at nearly every step.
inline int selectMonochromePen(int pen, uint8_t attribute, std::string* out);

inline int selectPen(int pen, uint8_t attribute, std::string* out = nullptr, bool monochrome = false) {
    if (pen == attribute) return 0;
    if (monochrome) return selectMonochromePen(pen, attribute, out);
    const int fullSize = blinks(attribute) ? 12 : 10;  // ESC [ 0 ; ff ; bb [; 5] m
    int changeSize = 3 - 1;  // ESC [ ... m, less the first separator
    bool fg = false, bg = false, blink = false;
    if (pen != kUnknownPen) {
        auto old = static_cast<uint8_t>(pen);
        fg = foregroundCode(old) != foregroundCode(attribute);
        bg = backgroundCode(old) != backgroundCode(attribute);
        blink = blinks(old) != blinks(attribute);
        changeSize += (fg ? 3 : 0) + (bg ? 3 : 0) + (blink ? (blinks(attribute) ? 2 : 3) : 0);
    }
    const bool change = pen != kUnknownPen && changeSize < fullSize;
    if (out != nullptr) {
        std::string& s = *out;
        s += kEsc;
        if (change) {
            bool first = true;
            auto add = [&](int code) {
                if (!first) s += ';';
                first = false;
                appendNumber(s, code);
            };
            if (fg) add(foregroundCode(attribute));
            if (bg) add(backgroundCode(attribute));
            if (blink) add(blinks(attribute) ? 5 : 25);
        } else {
            s += "0;";
            appendNumber(s, foregroundCode(attribute));
            s += ';';
            appendNumber(s, backgroundCode(attribute));
            if (blinks(attribute)) s += ";5";
        }
        s += 'm';
    }
    return change ? changeSize : fullSize;
}

// A terminal without colours (vt100, vt220): a cell whose background is not
// black is shown in reverse video, blink as blink; no colour is sent. Pens
// that look the same there cost nothing to change between.
inline bool reversed(uint8_t attribute) { return (attribute & 0x70) != 0; }

inline int selectMonochromePen(int pen, uint8_t attribute, std::string* out) {
    const bool reverse = reversed(attribute), blink = blinks(attribute);
    const bool known = pen != kUnknownPen;
    const bool wasReverse = known && reversed(static_cast<uint8_t>(pen));
    const bool wasBlink = known && blinks(static_cast<uint8_t>(pen));
    if (known && wasReverse == reverse && wasBlink == blink) return 0;
    // Only adding to a known pen goes without a reset: ESC [ 7 m, ESC [ 5 m.
    const bool adding = known && (reverse || !wasReverse) && (blink || !wasBlink);
    std::string bytes(kEsc);
    if (!adding) bytes += '0';
    auto add = [&bytes](char code) {
        if (bytes.size() > kEsc.size()) bytes += ';';
        bytes += code;
    };
    if (reverse && !(adding && wasReverse)) add('7');
    if (blink && !(adding && wasBlink)) add('5');
    bytes += 'm';
    if (out != nullptr) *out += bytes;
    return static_cast<int>(bytes.size());
}

}  // namespace zolt::render
