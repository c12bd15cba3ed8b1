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
      nodeRoom_(searchNodes()),
      stampRoom_(searchStamps()) {}

[[gnu::always_inline]] inline void RowSearch::reach(int from, int to, int cost, Cursor cursor, int pen, int covered,
                                                    int phase, Action action, int column, int count) {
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

[[gnu::always_inline]] inline void RowSearch::write(int from, int column, int phase, bool moving, bool onRow) {
    const Node& n = nodes_[from];
    const Cell& c = cell(column);
    const int cost = n.cost + (moving ? moveAlong(n, onRow, column) : 0) +
                     selectPen(n.pen, c.attribute, nullptr, p_.monochrome) + glyphCost(p_, want_, n, c.code);
    const int to = writtenId(phase, column);
    if (improves(to, cost))
        reach(from, to, cost, afterWriting(column), c.attribute, column, phase, moving ? kWriteAfterMove : kWriteHere,
              column);
}

// Erases from `start` when the cells from there all are blanks of one
// colour up to the next needed cell.
[[gnu::always_inline]] inline void RowSearch::erase(int from, int start, int nextNeed, bool onRow) {
    const Node& n = nodes_[from];
    const Cell& first = cell(start);
    const int toStart = moveAlong(n, onRow, start);
    const int end = runEnd(start);
    if (end >= nextNeed && end < kColumns) {
        int lastNeed = lastUpTo(changed_, end);
        int count = lastNeed - start + 1;
        const int cost = n.cost + toStart + selectPen(n.pen, first.attribute, nullptr, p_.monochrome) + countedSize(count);
        if (improves(echId(start), cost))
            reach(from, echId(start), cost, Cursor{row_, start, false}, first.attribute, lastNeed, 0, kEraseCharacters,
                  start, count);
        echAt_[lastNeed] |= bit(start);
    }
    for (int k = 0; k < eraseColours_; ++k) {
        const uint8_t colour = eraseColour_[k];
        const int cost = n.cost + toStart + selectPen(n.pen, colour, nullptr, p_.monochrome) + 3;
        if (improves(eraseLineId(k + 1, start), cost))
            reach(from, eraseLineId(k + 1, start), cost, Cursor{row_, start, false}, colour, start - 1, k + 1, kEraseLine,
                  start);
    }
}

// After a glyph, the same cell again over the cells that follow while
// they are alike, when one of them needs writing. Not for a glyph of
// the line-drawing set, whose repetition not every terminal shifts.
[[gnu::always_inline]] inline void RowSearch::repeat(int from, int nextNeed) {
    const Node& n = nodes_[from];
    if ((n.action != kWriteAfterMove && n.action != kWriteHere) || n.column >= kLastRepeated) return;
    if (nextNeed > kLastRepeated || p_.lineDrawn[cell(n.column).code] != 0) return;
    int end = std::min(firstFrom(unlikeNext_, n.column), kLastRepeated);
    // Stopping short of column 79 leaves column 80 to be written straight on.
    if (end == kLastRepeated && (need_[n.phase] & bit(kColumns)) != 0) --end;
    if (nextNeed > end) return;
    const int count = end - n.column;
    const Cursor after = end == kLastRepeated ? Cursor{row_, kColumns, true} : Cursor{row_, end + 1, false};
    const int cost = n.cost + countedSize(count);
    if (improves(writtenId(n.phase, end), cost))
        reach(from, writtenId(n.phase, end), cost, after, n.pen, end, n.phase, kRepeat, end, count);
}

[[gnu::noinline]] void RowSearch::expand(int id, bool start) {
    const Node& n = nodes_[id];
    const int phase = n.phase;
    const int nextNeed = this->nextNeed(phase, n.covered + 1);
    const Cursor at = n.cursor();
    // Every step leaves the cursor on the row: only the start may not.
    const bool onRow = !start || at.row == row_;
    if (nextNeed > kColumns) {
        if (target_.row == row_ && !at.pending && at.row == row_ && at.column > n.covered &&
            at.column < target_.column)
            write(id, at.column, phase, false, onRow);
        int cost = n.cost + (target_.known() ? moveSize(at, target_.row, target_.column) : 0);
        if (best_ < 0 || cost < bestCost_) {
            best_ = id;
            bestCost_ = cost;
        }
        return;
    }
    if (p_.repeats) repeat(id, nextNeed);
    // Straight on from the cursor, over cells that need no change.
    bool fromHere = onRow && !at.pending && at.column > n.covered && at.column < nextNeed;
    write(id, nextNeed, phase, true, onRow);
    if (fromHere) write(id, at.column, phase, false, onRow);
    // Or a move to a column the cursor reaches cheaply (the row's start, a
    // tab stop) just before, and the cells from there written again.
    const int before = cheapBefore(nextNeed);
    if (before > n.covered && !(fromHere && at.column >= before)) write(id, before, phase, true, onRow);
    if (phase == 0 && erase_) {
        erase(id, nextNeed, nextNeed, onRow);
        if (fromHere) erase(id, at.column, nextNeed, onRow);
    }
}

inline int RowSearch::runEnd(int column) const {
    if ((erasable_ & bit(column)) == 0) return 0;
    return firstFrom(runStops_, column + 1) - 1;
}

// The last of the row's start and the tab stops (when moves use them)
// from `lowest_` on and at most a few cells before `column`: the stops
// counted up to each column tell at once whether there is one.
inline int RowSearch::cheapBefore(int column) const {
    const int low = std::max(lowest_, column - kMostWrittenAgain);
    if (moves_.tabs != nullptr && column - 1 >= 2) {
        const TabStops& tabs = *moves_.tabs;
        const int first = std::max(low, 2);
        if (first <= column - 1 && tabs.upTo[column - 1] != tabs.upTo[first - 1])
            for (int at = column - 1;; --at)
                if (tabs.at(at)) return at;
    }
    return low == 1 && column >= 2 ? 1 : 0;
}

namespace {

// The cells of a row that differ from what the terminal has: bit c for
// column c. Four cells are compared at a time where they are the same.
inline ColumnSet changedCells(const Cell* want, const Cell* old) {
    ColumnSet changed = 0;
    for (int first = 0; first < kColumns; first += kCellsAWord) {
        if (cellWord(want + first) == cellWord(old + first)) continue;
        for (int i = first; i < first + kCellsAWord; ++i)
            if (!looksSame(want[i], old[i])) changed |= ColumnSet(1) << (i + 1);
    }
    return changed;
}

// The facts of cells `first` to `last` (at most 64 columns, bit 0 for
// `first`): blanks an erase can leave, not alike the next cell, a colour
// other than the cell before's.
struct CellFacts {
    uint64_t erasable = 0, unlike = 0, newColour = 0;
};

inline CellFacts cellFacts(const Cell* want, int first, int last) {
    CellFacts f;
    for (int column = first; column <= last; ++column) {
        const Cell& c = want[column - 1];
        const uint64_t at = uint64_t(1) << (column - first);
        if (canErase(c)) f.erasable |= at;
        if (column > 1 && want[column - 2].attribute != c.attribute) f.newColour |= at;
        if (column < kColumns && !looksSame(want[column], c)) f.unlike |= at;
    }
    return f;
}

}  // namespace

// What the search needs of the row, worked out once as sets of columns:
// the cells that differ from what the terminal has, the blanks an erase
// can leave and their colours (the erase colours), the cells not alike the
// next one, and for each phase the cells that need writing. Columns left of
// the first change, and of the cursor when it stands on this row, start no
// step: facts of the row are needed from `lowest_` on.
void RowSearch::prepareRow(Cursor from) {
    const Columns changed = old_ == nullptr ? kRow : changedCells(want_, old_);
    changed_ = changed;
    lowest_ = firstFrom(changed, 1);
    if (from.row == row_ && !from.pending) lowest_ = std::min(lowest_, from.column);
    // A few cells before the first change may be written again after a
    // cheap move (see cheapBefore): their facts are needed too.
    lowest_ = std::max(1, lowest_ - kMostWrittenAgain);
    const Columns fromLowest = kRow & ~(bit(lowest_) - 1);
    // Bit c of the facts for column c, from `lowest_` on.
    CellFacts low, high;
    if (lowest_ < 64) low = cellFacts(want_, lowest_, 63);
    high = cellFacts(want_, std::max(lowest_, 64), kColumns);
    const int highFirst = std::max(lowest_, 64);
    auto join = [&](uint64_t l, uint64_t h) {
        return (lowest_ < 64 ? Columns(l) << lowest_ : Columns(0)) | (Columns(h) << highFirst);
    };
    unlikeNext_ = join(low.unlike, high.unlike) | bit(kColumns);
    need_[0] = changed;

    // The colours an erase to the row's end could usefully leave: those
    // of blanks from `lowest_` on (an erase in another colour would only
    // make more cells to write), in the order they first come; the blanks
    // of each taken a run at a time.
    eraseColours_ = 0;
    const Columns erasable = erase_ ? join(low.erasable, high.erasable) & fromLowest : 0;
    erasable_ = erasable;
    runStops_ = ~erasable | join(low.newColour, high.newColour);
    std::array<Columns, kColumns> sets;
    for (Columns rest = erasable; rest != 0;) {
        const int start = firstFrom(rest, 1);
        const int end = firstFrom(runStops_, start + 1) - 1;
        const Columns run = (bit(end + 1) - 1) & ~(bit(start) - 1);
        rest &= ~run;
        const uint8_t colour = cell(start).attribute;
        int k = 0;
        while (k < eraseColours_ && eraseColour_[k] != colour) ++k;
        if (k == eraseColours_) {
            eraseColour_[eraseColours_++] = colour;
            sets[k] = 0;
        }
        sets[k] |= run;
    }
    for (int k = 0; k < eraseColours_; ++k) need_[k + 1] = fromLowest & ~sets[k];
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
    if (nodeRoom_.size() < count) {
        nodeRoom_.resize(count);
        stampRoom_.resize(count);
    }
    nodes_ = nodeRoom_.data();
    stamps_ = stampRoom_.data();
    uint32_t& stamp = searchStamp();
    if (++stamp == 0) {
        std::fill(stampRoom_.begin(), stampRoom_.end(), 0);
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
    expand(0, true);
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
    int steps = 0;
    const std::vector<Node>& nodes = nodeRoom_;
    for (int id = best_; id >= 0; id = nodes[id].previous) ++steps;
    path.size = steps;
    for (int id = best_; id >= 0; id = nodes[id].previous) path.nodes[--steps] = nodes[id];
}

}  // namespace zolt::render
