#include "console/render_painter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "console/render_pen.h"

namespace zolt::render {
namespace {

// A deletion of characters is tried when it lines up at least this many
// changed cells.
constexpr int kWorthADeletion = 5;

// A column gets a tab stop when this many long moves have ended there; at
// most this many stops (each HT passes one).
constexpr int kMovesForAStop = 3;
constexpr int kMostStops = 4;

constexpr std::string_view kSetTabStop = "\x1bH";
constexpr std::string_view kClearTabStops = "\x1b[3g";

// Moves whose column part takes three bytes or more.
bool longColumnMove(const Move& m, int column) {
    if (m.absolute) return column > 1;
    return m.horizontal == Horizontal::absolute || m.horizontal == Horizontal::relative ||
           m.horizontal == Horizontal::returnAndRight;
}

}  // namespace

Painter::Painter(const TerminalProfile& profile, const Frame* last, const Frame& next, Cursor cursor, int pen,
                 bool erase, bool lineFeeds, TabState* tabs, const RowMoveSizes& rowMoves, std::string& out)
    : p_(profile),
      last_(last),
      next_(next),
      erase_(erase),
      lineFeeds_(lineFeeds),
      cursor_(cursor),
      pen_(pen),
      tabs_(tabs),
      rowMoves_(rowMoves),
      out_(out),
      stepRoom_(kMostMoveBytes + kClearTabStops.size() + kSetTabStop.size() + kMostPenBytes + profile.mostGlyphBytes),
      search_(profile, erase, moves(), rowMoves) {}

void Painter::paintChangedRows(bool placing) {
    std::array<int, kRows> rows{};
    int count = 0;
    for (int row = 1; row <= kRows; ++row) {
        changes_[row] = rowChanges(row);
        if (changes_[row].first > 0) rows[count++] = row;
    }
    for (int i = 0; i < count; ++i) {
        // Each row ends where the next move is cheapest from.
        target_ = placing ? finalCursor() : Cursor{};
        if (i + 1 < count) target_ = Cursor{rows[i + 1], changes_[rows[i + 1]].first, false};
        paintRow(rows[i]);
    }
    out_.close();
}

void Painter::placeCursor() {
    Cursor target = finalCursor();
    const Move moving = planMove(cursor_, target.row, target.column, moves());
    // Writing the cells up to the cursor again can be shorter than a move.
    bool canWrite = pen_ != kUnknownPen && cursor_.row == target.row && !cursor_.pending &&
                    cursor_.column < target.column;
    int throughSize = 0;
    for (int column = cursor_.column; canWrite && column < target.column; ++column) {
        const Cell& c = next_.at(target.row, column);
        canWrite = c.attribute == pen_;
        throughSize += p_.size[c.code];
    }
    if (canWrite && throughSize < moving.size) {
        for (int column = cursor_.column; column < target.column; ++column)
            out_.wrote(writeGlyph(out_.room(stepRoom_), next_.at(target.row, column).code));
        out_.wrote(leaveLineDrawing(out_.room(stepRoom_)));
    } else {
        out_.wrote(writeMove(out_.room(stepRoom_), cursor_, moving, target.row, target.column));
    }
    cursor_ = target;
    out_.close();
}

char* Painter::writeMove(char* at, Cursor from, const Move& move, int row, int column) {
    at = render::writeMove(at, from, move, row, column);
    if (tabs_ == nullptr || move.size == 0 || column >= kColumns || !longColumnMove(move, column)) return at;
    TabStops& stops = tabs_->stops;
    if (stops.at(column) || stops.between(1, kColumns) >= kMostStops) return at;
    if (++tabs_->votes[column] < kMovesForAStop) return at;
    // The terminal's own stops are cleared before the first of ours.
    if (!stops.known) {
        at = std::copy(kClearTabStops.begin(), kClearTabStops.end(), at);
        stops.clear();
    }
    at = std::copy(kSetTabStop.begin(), kSetTabStop.end(), at);
    stops.set(column);
    tabs_->changed = true;
    return at;
}

char* Painter::writeMove(char* at, Cursor from, int row, int column) {
    return writeMove(at, from, planMove(from, row, column, moves()), row, column);
}

char* Painter::writeGlyph(char* at, uint8_t code) {
    if (const char drawn = p_.lineDrawn[code]) {
        if (!lineDrawing_) at = std::copy(p_.enterLineDrawing.begin(), p_.enterLineDrawing.end(), at);
        lineDrawing_ = true;
        *at++ = drawn;
        return at;
    }
    return p_.writeGlyph(leaveLineDrawing(at), code);
}

char* Painter::leaveLineDrawing(char* at) {
    if (lineDrawing_) at = std::copy(p_.exitLineDrawing.begin(), p_.exitLineDrawing.end(), at);
    lineDrawing_ = false;
    return at;
}

Cursor Painter::finalCursor() const {
    return Cursor{next_.cursorRow, std::min(next_.cursorColumn, kColumns), false};
}

Painter::Changes Painter::rowChanges(int row) const {
    if (last_ == nullptr) return Changes{1, kColumns};
    const Cell* a = &last_->at(row, 1);
    const Cell* b = &next_.at(row, 1);
    if (std::memcmp(a, b, sizeof(Cell) * kColumns) == 0) return {};
    Changes changes;
    for (int at = 0; at < kColumns && changes.first == 0; at += kCellsAWord) {
        if (cellWord(a + at) == cellWord(b + at)) continue;
        for (int column = at; column < at + kCellsAWord; ++column)
            if (!looksSame(a[column], b[column])) {
                changes.first = static_cast<int8_t>(column + 1);
                break;
            }
    }
    if (changes.first == 0) return {};
    for (int at = kColumns - kCellsAWord; changes.last == 0; at -= kCellsAWord) {
        if (cellWord(a + at) == cellWord(b + at)) continue;
        for (int column = at + kCellsAWord - 1; column >= at; --column)
            if (!looksSame(a[column], b[column])) {
                changes.last = static_cast<int8_t>(column + 1);
                break;
            }
    }
    return changes;
}

char* Painter::emit(char* bytes, const Node& from, const Node& step) {
    const Cursor at = from.cursor();
    const Cell& c = next_.at(row_, step.column);
    switch (step.action) {
        case kWriteAfterMove:
            bytes = writeMove(bytes, at, row_, step.column);
            [[fallthrough]];
        case kWriteHere:
            bytes = writePen(bytes, from.pen, c.attribute, p_.monochrome);
            bytes = writeGlyph(bytes, c.code);
            break;
        case kEraseCharacters:
            bytes = writeMove(bytes, at, row_, step.column);
            bytes = writePen(bytes, from.pen, static_cast<uint8_t>(step.pen), p_.monochrome);
            bytes = writeCounted(bytes, step.count, 'X');
            break;
        case kRepeat:
            bytes = writeCounted(bytes, step.count, 'b');
            break;
        case kEraseLine:
            bytes = writeMove(bytes, at, row_, step.column);
            bytes = writePen(bytes, from.pen, static_cast<uint8_t>(step.pen), p_.monochrome);
            *bytes++ = '\x1b';
            *bytes++ = '[';
            *bytes++ = 'K';
            break;
        default: break;
    }
    return bytes;
}

void Painter::emitPath(const RowPath& path) {
    const Cell* want = &next_.at(row_, 1);
    for (int i = 1; i < path.size; ++i) {
        const Node& from = path.nodes[i - 1];
        const Node& step = path.nodes[i];
        char* bytes = out_.room(stepRoom_);
        // Most steps write a glyph where the cursor stands, in the pen in
        // force, outside the line-drawing set.
        const Cell c = want[step.column - 1];
        const bool here = step.action == kWriteHere ||
                          (step.action == kWriteAfterMove && from.cursorRow == row_ &&
                           from.cursorColumn == step.column && !from.pending);
        if (here && from.pen == c.attribute && !lineDrawing_ && p_.lineDrawn[c.code] == 0)
            out_.wrote(p_.writeGlyph(bytes, c.code));
        else
            out_.wrote(emit(bytes, from, step));
    }
    out_.wrote(leaveLineDrawing(out_.room(stepRoom_)));
    const Node& end = path.nodes[path.size - 1];
    cursor_ = end.cursor();
    pen_ = end.pen;
}

// A row whose text moved left (a shorter title before the same tail):
// deleting characters (DCH) brings the tail into place, and the erase
// fills the row's end in the pen's colours. The shift is how far the
// end of the text moved within the changed part of the row; it is
// tried from the first change when it lines up enough changed cells.
Painter::Deletion Painter::likelyDeletion() const {
    if (!erase_ || pen_ == kUnknownPen || blinks(static_cast<uint8_t>(pen_)) || old_ == nullptr) return {};
    const int first = changes_[row_].first, last = changes_[row_].last;
    int oldEnd = last, newEnd = last;
    while (oldEnd >= first && isBlank(old_[oldEnd - 1])) --oldEnd;
    while (newEnd >= first && isBlank(next_.at(row_, newEnd))) --newEnd;
    const int k = oldEnd - newEnd;
    if (k < 1 || newEnd < first) return {};
    // Only changed cells count, and none is past the last change.
    int matches = 0;
    for (int column = first; column <= std::min(last, kColumns - k) && matches < kWorthADeletion; ++column)
        if (rowCellChanged(column) && looksSame(old_[column + k - 1], next_.at(row_, column))) ++matches;
    if (matches < kWorthADeletion) return {};
    return Deletion{first, k};
}

void Painter::paintRow(int row) {
    row_ = row;
    old_ = last_ == nullptr ? nullptr : &last_->at(row, 1);
    const Cell* want = &next_.at(row, 1);
    RowPath path;
    const int plain = search_.search(row, want, old_, cursor_, pen_, target_);
    search_.path(path);
    const Deletion deletion = likelyDeletion();
    if (deletion.count > 0) {
        // The row as the terminal has it after the deletion.
        std::array<Cell, kColumns> shifted{};
        for (int column = 1; column <= kColumns; ++column) {
            int from = column < deletion.column ? column : column + deletion.count;
            shifted[column - 1] = from <= kColumns ? old_[from - 1] : Cell{' ', static_cast<uint8_t>(pen_)};
        }
        const Cursor at{row_, deletion.column, false};
        const int prefix = moveSize(rowMoves_, moves(), cursor_, row_, deletion.column) + countedSize(deletion.count);
        if (prefix + search_.search(row, want, shifted.data(), at, pen_, target_) < plain) {
            char* bytes = writeMove(out_.room(stepRoom_), cursor_, row_, deletion.column);
            out_.wrote(writeCounted(bytes, deletion.count, 'P'));
            cursor_ = at;
            search_.path(path);
        }
    }
    emitPath(path);
}

}  // namespace zolt::render
