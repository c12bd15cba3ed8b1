#include "console/render.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "console/render_moves.h"
#include "console/render_painter.h"
#include "console/render_pen.h"
#include "console/render_profile.h"

// The frame as a whole: which updates are sent as changes and which as a
// whole repaint, the cursor's visibility and shape, the terminal given back.
// The rows are painted by render_painter, their paths found by
// render_row_search, over render_moves (the cursor) and render_pen (SGR).

namespace zolt {

using render::appendPosition;
using render::blinks;
using render::canErase;
using render::cellBits;
using render::cellWord;
using render::Cursor;
using render::isBlank;
using render::kCellsAWord;
using render::kEsc;
using render::kUnknownPen;
using render::looksSame;
using render::Painter;
using render::selectPen;

namespace {

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";

std::string_view cursorShape(CursorShape shape) {
    return shape == CursorShape::block ? "\x1b[2 q" : "\x1b[4 q";
}

// The colour most blanks of the frame have, which a whole-screen erase
// leaves everywhere (-1 when no cell can be erased), and how many cells are
// not blanks of that colour.
struct CommonestBlank {
    int colour = -1;
    int others = kRows * kColumns;
};

CommonestBlank commonestBlank(const Frame& frame) {
    std::array<int, 256> count{};
    for (const Cell& c : frame.cells)
        if (isBlank(c) && !blinks(c.attribute)) ++count[c.attribute];
    CommonestBlank best;
    for (int attribute = 0; attribute < 256; ++attribute)
        if (count[attribute] > 0 && (best.colour < 0 || count[attribute] > count[best.colour])) best.colour = attribute;
    if (best.colour >= 0) best.others -= count[best.colour];
    return best;
}

// No whole repaint after an erase is shorter than the cursor hidden, a pen,
// the erase, and a byte for each cell that is not a blank; where repeats
// are sent, a run of alike cells in a row takes at least as many bytes as
// it has cells up to 4 (a glyph and the shortest repeat of two or more).
// Counted only as far as it takes to reach `size`.
constexpr std::size_t kRepaintOverhead = kHideCursor.size() + 10 + 4;
constexpr int kLeastRunBytes = 4;

// Whether one of the four cells is all zero bits.
bool anyZeroCell(uint64_t w) { return ((w - 0x0001000100010001ULL) & ~w & 0x8000800080008000ULL) != 0; }

// Per cell: the bits of the code but 0x20 (a zero for codes 0 and 32), and blink.
constexpr uint64_t kCodeButSpace = 0x00DF00DF00DF00DFULL;
constexpr uint64_t kBlink = 0x8000800080008000ULL;

// Blanks without blink count nothing, nor the cells of a run past its
// fourth. Four cells are weighed at once where their bytes say it all: all
// erasable, all like the cell before a run already four long, or none a
// blank nor like the cell before it (each a cell of its own).
bool repaintCouldBeShorter(const Frame& frame, std::size_t size, bool repeats) {
    if (size <= kRepaintOverhead) return false;
    std::size_t atLeast = kRepaintOverhead;
    const bool byBytes = render::kBlanks.byBytes;
    for (int row = 1; row <= kRows; ++row) {
        const Cell* cells = &frame.at(row, 1);
        int run = 0;
        for (int at = 0; at < kColumns; at += kCellsAWord) {
            const uint64_t w = cellWord(cells + at);
            if (byBytes && (w & (kCodeButSpace | kBlink)) == 0) {
                run = 0;
                continue;
            }
            if (repeats && run >= kLeastRunBytes && w == uint64_t(cellBits(cells[at - 1])) * 0x0001000100010001ULL) {
                run += kCellsAWord;
                continue;
            }
            if (byBytes && !anyZeroCell(w & kCodeButSpace)) {
                bool own = true;
                if (repeats) {
                    // Cell by cell against the one before it; the first
                    // starts a run anyway after no run.
                    uint64_t likeBefore = w ^ ((w << 16) | (at > 0 ? uint64_t(cellBits(cells[at - 1])) : 0));
                    if (run == 0) likeBefore |= 1;
                    own = !anyZeroCell(likeBefore);
                }
                if (own) {
                    run = 1;
                    atLeast += kCellsAWord;
                    if (atLeast >= size) return false;
                    continue;
                }
            }
            for (int column = at; column < at + kCellsAWord; ++column) {
                const Cell& c = cells[column];
                if (canErase(c)) {
                    run = 0;
                    continue;
                }
                if (repeats) {
                    run = run > 0 && looksSame(c, cells[column - 1]) ? run + 1 : 1;
                    if (run > kLeastRunBytes) continue;
                }
                if (++atLeast >= size) return false;
            }
        }
    }
    return true;
}

}  // namespace

Renderer::Renderer(Erases erases) : profile_(render::defaultProfile()), erases_(erases) {}

Renderer::Renderer(const terminfo::Capabilities& terminal, const charset::Table& charset, Erases erases)
    : profile_(std::make_shared<const render::TerminalProfile>(terminal, charset)), erases_(erases) {}

Erases Renderer::erasesFor(const terminfo::Capabilities& terminal, const char* noErase) {
    if (noErase != nullptr && *noErase != '\0') return Erases::unreliable;
    const bool all = terminal.eraseInPen && terminal.eraseLine && terminal.eraseCharacters &&
                     terminal.deleteCharacters && terminal.clearScreen;
    return terminal.known && all ? Erases::inPen : Erases::unreliable;
}

void Renderer::paint(const Frame* last, const Frame& next, std::string& out) {
    const bool erase = erases_ == Erases::inPen && last != nullptr;
    const render::RowMoveSizes& moves = rowMoves();
    Painter painter(*profile_, last, next, Cursor{state_.cursorRow, state_.cursorColumn, state_.wrapPending},
                    state_.pen, erase, lineFeeds_, profile_->tabStops ? &tabs_ : nullptr, moves, out);
    // A hidden cursor is left where the painting ends; it is placed when it
    // is shown again.
    painter.paintChangedRows(next.cursorVisible);
    if (next.cursorVisible) painter.placeCursor();
    // Once a stop of ours is set, the terminal's own are gone until given back.
    if (tabs_.stops.known) tabsChanged_ = true;
    Cursor at = painter.cursor();
    state_.pen = painter.pen();
    state_.cursorRow = at.row;
    state_.cursorColumn = at.column;
    state_.wrapPending = at.pending;
}

void Renderer::showCursor(std::string& out, const Frame& next) {
    if (!next.cursorVisible) return;
    if (state_.cursorShape != static_cast<int>(next.cursorShape)) {
        out += cursorShape(next.cursorShape);
        state_.cursorShape = static_cast<int>(next.cursorShape);
    }
    if (state_.cursorVisible != 1) {
        out += kShowCursor;
        state_.cursorVisible = 1;
    }
}

std::string Renderer::diff(const Frame& last, const Frame& next) {
    std::string out;
    diff(last, next, out);
    return out;
}

void Renderer::diff(const Frame& last, const Frame& next, std::string& out) {
    const render::TabState tabsBefore = tabs_;
    const std::size_t start = out.size();
    changes(last, next, out);
    // A screen that changed almost everywhere can be cheaper to paint anew;
    // the repaint is only tried when it could be. It keeps the tab stops.
    const std::size_t size = out.size() - start;
    if (erases_ == Erases::inPen && repaintCouldBeShorter(next, size, profile_->repeats)) {
        const State after = state_;
        const render::TabState tabsAfter = tabs_;
        tabs_ = tabsBefore;
        std::string whole = repaint(next);
        if (whole.size() < size) {
            out.resize(start);
            out += whole;
            return;
        }
        state_ = after;
        tabs_ = tabsAfter;
    }
}

void Renderer::changes(const Frame& last, const Frame& next, std::string& out) {
    if (!next.cursorVisible && state_.cursorVisible != 0) {
        out += kHideCursor;
        state_.cursorVisible = 0;
    }
    paint(&last, next, out);
    showCursor(out, next);
}

const render::RowMoveSizes& Renderer::rowMoves() {
    if (!tabs_.stops.any()) return *profile_->rowMoves;
    if (tabs_.changed || tabMoves_ == nullptr) {
        tabMoves_ = std::make_shared<const render::RowMoveSizes>(*profile_->rowMoves, profile_->columnAddress, tabs_.stops);
        tabs_.changed = false;
    }
    return *tabMoves_;
}

void Renderer::forget() {
    state_ = State{};
    tabs_ = render::TabState{};
}

bool Renderer::setsTabStops() const { return profile_->tabStops; }

std::string Renderer::standardTabStops(int windowColumns) {
    std::string out = "\x1b[3g\r";
    for (int column = 9; column <= windowColumns; column += 8) out += "\x1b[8C\x1bH";
    out += '\r';
    return out;
}

std::string Renderer::full(const Frame& next) {
    forget();
    return repaint(next);
}

std::string Renderer::repaint(const Frame& next) {
    state_ = State{};
    std::string out(kHideCursor);
    out += profile_->enableLineDrawing;
    state_.cursorVisible = 0;
    const int colour = erases_ == Erases::inPen ? commonestBlank(next).colour : -1;
    if (colour < 0) {
        // Every cell is written, none erased.
        out += kEsc;
        out += 'H';
        state_.cursorRow = state_.cursorColumn = 1;
        paint(nullptr, next, out);
    } else {
        // The screen erased in its commonest blank, then what differs from that.
        selectPen(kUnknownPen, static_cast<uint8_t>(colour), &out, profile_->monochrome);
        out += "\x1b[2J";
        state_.pen = colour;
        Frame erased;
        for (Cell& c : erased.cells) c = Cell{' ', static_cast<uint8_t>(colour)};
        paint(&erased, next, out);
    }
    showCursor(out, next);
    return out;
}

std::string Renderer::restore(const Frame& last, int windowColumns) {
    std::string out(kEsc);
    out += "0m";
    if (tabsChanged_) out += standardTabStops(windowColumns);
    tabsChanged_ = false;
    appendPosition(out, last.cursorRow, std::min(last.cursorColumn, kColumns));
    out += "\x1b[0 q";
    out += kShowCursor;
    forget();
    return out;
}

}  // namespace zolt
