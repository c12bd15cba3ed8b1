#pragma once
// The search for the cheapest bytes that bring one row of the terminal up
// to date: a shortest path over the ways to paint it, weighed in bytes.
//
// How the search walks a row. A node says: every cell up to column c is
// right (in phase 0: as the terminal has it, or as written since), the
// cursor stands here, the pen is this, so many bytes so far. Each step from
// a node sends something and covers more of the row. A row of a book screen
// and the bytes the search finds for it, the cursor at the start on
// another row:
//
//   column   1          12     19       28       37         48          60     67   72
//   has      Titolo: Il nome della rosa              Anno: 1980         abcdefgh    x y
//   wants    Titolo: Il pendolo         ==========   Anno: 1788                     x y
//   changed             ^^^^^^^^^^ ^^^^ ^^^^^^^^^^          ^ ^         ^^^^^^^^
//
//   sent     ESC[12G pendolo_ ESC[8b = ESC[9b ESC[48G 788 ESC[17X      (_ a blank)
//
//   [start] --move + write: CHA 12, 'p'----> [12] -'e'-> ... -'o'-> [18] -' '-> [19]
//   [19] --REP: ESC[8b, 19 again over 20-27 (4 bytes)-----------------------> [27]
//        --straight on: ' ' over 20-27, unchanged 22 and 27 included (8)--> [27]
//        --ECH from the cursor: ESC[7X over 20-26, the last changed blank (4)
//          --> [26], then a move to 28 (5) before the '='
//   [27] -'='-> [28] --REP: ESC[9b-----------------------------------------> [37]
//   [37] --move + write: CHA 48, '7'-------------> [48] -'8'-> [49] -'8'-> [50]
//        (the unchanged 49 written again, 1 byte, rather than moved over: CUF 3)
//   [50] --ECH from the cursor: ESC[17X, the blanks up to the last change--> [67]
//        --EL: ESC[K in the blanks' colour, then phase 1 (below): "x y" again
//        --move + write, 60-67 as blanks, or ' ' and REP
//   [67] no change left: the end, costed with the move on to where the
//        painting of the next row starts (or to the shown cursor).
//
// The steps, from each node:
//   move + write  the next cell that needs writing, after the cheapest move
//                 there (render_moves.h), the pen if it differs (render_pen.h)
//   straight on   the cell under the cursor, though unchanged, when the cursor
//                 stands before the next cell that needs writing
//   REP           after a glyph, that glyph again over the alike cells that
//                 follow, up to one that needs writing or beyond; never into
//                 column 80, never a glyph of the line-drawing set
//   ECH           from the next needed cell or the cursor, over a run of
//                 blanks of one colour that ends before column 80; the cursor
//                 stays
//   EL            from the same places, to the row's end in the colour of
//                 one of the row's blanks (k): phase 1 + k, where only cells
//                 that are not blanks of that colour need writing, by the
//                 same steps but no erase
//
// Nodes are numbered by phase and column (`writtenId`, `echId`,
// `eraseLineId`); every step covers more cells or leaves phase 0, so one
// pass in order of the cells covered visits each node after every node that
// leads to it. The painter also weighs a deletion (DCH) before the row: the
// same search over the row as the terminal has it after the deletion.
#include <array>
#include <cstdint>
#include <vector>

#include "console/grid.h"
#include "console/render_moves.h"
#include "console/render_profile.h"

namespace zolt::render {

// A set of columns of a row, bit c for column c (1 to 80, 81 past the row's end).
__extension__ typedef unsigned __int128 ColumnSet;

enum Action : uint8_t { kStart, kWriteAfterMove, kWriteHere, kEraseCharacters, kEraseLine, kRepeat };

// The last column a repeat (REP) may fill. One that fills column 80 leaves
// terminals disagreeing on the held-back wrap, and after one that ends in
// column 79 some (libvterm) hold a wrap back at column 80 though nothing
// was written there: the cursor is then placed explicitly.
inline constexpr int kLastRepeated = kColumns - 1;

// One step of the search.
struct Node {
    int cost;
    int16_t previous;
    int16_t pen;
    int8_t covered;  // every cell up to this column is right
    int8_t cursorRow;
    int8_t cursorColumn;
    bool pending;
    uint8_t phase;   // 0: changed cells; 1 + k: after an EL in erase colour k
    uint8_t action;  // how this step was reached
    int8_t column;   // where the step writes or erases
    int8_t count;    // cells an ECH erases, or a REP repeats

