#pragma once
// What the renderer sends to one terminal, worked out once: the moves its
// entry has, whether it repeats, and the bytes of every glyph in its
// character set. And what cells look like there: blanks, alike cells.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "console/charset.h"
#include "console/cp437.h"
#include "console/grid.h"
#include "console/render_moves.h"
#include "console/render_pen.h"
#include "console/terminfo.h"

namespace zolt::render {

struct TerminalProfile {
    bool rowAddress = true;
    bool columnAddress = true;
    bool repeats = false;
    bool tabStops = false;  // HT, HTS and TBC
    bool monochrome = false;  // no colours: reverse video for a background that is not black
    const RowMoveSizes* rowMoves = &rowMoveSizes(true);
    // Each glyph as it is written alone: those of the line-drawing set
    // between its shifts, whose bytes there `lineDrawn` has (0 elsewhere).
    std::array<std::string, 256> glyph;
    std::array<uint8_t, 256> size{};
    std::array<char, 256> lineDrawn{};
    std::string enterLineDrawing;
    std::string exitLineDrawing;
    std::string enableLineDrawing;  // once, before the first shift

    // An xterm-like terminal in UTF-8.
    TerminalProfile();
    // Each glyph as the charset's character, else from the terminal's
    // line-drawing set, else box drawing as + - |, else '?'.
    TerminalProfile(const terminfo::Capabilities& terminal, const charset::Table& charset);

    void setGlyph(int code, std::string bytes);
};

// An xterm-like UTF-8 terminal: what a renderer gets unless told otherwise.
const std::shared_ptr<const TerminalProfile>& defaultProfile();

// Codes whose glyph is a blank (the space and code 0).
struct Blanks {
    std::array<bool, 256> blank{};
    Blanks();
};
extern const Blanks kBlanks;

inline bool isBlank(const Cell& cell) { return kBlanks.blank[cell.code]; }

// Two cells the terminal shows alike: the same colours, the same glyph.
inline bool looksSame(const Cell& a, const Cell& b) {
    return a.attribute == b.attribute &&
           (a.code == b.code || cp437::codePoint(a.code) == cp437::codePoint(b.code));
}

// An erase (EL, ECH) leaves blanks in the pen's colours without blink.
inline bool canErase(const Cell& cell) { return isBlank(cell) && !blinks(cell.attribute); }

}  // namespace zolt::render
