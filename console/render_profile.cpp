#include "console/render_profile.h"

#include <algorithm>
#include <string_view>

namespace zolt::render {
namespace {

// The letter of a code page 437 glyph in the VT100 line-drawing set
// (double lines as single ones), from code 179 to 218, and a few others;
// 0 for none. Only the VT100's own set: the extensions some terminals have
// (arrows, a block) others show as the letters.
constexpr std::string_view kBoxLetters = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";

char lineDrawingLetter(uint8_t code) {
    if (code >= 179 && code <= 218) return kBoxLetters[code - 179];
    switch (code) {
        case 176: case 177: case 178: return 'a';  // shades as the stipple
        case 248: return 'f';
        case 241: return 'g';
        case 243: return 'y';
        case 242: return 'z';
        case 227: return '{';
        case 156: return '}';
        case 4: return '`';
        case 7: case 249: case 250: return '~';
        default: return 0;
    }
}

// Box drawing in plain ASCII; '?' for every other glyph a terminal can't show.
char asciiStandIn(uint8_t code) {
    if (code == 179 || code == 186) return '|';
    if (code == 196 || code == 205) return '-';
    if (code >= 179 && code <= 218) return '+';
    return '?';
}

// Bytes a glyph may be sent as: no control codes among them.
bool printable(std::string_view bytes) {
    if (bytes.empty()) return false;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace

Blanks::Blanks() {
    for (int code = 0; code < 256; ++code) {
        const char32_t glyph = cp437::codePoint(static_cast<uint8_t>(code));
        blank[code] = glyph == U' ';
        int first = 0;
        while (cp437::codePoint(static_cast<uint8_t>(first)) != glyph) ++first;
        sameGlyph[code] = static_cast<uint8_t>(first);
    }
    for (int code = 0; code < 256; ++code) {
        const bool space = code == 0 || code == ' ';
        if (blank[code] != space || (!space && sameGlyph[code] != code)) byBytes = false;
    }
    if (sameGlyph[' '] != sameGlyph[0]) byBytes = false;
}

// Built before main (the glyph table it reads builds itself on first use).
const Blanks kBlanks;

TerminalProfile::TerminalProfile() {
    std::array<std::string, 256> bytes;
    for (int code = 0; code < 256; ++code) bytes[code] = std::string(cp437::glyph(static_cast<uint8_t>(code)));
    setGlyphs(bytes);
}

TerminalProfile::TerminalProfile(const terminfo::Capabilities& terminal, const charset::Table& charset)
    : rowAddress(terminal.rowAddress),
      columnAddress(terminal.columnAddress),
      repeats(terminal.repeat),
      tabStops(terminal.tabStops),
      monochrome(terminal.known && terminal.colours == 0),
      rowMoves(&rowMoveSizes(terminal.columnAddress)) {
    if (terminal.hasLineDrawing() && !charset.utf8()) {
        enterLineDrawing = terminal.enterLineDrawing;
        exitLineDrawing = terminal.exitLineDrawing;
        enableLineDrawing = terminal.enableLineDrawing;
    }
    std::array<std::string, 256> bytes;
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<uint8_t>(code);
        const std::string_view own = charset.glyph(c);
        if (charset.utf8() || printable(own)) {
            bytes[code] = std::string(own);
            continue;
        }
        const char letter = lineDrawingLetter(c);
        const char drawn = letter != 0 && !enterLineDrawing.empty() ? terminal.lineDrawing[std::size_t(letter)] : 0;
        if (drawn != 0 && printable(std::string_view(&drawn, 1))) {
            lineDrawn[code] = drawn;
            bytes[code] = enterLineDrawing + drawn + exitLineDrawing;
        } else {
            bytes[code] = std::string(1, asciiStandIn(c));
        }
    }
    setGlyphs(bytes);
}

void TerminalProfile::setGlyphs(const std::array<std::string, 256>& bytes) {
    for (int code = 0; code < 256; ++code) {
        glyphAt[code] = static_cast<uint16_t>(glyphs.size());
        size[code] = static_cast<uint8_t>(bytes[code].size());
        glyphs += bytes[code];
        mostGlyphBytes = std::max(mostGlyphBytes, bytes[code].size());
    }
    glyphs.append(kShortGlyph, '\0');
    mostGlyphBytes = std::max(mostGlyphBytes, kShortGlyph) + enterLineDrawing.size() + exitLineDrawing.size();
}

const std::shared_ptr<const TerminalProfile>& defaultProfile() {
    static const std::shared_ptr<const TerminalProfile> profile = std::make_shared<const TerminalProfile>();
    return profile;
}

}  // namespace zolt::render