    Cursor cursor() const { return Cursor{cursorRow, cursorColumn, pending}; }
};

// The steps of the cheapest path: the start node, then each step in order.
struct RowPath {
    std::array<Node, 3 * kColumns + 1> nodes;
    int size = 0;
};

// A glyph of the line-drawing set right after another costs its one byte:
// the shift in is already there, the shift out still to come. The shifts
// don't touch control sequences, so moves, pens and erases may come between.
inline int glyphCost(const TerminalProfile& p, const Cell* row, const Node& from, uint8_t code) {
    if (p.lineDrawn[code] != 0 && (from.action == kWriteAfterMove || from.action == kWriteHere) &&
        p.lineDrawn[row[from.column - 1].code] != 0)
        return 1;
    return p.size[code];
}

class RowSearch {
public:
    // `erase`: erases may be sent (the terminal erases in the pen's colours
    // and its content is known); `rowMoves`: the sizes of the moves along a
    // row for `moves`.
    RowSearch(const TerminalProfile& profile, bool erase, Moves moves, const RowMoveSizes& rowMoves);

    // The cheapest path over row `row`, whose cells are to become `want`
    // (80 cells) from `old` as the terminal has them (nullptr: unknown,
    // every cell written), starting from `from` with pen `pen`, and ending
    // on the way to `target` (unknown: anywhere). Returns its cost, the
    // move to `target` included.
    int search(int row, const Cell* want, const Cell* old, Cursor from, int pen, Cursor target);

    // The path the last search found.
    void path(RowPath& path) const;

private:
    using Columns = ColumnSet;
    // A shift of 128 bits takes several instructions, a look-up two loads.
    static constexpr Columns bit(int column) { return kBits[column]; }
    static constexpr std::array<Columns, 128> kBits = [] {
        std::array<Columns, 128> bits{};
        for (int column = 0; column < 128; ++column) bits[column] = Columns(1) << column;
        return bits;
    }();
    static constexpr Columns kRow = ((Columns(1) << (kColumns + 1)) - 1) & ~Columns(1);
    // The first column from `column` (0 to 81) on in `set`, kColumns + 1 for none.
    static int firstFrom(Columns set, int column) {
        const auto low = static_cast<uint64_t>(set), high = static_cast<uint64_t>(set >> 64);
        if (column < 64) {
            const uint64_t rest = low & (~uint64_t(0) << column);
            if (rest != 0) return __builtin_ctzll(rest);
            return high != 0 ? 64 + __builtin_ctzll(high) : kColumns + 1;
        }
        const uint64_t rest = high & (~uint64_t(0) << (column - 64));
        return rest != 0 ? 64 + __builtin_ctzll(rest) : kColumns + 1;
    }
    // The last column up to `column` (0 to 80) in `set`, 0 for none.
    static int lastUpTo(Columns set, int column) {
        const auto low = static_cast<uint64_t>(set), high = static_cast<uint64_t>(set >> 64);
        if (column >= 64) {
            const uint64_t rest = high & (~uint64_t(0) >> (127 - column));
            if (rest != 0) return 127 - __builtin_clzll(rest);
            return low != 0 ? 63 - __builtin_clzll(low) : 0;
        }
        const uint64_t rest = low & (~uint64_t(0) >> (63 - column));
        return rest != 0 ? 63 - __builtin_clzll(rest) : 0;
    }

    const Cell& cell(int column) const { return want_[column - 1]; }
    // Moves along the row from the table; those from the start (another
    // row, a held-back wrap) kept by column as they are planned.
    int moveSize(Cursor from, int row, int column) {
        if (from.row == row && !from.pending) return rowMoves_.size[from.column][column];
        return keptMoveSize(from, row, column);
    }
    int moveAlong(const Node& from, bool onRow, int column) {
        if (onRow && !from.pending) return rowMoves_.size[from.cursorColumn][column];
        return moveSize(from.cursor(), row_, column);
    }
    [[gnu::noinline]] int keptMoveSize(Cursor from, int row, int column) {
        if (row == target_.row && column == target_.column && from.row == row_) {
            int16_t& kept = targetMoves_[from.pending][from.column];
            if (kept < 0) kept = int16_t(plannedSize(from, row, column));
            return kept;
        }
        if (row != row_ || from.row != start_.row || from.column != start_.column || from.pending != start_.pending)
            return plannedSize(from, row, column);
        int16_t& kept = startMoves_[column];
        if (kept < 0) kept = int16_t(plannedSize(from, row, column));
        return kept;
    }
    // A planned move's size, kept for the searches that follow: the next
    // row's search starts where this one's painting ends, and a deletion's
    // trial ends on the way to the same place. The tab stops are only ever
    // added to while a search lives: their number tells them apart.
    int plannedSize(Cursor from, int row, int column) {
        if (from.row < 0 || from.row > kRows || from.column < 0 || from.column > kColumns)
            return planMove(from, row, column, moves_).size;
        const uint32_t stops = moves_.tabs != nullptr ? moves_.tabs->upTo[kColumns] : 0;
        const uint32_t key = uint32_t(from.row) | uint32_t(from.column) << 5 | uint32_t(from.pending) << 12 |
                             uint32_t(row) << 13 | uint32_t(column) << 18 | stops << 25;
        PlannedMove& kept = planned_[(key * 2654435761u) >> 26];
        if (kept.key != key) kept = PlannedMove{key, planMove(from, row, column, moves_).size};
        return kept.size;
    }
    struct PlannedMove {
        uint32_t key = ~uint32_t(0);  // no move has this one
        int size = 0;
    };

