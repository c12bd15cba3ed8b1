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
inline int selectPen(int pen, uint8_t attribute, std::string* out = nullptr) {
    if (pen == attribute) return 0;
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

}  // namespace zolt::render
