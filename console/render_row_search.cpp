#include "console/render_row_search.h"

#include <algorithm>

namespace zolt::render {
namespace {

// The cells before a needed one that may be written again after a cheap
// move to the first of them.
constexpr int kMostWrittenAgain = 3;

// The room for the search, kept from one update to the next so that an
// update allocates nothing once it has warmed up.
std::vector<Node>& searchNodes() {
    thread_local std::vector<Node> nodes;
    return nodes;
}

// Which nodes the search under way has reached.
std::vector<uint32_t>& searchStamps() {
    thread_local std::vector<uint32_t> stamps;
    return stamps;
}

uint32_t& searchStamp() {
    thread_local uint32_t stamp = 0;
    return stamp;
}

}  // namespace

RowSearch::RowSearch(const TerminalProfile& profile, bool erase, Moves moves, const RowMoveSizes& rowMoves)
    : p_(profile),
      erase_(erase),
      moves_(moves),
      rowMoves_(rowMoves),
      nodes_(searchNodes()),
      stamps_(searchStamps()) {}

[[gnu::always_inline]] inline void RowSearch::relax(int from, int to, int size, Cursor cursor, int pen, int covered,
                                                    int phase, Action action, int column, int count) {
    const int cost = nodes_[from].cost + size;
    if (reached(to) && cost >= nodes_[to].cost) return;
    stamps_[to] = stamp_;
    slots_ |= bit(covered);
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
    const int end = runEnd(start);
    if (end >= nextNeed && end < kColumns) {
        int lastNeed = lastUpTo(changed_, end);
        int count = lastNeed - start + 1;
        relax(from, echId(start), toStart + selectPen(n.pen, first.attribute, nullptr, p_.monochrome) + countedSize(count),
              Cursor{row_, start, false}, first.attribute, lastNeed, 0, kEraseCharacters, start, count);
        echAt_[lastNeed] |= bit(start);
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
    int end = std::min(firstFrom(unlikeNext_, n.column), kLastRepeated);
    // Stopping short of column 79 leaves column 80 to be written straight on.
    if (end == kLastRepeated && (need_[n.phase] & bit(kColumns)) != 0) --end;
    if (nextNeed > end) return;
    const int count = end - n.column;
    const Cursor after = end == kLastRepeated ? Cursor{row_, kColumns, true} : Cursor{row_, end + 1, false};
    relax(from, writtenId(n.phase, end), countedSize(count), after, n.pen, end, n.phase, kRepeat, end, count);
}

[[gnu::always_inline]] inline void RowSearch::expand(int id) {
    const Node& n = nodes_[id];
    const int phase = n.phase;
    const int nextNeed = this->nextNeed(phase, n.covered + 1);
    const Cursor at = n.cursor();
    if (nextNeed > kColumns) {
        if (target_.row == row_ && !at.pending && at.row == row_ && at.column > n.covered &&
            at.column < target_.column)
            write(id, at.column, phase, false);
        int cost = n.cost + (target_.known() ? moveSize(at, target_.row, target_.column) : 0);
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
    const int before = cheapBefore(nextNeed);
    if (before > n.covered && !(fromHere && at.column >= before)) write(id, before, phase, true);
    if (phase == 0 && erase_) {
        erase(id, nextNeed, nextNeed);
        if (fromHere) erase(id, at.column, nextNeed);
    }
}

inline int RowSearch::runEnd(int column) const {
    if ((erasable_ & bit(column)) == 0) return 0;
    return firstFrom(~eraseSets_[colourOf_[column]], column) - 1;
}

inline int RowSearch::cheapBefore(int column) const {
    for (int before = column - 1; before >= std::max(lowest_, column - kMostWrittenAgain); --before)
        if (before == 1 || (moves_.tabs != nullptr && moves_.tabs->at(before))) return before;
    return 0;
}

// What the search needs of the row, worked out once as sets of columns:
// the cells that differ from what the terminal has, the blanks an erase
// can leave and their colours (the erase colours), the cells not alike the
// next one, and for each phase the cells that need writing. Columns left of
// the first change, and of the cursor when it stands on this row, start no
// step: facts of the row are needed from `lowest_` on.
void RowSearch::prepareRow(Cursor from) {
    Columns changed = 0, erasable = 0, unlike = bit(kColumns);
    for (int column = 1; column <= kColumns; ++column) {
        const Cell& c = cell(column);
        if (old_ == nullptr || !looksSame(old_[column - 1], c)) changed |= bit(column);
        if (canErase(c)) erasable |= bit(column);
        if (column < kColumns && !looksSame(want_[column], c)) unlike |= bit(column);
    }
    changed_ = changed;
    unlikeNext_ = unlike;
    lowest_ = firstFrom(changed, 1);
    if (from.row == row_ && !from.pending) lowest_ = std::min(lowest_, from.column);
    // A few cells before the first change may be written again after a
    // cheap move (see cheapBefore): their facts are needed too.
    lowest_ = std::max(1, lowest_ - kMostWrittenAgain);
    const Columns fromLowest = kRow & ~(bit(lowest_) - 1);
    need_[0] = changed;

    // The colours an erase to the row's end could usefully leave: those
    // of blanks from `lowest_` on (an erase in another colour would only
    // make more cells to write), in the order they first come.
    eraseColours_ = 0;
    erasable_ = erase_ ? erasable & fromLowest : 0;
    for (Columns rest = erasable_; rest != 0; rest &= rest - 1) {
        const int column = firstFrom(rest, 1);
        const uint8_t colour = cell(column).attribute;
        int k = 0;
        while (k < eraseColours_ && eraseColour_[k] != colour) ++k;
        if (k == eraseColours_) {
            eraseColour_[eraseColours_++] = colour;
            eraseSets_[k] = 0;
        }
        eraseSets_[k] |= bit(column);
        colourOf_[column] = uint8_t(k);
    }
    for (int k = 0; k < eraseColours_; ++k) need_[k + 1] = fromLowest & ~eraseSets_[k];
    startMoves_.fill(-1);
    for (auto& kept : targetMoves_) kept.fill(-1);
}

int RowSearch::search(int row, const Cell* want, const Cell* old, Cursor from, int pen, Cursor target) {
    row_ = row;
    want_ = want;
    old_ = old;
    target_ = target;
    start_ = from;
    prepareRow(from);
    // Only the stamps say which nodes are reached; a node's fields are
    // written when it is.
    const std::size_t count = static_cast<std::size_t>(phaseBase(eraseColours_ + 1)) + 1;
    if (nodes_.size() < count) {
        nodes_.resize(count);
        stamps_.resize(count);
    }
    uint32_t& stamp = searchStamp();
    if (++stamp == 0) {
        std::fill(stamps_.begin(), stamps_.end(), 0);
        stamp = 1;
    }
    stamp_ = stamp;
    stamps_[0] = stamp_;
    nodes_[0] = Node{0, -1, int16_t(pen), 0, int8_t(from.row), int8_t(from.column), from.pending, 0, kStart, 0, 0};
    best_ = -1;
    slots_ = 0;

    // Every step covers more cells or leaves phase 0, so this order
    // visits each node after all the nodes that lead to it: by the cells
    // covered, then a cell written in phase 0, the ECHs from left to right,
    // and for each erase colour the EL just after and the cell written.
    // Nodes left of `lowest_` are never reached; the cells covered that no
    // reached node has are passed over.
    expand(0);
    for (int covered = std::max(0, lowest_ - 1);; ++covered) {
        covered = firstFrom(slots_, covered);
        if (covered > kColumns) break;
        if (covered > 0 && reached(writtenId(0, covered))) expand(writtenId(0, covered));
        for (Columns ech = echAt_[covered]; ech != 0; ech &= ech - 1) expand(echId(firstFrom(ech, 0)));
        echAt_[covered] = 0;
        for (int phase = 1; phase <= eraseColours_; ++phase) {
            if (covered < kColumns && reached(eraseLineId(phase, covered + 1))) expand(eraseLineId(phase, covered + 1));
            if (covered > 0 && reached(writtenId(phase, covered))) expand(writtenId(phase, covered));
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