    // Node ids: 0 the start, 1-80 a cell written in phase 0, 81-160 an ECH
    // from a column; then for each erase colour 160 more: an EL at a column,
    // and a cell written after it.
    static int writtenId(int phase, int column) { return phase == 0 ? column : phaseBase(phase) + kColumns + column; }
    static int echId(int column) { return kColumns + column; }
    static int eraseLineId(int phase, int column) { return phaseBase(phase) + column; }
    static int phaseBase(int phase) { return 2 * kColumns + 1 + (phase - 1) * 2 * kColumns; }

    bool reached(int id) const { return stamps_[id] == stamp_; }
    // The next cell from `column` on that needs writing in `phase`.
    int nextNeed(int phase, int column) const { return firstFrom(need_[phase], column); }
    // The last cell of the run of blanks in one erase colour from `column`
    // (0 when the cell there is not such a blank).
    int runEnd(int column) const;
    // A column from which the cursor reaches `column` cheaply (the row's
    // start, a tab stop) at most a few cells before it; 0 for none.
    int cheapBefore(int column) const;

    void prepareRow(Cursor from);
    // Whether reaching node `to` at `cost` is cheaper than any way found before.
    bool improves(int to, int cost) const { return !reached(to) || cost < nodes_[to].cost; }
    void reach(int from, int to, int cost, Cursor cursor, int pen, int covered, int phase, Action action, int column,
               int count = 0);
    Cursor afterWriting(int column) const;
    // `onRow`: node `from`'s cursor is on the row.
    void write(int from, int column, int phase, bool moving, bool onRow);
    void erase(int from, int start, int nextNeed, bool onRow);
    void repeat(int from, int nextNeed);
    void expand(int id, bool start = false);

    const TerminalProfile& p_;
    const bool erase_;
    const Moves moves_;
    const RowMoveSizes& rowMoves_;
    std::vector<Node>& nodeRoom_;
    std::vector<uint32_t>& stampRoom_;
    Node* nodes_ = nullptr;       // the room's, for the search under way
    uint32_t* stamps_ = nullptr;  // a node is reached in this search when its stamp is `stamp_`
    uint32_t stamp_ = 0;

    int row_ = 1;
    const Cell* want_ = nullptr;
    const Cell* old_ = nullptr;  // the row the terminal has, nullptr when unknown
    Cursor target_;
    Cursor start_;
    int lowest_ = 1;
    std::array<uint8_t, kColumns> eraseColour_{};
    int eraseColours_ = 0;
    std::array<Columns, kColumns + 1> need_{};  // per phase, the cells that need writing
    Columns changed_ = 0;
    Columns erasable_ = 0;    // blanks an erase can leave, from `lowest_` on
    Columns runStops_ = 0;    // cells that end a run of blanks in one erase colour when it reaches them
    Columns unlikeNext_ = 0;  // cells not alike the next one, and column 80
    Columns slots_ = 0;       // the cells covered up to by the nodes reached
    std::array<Columns, kColumns + 1> echAt_{};  // the ECH nodes reached, by the cell they cover up to
    std::array<int16_t, kColumns + 2> startMoves_{};  // from the start node to a column of the row
    std::array<std::array<int16_t, kColumns + 2>, 2> targetMoves_{};  // from a column (a wrap held back or not) to the target
    std::array<PlannedMove, 64> planned_{};
    int best_ = -1;
    int bestCost_ = 0;
};

}  // namespace zolt::render
