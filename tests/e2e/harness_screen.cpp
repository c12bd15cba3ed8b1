// Session: reading the terminal screen back, cell by cell, and the checks
// built on it.
#include <vterm.h>

#include <ostream>
#include <sstream>
#include <stdexcept>

#include "console/cp437.h"
#include "tests/e2e/harness.h"

namespace zolt::test {

// Holds libvterm's own cell, zeroed before it is filled. Inside Session the plain name Cell means
// this type, so the code and attribute pair of a Frame has to be written zolt::Cell.
struct Session::Cell {
    VTermScreenCell c{};
};

namespace {

// PC colour -> ANSI index is {0,4,2,6,1,5,3,7}; the permutation is its own inverse.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Gives a PC colour number, or one of two constants for colours the PC palette cannot name. ANSI 1
// (red) becomes 4, and its bright form 9 becomes 4 + 8 = 12. The default is tested first because
// libvterm flags it on top of an actual colour value, which would otherwise be reported as if a
// program had chosen it.
int pcColour(const VTermColor& colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
        return kDefaultColour;
    if (!VTERM_COLOR_IS_INDEXED(&colour)) return kOtherColour;
    const int index = colour.indexed.idx;
    if (index < 8) return kAnsiToPc[index];
    if (index < 16) return kAnsiToPc[index - 8] + 8;
    // Indexes 16 to 255 belong to the 256-colour palette, which has no PC counterpart here.
    return kOtherColour;
}

std::string colourName(int colour) {
    if (colour == kDefaultColour) return "default";
    if (colour == kOtherColour) return "non-PC";
    return std::to_string(colour);
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x110000) {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += "\xEF\xBF\xBD";  // U+FFFD
    }
}

// The width holds only for the next output, so it is set after the "U+" and just before the
// number: a space prints as U+0020.
std::string hexCodePoint(char32_t cp) {
    std::ostringstream out;
    out << "U+" << std::hex << std::uppercase;
    out.width(4);
    out.fill('0');
    out << static_cast<uint32_t>(cp);
    return out.str();
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Position& p) {
    return out << "(row " << p.row << ", column " << p.column << ")";
}

// Rows and columns count from 1 throughout Session. Positions outside the current size throw
// rather than being clamped, so a wrong coordinate in a test cannot read some other cell.
void Session::checkPosition(int r, int c) const {
    if (r < 1 || r > rows_ || c < 1 || c > cols_) {
        std::ostringstream what;
        what << "cell (" << r << ", " << c << ") is outside the " << rows_ << "x" << cols_ << " screen";
        throw std::out_of_range(what.str());
    }
}

// The one place where a cell is fetched, and where the 1-based position becomes libvterm's 0-based
// one. The accessors below go through it and so share its range check.
Session::Cell Session::cellAt(int r, int c) const {
    checkPosition(r, c);
    Cell cell;
    vterm_screen_get_cell(screen_, VTermPos{r - 1, c - 1}, &cell.c);
    return cell;
}

// A cell nothing was written to has no character and reads as a space, so it cannot be told from a
// written blank here; only its colours may differ.
char32_t Session::codePoint(int r, int c) const {
    const uint32_t first = cellAt(r, c).c.chars[0];
    return first == 0 ? U' ' : static_cast<char32_t>(first);
}

// Glyphs outside code page 437 all give the same marker, kNotCp437. Use codePoint() to find out
// which one is shown.
uint8_t Session::code(int r, int c) const {
    const int k = cp437::fromCodePoint(codePoint(r, c));
    return k < 0 ? kNotCp437 : static_cast<uint8_t>(k);
}

int Session::fg(int r, int c) const { return pcColour(cellAt(r, c).c.fg, true); }
int Session::bg(int r, int c) const { return pcColour(cellAt(r, c).c.bg, false); }
bool Session::blink(int r, int c) const { return cellAt(r, c).c.attrs.blink; }
bool Session::reverse(int r, int c) const { return cellAt(r, c).c.attrs.reverse; }

// Packs the cell as a PC text attribute: foreground in bits 0-3, background in bits 4-6, blink in
// bit 7. Blinking red on yellow is 4 + 16 * 6 + 128 = 228. The result is -1 for a default or
// non-PC colour, and for a bright background, whose fourth bit would collide with blink.
int Session::attribute(int r, int c) const {
    const Cell cell = cellAt(r, c);
    const int f = pcColour(cell.c.fg, true);
    const int b = pcColour(cell.c.bg, false);
    if (f < 0 || b < 0 || b > 7) return -1;
    return f + 16 * b + (cell.c.attrs.blink ? 128 : 0);
}

// Always cols_ bytes, one per cell with trailing blanks kept, so byte i is column i + 1. text(),
// find() and the expect functions depend on that.
std::string Session::row(int r) const {
    checkPosition(r, 1);
    std::string out;
    for (int c = 1; c <= cols_; ++c) out += static_cast<char>(code(r, c));
    return out;
}

std::string Session::text(int r, int c, int length) const {
    checkPosition(r, c);
    // On an 80-column screen, column 78 with length 3 ends at 78 + 3 - 1 = 80 and passes; length 4
    // throws.
    if (length < 0 || c + length - 1 > cols_)
        throw std::out_of_range("text(" + std::to_string(r) + ", " + std::to_string(c) + ", " +
                                std::to_string(length) + ") runs past the last column");
    return row(r).substr(static_cast<std::size_t>(c - 1), static_cast<std::size_t>(length));
}

// Searches each row by itself, top to bottom, and returns the first hit, so text wrapped over two
// rows is not found. Row 0 in the result means no match, which contains() tests for.
Position Session::find(std::string_view cp437Text) const {
    for (int r = 1; r <= rows_; ++r) {
        const std::size_t at = row(r).find(cp437Text);
        if (at != std::string::npos) return {r, static_cast<int>(at) + 1};
    }
    return {};
}

bool Session::contains(std::string_view cp437Text) const { return find(cp437Text).row != 0; }

Position Session::cursor() const {
    VTermPos p{};
    vterm_state_get_cursorpos(state_, &p);
    return {p.row + 1, p.col + 1};
}

std::string Session::dump() const {
    std::ostringstream out;
    out << "screen " << rows_ << "x" << cols_ << ", cursor at " << cursor() << ", "
        << (cursorVisible_ ? "shown" : "hidden") << ", " << bells_ << " bell(s)"
        << (ptyClosed_ ? ", terminal closed" : "") << "\n";
    out << "   " << std::string(static_cast<std::size_t>(cols_), '-') << "\n";
    for (int r = 1; r <= rows_; ++r) {
        std::string line;
        // Uses the code points and not row(), so a glyph outside code page 437 still appears as
        // itself in a failure message.
        for (int c = 1; c <= cols_; ++c) appendUtf8(line, codePoint(r, c));
        out << (r < 10 ? "0" : "") << r << "|" << line << "|\n";
    }
    return out.str();
}

std::string Session::dumpColours() const {
    std::ostringstream out;
    out << "colours as foreground/background (PC numbers), by runs of columns:\n";
    for (int r = 1; r <= rows_; ++r) {
        out << (r < 10 ? "0" : "") << r << "|";
        int start = 1;
        // Runs one step past the last column to close the final run. The test c <= cols_ comes
        // first in the condition, so that extra step never asks for a cell outside the screen. A
        // row of one colour prints as a single run, such as 1-80:7/0.
        for (int c = 2; c <= cols_ + 1; ++c) {
            const bool same = c <= cols_ && fg(r, c) == fg(r, start) && bg(r, c) == bg(r, start) &&
                              blink(r, c) == blink(r, start);
            if (same) continue;
            out << " " << start << "-" << c - 1 << ":" << colourName(fg(r, start)) << "/"
                << colourName(bg(r, start)) << (blink(r, start) ? " blink" : "");
            start = c;
        }
        out << "\n";
    }
    return out.str();
}

bool Session::expectRow(int r, std::string_view cp437Text, std::source_location where) const {
    std::string expected(cp437Text);
    // Short text is padded with blanks, so the rest of the row must be blank too. Longer text is
    // not cut: it can never equal the row and therefore fails.
    if (expected.size() < static_cast<std::size_t>(cols_)) expected.resize(static_cast<std::size_t>(cols_), ' ');
    const std::string actual = row(r);
    if (actual == expected) return true;
    std::size_t first = 0;
    while (first < actual.size() && first < expected.size() && actual[first] == expected[first]) ++first;
    // Records a non-fatal failure at the location passed in, so the report points at the test and
    // not at this helper. The test goes on; the returned bool lets a caller stop.
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "row " << r << " differs from column " << first + 1 << " on\n"
        << "  actual:   |" << utf8(actual) << "|\n"
        << "  expected: |" << utf8(expected) << "|\n"
        << dump();
    return false;
}

bool Session::expectText(int r, int c, std::string_view cp437Text, std::source_location where) const {
    checkPosition(r, c);
    const int length = static_cast<int>(cp437Text.size());
    // Text that would pass the right edge is compared with what is left of the row. It then fails
    // as a mismatch with a dump, where text() would throw.
    const std::string actual =
        c + length - 1 <= cols_ ? text(r, c, length) : row(r).substr(static_cast<std::size_t>(c - 1));
    if (actual == cp437Text) return true;
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "text at row " << r << ", column " << c << ":\n"
        << "  actual:   \"" << utf8(actual) << "\"\n"
        << "  expected: \"" << utf8(cp437Text) << "\"\n"
        << dump();
    return false;
}

bool Session::expectColours(int r, int c, int length, int foreground, int background,
                            std::source_location where) const {
    checkPosition(r, c);
    // Both ends are checked before any cell is read, so a run beyond the right edge throws, unlike
    // in expectText(), where it counts as a mismatch.
    checkPosition(r, c + length - 1);
    std::ostringstream wrong;
    for (int col = c; col < c + length; ++col) {
        if (fg(r, col) != foreground || bg(r, col) != background)
            wrong << " " << col << ":" << colourName(fg(r, col)) << "/" << colourName(bg(r, col));
    }
    if (wrong.str().empty()) return true;
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "row " << r << ", columns " << c << "-" << c + length - 1 << " should be " << foreground << " on "
        << background << "; these are not:" << wrong.str() << "\n"
        << dump() << dumpColours();
    return false;
}

// Returns one entry per differing cell, in row order, with all its differences joined in one text.
// Entries about the whole screen, meaning its size or the cursor, have row 0, which describe()
// prints without a position.
std::vector<CellMismatch> Session::compareWithGrid(const Frame& frame) const {
    std::vector<CellMismatch> out;
    // The loops below use the grid's size, so another terminal size ends the comparison here;
    // cellAt() would throw on a smaller screen.
    if (rows_ != kRows || cols_ != kColumns) {
        out.push_back({0, 0, "the terminal is " + std::to_string(rows_) + "x" + std::to_string(cols_)});
        return out;
    }
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kColumns; ++c) {
            const VTermScreenCell t = cellAt(r, c).c;
            const zolt::Cell& g = frame.at(r, c);
            std::string what;
            auto add = [&what](const std::string& item) { what += (what.empty() ? "" : "; ") + item; };

            const char32_t shown = t.chars[0] == 0 ? U' ' : static_cast<char32_t>(t.chars[0]);
            const char32_t wanted = cp437::codePoint(g.code);
            // libvterm keeps combining characters after the base character in the same cell. A
            // second one is a difference even when the first matches the grid.
            if (shown != wanted || (t.chars[0] != 0 && t.chars[1] != 0))
                add("shows " + hexCodePoint(shown) + (t.chars[1] ? " with more" : "") + ", grid code " +
                    std::to_string(g.code) + " is " + hexCodePoint(wanted));

            const int f = pcColour(t.fg, true), b = pcColour(t.bg, false);
            // An attribute of 0x87 splits into foreground 7, background 0 and blink on. Default
            // colours are negative and so never match, even if they look like 7 on 0.
            const int wantF = g.attribute & 15, wantB = (g.attribute >> 4) & 7;
            if (f != wantF || b != wantB)
                add("colours " + colourName(f) + "/" + colourName(b) + ", grid " + std::to_string(wantF) + "/" +
                    std::to_string(wantB));
            const bool wantBlink = (g.attribute & 128) != 0;
            if (static_cast<bool>(t.attrs.blink) != wantBlink)
                add(std::string("blink ") + (t.attrs.blink ? "on" : "off") + ", grid " + (wantBlink ? "on" : "off"));
            // A grid attribute has no bits for these, so any of them set on the terminal is a
            // difference.
            if (t.attrs.bold) add("bold");
            if (t.attrs.underline) add("underline");
            if (t.attrs.italic) add("italic");
            if (t.attrs.reverse) add("reverse");
            if (t.attrs.strike) add("strike");
            if (t.attrs.font) add("font " + std::to_string(t.attrs.font));

            if (!what.empty()) out.push_back({r, c, what});
        }
    }
    // Position and shape are compared only when both sides show the cursor. If just one does, that
    // alone is reported; if both hide it, nothing is.
    if (cursorVisible_ != frame.cursorVisible) {
        out.push_back({0, 0, std::string("cursor ") + (cursorVisible_ ? "shown" : "hidden") + ", grid " +
                                 (frame.cursorVisible ? "shown" : "hidden")});
    } else if (frame.cursorVisible) {
        // A grid cursor may stand at column 81 after the last cell of a row is written, while the
        // terminal's stays at 80, so the wanted column is capped.
        const Position wanted{frame.cursorRow, std::min(frame.cursorColumn, kColumns)};
        if (cursor() != wanted) {
            std::ostringstream what;
            what << "cursor at " << cursor() << ", grid " << wanted;
            out.push_back({0, 0, what.str()});
        }
        // A terminal has no half-height block: any shape but the underline stands for it.
        const bool underline = cursorShape_ == TerminalCursor::underline;
        if (underline != (frame.cursorShape == CursorShape::underline))
            out.push_back({0, 0, std::string("cursor shape ") + (underline ? "underline" : "not underline") +
                                     ", grid " + (underline ? "block" : "underline")});
    }
    return out;
}

