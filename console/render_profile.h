#pragma once
// What the renderer sends to one terminal, worked out once: the moves its
// entry has, whether it repeats, and the bytes of every glyph in its
// character set. And what cells look like there: blanks, alike cells.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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
    // All glyphs' bytes in one string, each from its `glyphAt`.
    std::array<uint8_t, 256> size{};
    std::array<char, 256> lineDrawn{};
    std::array<uint16_t, 256> glyphAt{};
    std::string glyphs;
    std::string enterLineDrawing;
    std::string exitLineDrawing;
    std::string enableLineDrawing;  // once, before the first shift
    // The most bytes one glyph takes, with the shifts around it.
    std::size_t mostGlyphBytes = 0;

    // An xterm-like terminal in UTF-8.
    TerminalProfile();
    // Each glyph as the charset's character, else from the terminal's
    // line-drawing set, else box drawing as + - |, else '?'.
    TerminalProfile(const terminfo::Capabilities& terminal, const charset::Table& charset);

    std::string_view glyph(uint8_t code) const { return {glyphs.data() + glyphAt[code], size[code]}; }

    // The glyph written at `at`, which has room for mostGlyphBytes; a few
    // bytes past its end may be overwritten. Returns its end.
    char* writeGlyph(char* at, uint8_t code) const {
        const char* bytes = glyphs.data() + glyphAt[code];
        if (size[code] <= kShortGlyph) {
            std::memcpy(at, bytes, kShortGlyph);
            return at + size[code];
        }
        std::memcpy(at, bytes, size[code]);
        return at + size[code];
    }

private:
    // Glyphs copied whole as this many bytes (the string has them past its end).
    static constexpr std::size_t kShortGlyph = 4;
    void setGlyphs(const std::array<std::string, 256>& bytes);
};

// An xterm-like UTF-8 terminal: what a renderer gets unless told otherwise.
const std::shared_ptr<const TerminalProfile>& defaultProfile();

// Codes whose glyph is a blank (the space and code 0), and for each code the
// first with the same glyph. `byBytes`: those two are the only blanks and
// the only codes with the same glyph, so that cells can be weighed by their
// bytes alone.
struct Blanks {
    std::array<bool, 256> blank{};
    std::array<uint8_t, 256> sameGlyph{};
    bool byBytes = true;
    Blanks();
};
extern const Blanks kBlanks;

inline bool isBlank(const Cell& cell) { return kBlanks.blank[cell.code]; }

// Two cells the terminal shows alike: the same colours, the same glyph.
inline bool looksSame(const Cell& a, const Cell& b) {
    return a.attribute == b.attribute &&
           (a.code == b.code || kBlanks.sameGlyph[a.code] == kBlanks.sameGlyph[b.code]);
}

// Cells as the bytes they are (the code first): four at a time, where
// equal bytes are cells that look the same.
inline constexpr int kCellsAWord = 4;
inline uint64_t cellWord(const Cell* cells) {
    static_assert(sizeof(Cell) == 2 && offsetof(Cell, code) == 0 && std::endian::native == std::endian::little);
    uint64_t w;
    std::memcpy(&w, cells, sizeof w);
    return w;
}
inline uint16_t cellBits(const Cell& cell) {
    uint16_t b;
    std::memcpy(&b, &cell, sizeof b);
    return b;
}

// An erase (EL, ECH) leaves blanks in the pen's colours without blink.
inline bool canErase(const Cell& cell) { return isBlank(cell) && !blinks(cell.attribute); }

}  // namespace zolt::render
