#include "console/render_row_search.h"

#include <algorithm>
#include <limits>

namespace zolt::render {
namespace {

constexpr int kInfinity = std::numeric_limits<int>::max() / 2;

// The cells before a needed one that may be written again after a cheap
// move to the first of them.
constexpr int kMostWrittenAgain = 3;

// The room for the search, kept from one update to the next so that an
// update allocates nothing once it has warmed up.
std::vector<Node>& searchNodes() {
    thread_local std::vector<Node> nodes;
    return nodes;
}

// The cost of reaching each node, for the search under way.
std::vector<int>& searchCosts() {
    thread_local std::vector<int> costs;
    return costs;
}

// For each phase of the row under search, the next cell that needs writing.
std::vector<std::array<int, kColumns + 2>>& searchNextNeed() {
    thread_local std::vector<std::array<int, kColumns + 2>> nextNeed;
    return nextNeed;
}

}  // namespace

RowSearch::RowSearch(const TerminalProfile& profile, bool erase, Moves moves, const RowMoveSizes& rowMoves)
    : p_(profile),
      erase_(erase),
      moves_(moves),
      rowMoves_(rowMoves),
      nodes_(searchNodes()),
      costs_(searchCosts()),
      nextNeed_(searchNextNeed()) {}

[[gnu::always_inline]] inline void RowSearch::relax(int from, int to, int size, Cursor cursor, int pen, int covered,
                                                    int phase, Action action, int column, int count) {
    int cost = costs_[from] + size;
    if (cost >= costs_[to]) return;
    costs_[to] = cost;
    nodes_[to] = Node{cost,
                      int16_t(from),
                      int16_t(pen),
                      int8_t(covered),
                      int8_t(cursor.row),
                      int8_t(cursor.column),
                      cursor.pending,
                      uint8_t(phase),
                      uint8_t(action),
                      int8_t(column),
                      int8_t(count)};
}

inline Cursor RowSearch::afterWriting(int column) const {
    return column == kColumns ? Cursor{row_, kColumns, true} : Cursor{row_, column + 1, false};
}

[[gnu::always_inline]] inline void RowSearch::write(int from, int column, int phase, bool moving) {
    const Node& n = nodes_[from];
    const Cell& c = cell(column);
    int size = (moving ? moveSize(n.cursor(), row_, column) : 0) + selectPen(n.pen, c.attribute, nullptr, p_.monochrome) +
               glyphCost(p_, want_, n, c.code);
    relax(from, writtenId(phase, column), size, afterWriting(column), c.attribute, column, phase,
          moving ? kWriteAfterMove : kWriteHere, column);
}

// Erases from `start` when the cells from there all are blanks of one
// colour up to the next needed cell.
[[gnu::always_inline]] inline void RowSearch::erase(int from, int start, int nextNeed) {
    const Node& n = nodes_[from];
    const Cursor at = n.cursor();
    const Cell& first = cell(start);
    const int toStart = moveSize(at, row_, start);
    const int end = runEnd_[start];
    if (end >= nextNeed && end < kColumns) {
        int lastNeed = lastChanged_[end];
        int count = lastNeed - start + 1;
        relax(from, echId(start), toStart + selectPen(n.pen, first.attribute, nullptr, p_.monochrome) + countedSize(count),
              Cursor{row_, start, false}, first.attribute, lastNeed, 0, kEraseCharacters, start, count);
    }
    for (int k = 0; k < eraseColours_; ++k) {
        uint8_t colour = eraseColour_[k];
        relax(from, eraseLineId(k + 1, start), toStart + selectPen(n.pen, colour, nullptr, p_.monochrome) + 3, Cursor{row_, start, false},
              colour, start - 1, k + 1, kEraseLine, start);
    }
}

// After a glyph, the same cell again over the cells that follow while
// they are alike, when one of them needs writing. Not for a glyph of
// the line-drawing set, whose repetition not every terminal shifts.
void RowSearch::repeat(int from, int nextNeed) {
    const Node& n = nodes_[from];
    if ((n.action != kWriteAfterMove && n.action != kWriteHere) || n.column >= kLastRepeated) return;
    if (p_.lineDrawn[cell(n.column).code] != 0) return;
    int end = std::min(sameUpTo_[n.column], kLastRepeated);
    // Stopping short of column 79 leaves column 80 to be written straight on.
    if (end == kLastRepeated && nextNeed_[n.phase][kColumns] == kColumns) --end;
    if (nextNeed > end) return;
    const int count = end - n.column;
    const Cursor after = end == kLastRepeated ? Cursor{row_, kColumns, true} : Cursor{row_, end + 1, false};
    relax(from, writtenId(n.phase, end), countedSize(count), after, n.pen, end, n.phase, kRepeat, end, count);
}

[[gnu::always_inline]] inline void RowSearch::expand(int id) {
    const Node& n = nodes_[id];
    if (costs_[id] >= kInfinity) return;
    const int phase = n.phase;
    const int nextNeed = nextNeed_[phase][n.covered + 1];
    const Cursor at = n.cursor();
    if (nextNeed > kColumns) {
        if (target_.row == row_ && !at.pending && at.row == row_ && at.column > n.covered &&
            at.column < target_.column)
            write(id, at.column, phase, false);
        int cost = costs_[id] + (target_.known() ? moveSize(at, target_.row, target_.column) : 0);
        if (best_ < 0 || cost < bestCost_) {
            best_ = id;
            bestCost_ = cost;
        }
        return;
    }
    if (p_.repeats) repeat(id, nextNeed);
    // Straight on from the cursor, over cells that need no change.
    bool fromHere = at.row == row_ && !at.pending && at.column > n.covered && at.column < nextNeed;
    write(id, nextNeed, phase, true);
    if (fromHere) write(id, at.column, phase, false);
    // Or a move to a column the cursor reaches cheaply (the row's start, a
    // tab stop) just before, and the cells from there written again.
    const int before = cheapBefore_[nextNeed];
    if (before > n.covered && !(fromHere && at.column >= before)) write(id, before, phase, true);
    if (phase == 0 && erase_) {
        erase(id, nextNeed, nextNeed);
        if (fromHere) erase(id, at.column, nextNeed);
    }
}

// What the search needs of the row, worked out once: the erase colours
// (the colours of its blanks), for each phase the next cell that needs
// writing, the runs of blanks in one colour, the last change up to a column.
// Columns left of the first change, and of the cursor when it stands on
// this row, start no step: facts of the row are needed from `lowest_` on.
void RowSearch::prepareRow(Cursor from) {
    // Per cell, once: whether it differs from what the terminal has, and
    // the colour an erase could leave it in (kNoErase where none can).
    constexpr int kNoErase = 256;
    std::array<bool, kColumns + 2> changedAt{};
    std::array<int16_t, kColumns + 2> eraseAs{};
    lowest_ = kColumns + 1;
    for (int column = kColumns; column >= 1; --column) {
        changedAt[column] = rowCellChanged(column);
        if (changedAt[column]) lowest_ = column;
    }
    if (from.row == row_ && !from.pending) lowest_ = std::min(lowest_, from.column);
    // A few cells before the first change may be written again after a
    // cheap move (see cheapBefore_): their facts are needed too.
    lowest_ = std::max(1, lowest_ - kMostWrittenAgain);
    for (int column = lowest_; column <= kColumns; ++column) {
        const Cell& c = cell(column);
        eraseAs[column] = int16_t(erase_ && canErase(c) ? c.attribute : kNoErase);
    }
    eraseAs[kColumns + 1] = kNoErase;

    // The colours an erase to the row's end could usefully leave: those
    // of blanks from `lowest_` on (an erase in another colour would only
    // make more cells to write).
    eraseColours_ = 0;
    echFirst_.fill(0);
    for (int column = lowest_; column <= kColumns; ++column) {
        const int colour = eraseAs[column];
        if (colour != kNoErase &&
            std::find(eraseColour_.begin(), eraseColour_.begin() + eraseColours_, colour) ==
                eraseColour_.begin() + eraseColours_)
            eraseColour_[eraseColours_++] = static_cast<uint8_t>(colour);
    }
    nextNeed_.resize(static_cast<std::size_t>(eraseColours_) + 1);
    for (int phase = 0; phase <= eraseColours_; ++phase) {
        auto& next = nextNeed_[phase];
        next[kColumns + 1] = kColumns + 1;
        const int colour = phase == 0 ? kNoErase : eraseColour_[phase - 1];
        for (int column = kColumns; column >= lowest_; --column) {
            bool need = phase == 0 ? changedAt[column] : eraseAs[column] != colour;
            next[column] = need ? column : next[column + 1];
        }
        for (int column = 1; column < lowest_; ++column) next[column] = next[lowest_];
    }
    int cheap = lowest_ == 1 ? 0 : -kColumns;  // the last column before, cheap to reach
    for (int column = lowest_; column <= kColumns; ++column) {
        cheapBefore_[column] = column - cheap <= kMostWrittenAgain ? cheap : 0;
        if (column == 1 || (moves_.tabs != nullptr && moves_.tabs->at(column))) cheap = column;
    }
    startMoves_.fill(-1);
    for (auto& kept : targetMoves_) kept.fill(-1);
    if (p_.repeats) {
        sameUpTo_[kColumns] = kColumns;
        for (int column = kColumns - 1; column >= lowest_; --column)
            sameUpTo_[column] = looksSame(cell(column + 1), cell(column)) ? sameUpTo_[column + 1] : column;
    }
    if (!erase_) return;
    for (int column = kColumns; column >= lowest_; --column) {
        runEnd_[column] = 0;
        if (eraseAs[column] == kNoErase) continue;
        runEnd_[column] = eraseAs[column + 1] == eraseAs[column] ? runEnd_[column + 1] : column;
    }
    lastChanged_[lowest_ - 1] = 0;
    for (int column = lowest_; column <= kColumns; ++column)
        lastChanged_[column] = changedAt[column] ? column : lastChanged_[column - 1];
    // An ECH from a column always ends at the same cell: the ECH nodes
    // listed by the column they cover up to, for the visiting order.
    for (int start = kColumns; start >= lowest_; --start) {
        if (runEnd_[start] == 0 || runEnd_[start] == kColumns) continue;
        int covered = lastChanged_[runEnd_[start]];
        if (covered < start) continue;
        echNext_[start] = echFirst_[covered];
        echFirst_[covered] = start;
    }
}

int RowSearch::search(int row, const Cell* want, const Cell* old, Cursor from, int pen, Cursor target) {
    row_ = row;
    want_ = want;
    old_ = old;
    target_ = target;
    start_ = from;
    prepareRow(from);
    // Only the costs say which nodes are reached; a node's fields are
    // written when it is.
    const std::size_t count = static_cast<std::size_t>(phaseBase(eraseColours_ + 1)) + 1;
    costs_.assign(count, kInfinity);
    if (nodes_.size() < count) nodes_.resize(count);
    costs_[0] = 0;
    nodes_[0] = Node{0, -1, int16_t(pen), 0, int8_t(from.row), int8_t(from.column), from.pending, 0, kStart, 0, 0};
    best_ = -1;

    // Every step covers more cells or leaves phase 0, so this order
    // visits each node after all the nodes that lead to it. Nodes left
    // of `lowest_` are never reached.
    const int first = std::max(0, lowest_ - 1);
    if (first > 0) expand(0);
    for (int covered = first; covered <= kColumns; ++covered) {
        if (covered == 0) expand(0);
        else expand(writtenId(0, covered));
        for (int start = echFirst_[covered]; start != 0; start = echNext_[start]) expand(echId(start));
        for (int phase = 1; phase <= eraseColours_; ++phase) {
            if (covered < kColumns) expand(eraseLineId(phase, covered + 1));
            if (covered > 0) expand(writtenId(phase, covered));
        }
    }
    return bestCost_;
}

void RowSearch::path(RowPath& path) const {
    std::array<int, 3 * kColumns + 1> ids{};
    int steps = 0;
    for (int id = best_; id >= 0; id = nodes_[id].previous) ids[steps++] = id;
    path.size = steps;
    for (int i = 0; i < steps; ++i) path.nodes[i] = nodes_[ids[steps - 1 - i]];
}

}  // namespace zolt::render