Frame Session::frame() const {
    Frame f;
    for (int r = 1; r <= std::min(rows_, kRows); ++r)
        for (int c = 1; c <= std::min(cols_, kColumns); ++c) {
            // A cell without a PC attribute, for instance in default colours, is stored as 7.
            // Frames from here therefore do not distinguish default colours from 7 on 0, while
            // compareWithGrid() does.
            const int a = attribute(r, c);
            f.at(r, c) = zolt::Cell{code(r, c), static_cast<uint8_t>(a < 0 ? 7 : a)};
        }
    // A hidden cursor shows nowhere: it keeps the frame's first place and
    // shape, so that screens compare by what they show.
    f.cursorVisible = cursorVisible_;
    if (!cursorVisible_) return f;
    const Position p = cursor();
    f.cursorRow = p.row;
    f.cursorColumn = p.column;
    f.cursorShape = cursorShape_ == TerminalCursor::underline ? CursorShape::underline : CursorShape::block;
    return f;
}

testing::AssertionResult Session::matchesGrid(const Frame& frame) const {
    const auto mismatches = compareWithGrid(frame);
    if (mismatches.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "terminal and grid differ:\n"
                                       << describe(mismatches) << dump() << dumpColours();
}

std::string describe(const std::vector<CellMismatch>& mismatches, std::size_t limit) {
    std::ostringstream out;
    std::size_t shown = 0;
    for (const auto& m : mismatches) {
        // The counter goes up after the comparison, so with a limit of 2 and five mismatches two
        // are printed, followed by "... and 3 more". Exactly as many as the limit print without
        // that line.
        if (shown++ == limit) {
            out << "... and " << mismatches.size() - limit << " more\n";
            break;
        }
        if (m.row == 0)
            out << "  " << m.what << "\n";
        else
            out << "  row " << m.row << ", column " << m.column << ": " << m.what << "\n";
    }
    return out.str();
}

}  // namespace zolt::test
