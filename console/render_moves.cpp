/*
 * Finds the shortest way to move the cursor between two places and writes its bytes, as two
 * separate steps. planMove weighs sizes alone and returns a Move that records the kinds of its
 * parts but not the distances, so writeMove must be given the same start and target to work them
 * out again. RowMoveSizes tabulates moves along one row through the same horizontalPart, which
 * keeps the table and the plan in agreement. The size formulas must match what the writers emit,
 * since the choice rests on them.
 */
#include "console/render_moves.h"

#include <algorithm>
#include <cstdlib>

namespace zolt::render {

void appendPosition(std::string& s, int row, int column) {
    char bytes[kMostMoveBytes];
    s.append(bytes, static_cast<std::size_t>(writePosition(bytes, row, column) - bytes));
}

// A coordinate of 1 is left out because it is the default: (1, 1) gives CSI H, (5, 1) gives CSI 5H
// and (1, 7) gives CSI ;7H. positionSize counts by the same rule.
char* writePosition(char* at, int row, int column) {
    *at++ = '\x1b';
    *at++ = '[';
    if (row != 1) at = writeNumber(at, row);
    if (column != 1) {
        *at++ = ';';
        at = writeNumber(at, column);
    }
    *at++ = 'H';
    return at;
}

namespace {

// The cheapest vertical part of a move between rows (the first of equal
// size in the order none, relative, VPA, line feeds).
struct Part {
    int size = 0;
    uint8_t kind = 0;
    uint8_t tabs = 0;
};

inline Part verticalPart(int fromRow, int row, const Moves& moves) {
    if (row == fromRow) return {};
    const int down = row - fromRow;
    Part best{countedSize(std::abs(down)), uint8_t(Vertical::relative)};
    // From row 13 to 3 the relative move takes 5 bytes and VPA 4, so VPA wins; from 12 to 3 both
    // take 4 and the relative one stays.
    if (moves.rowAddress && countedSize(row) < best.size) best = {countedSize(row), uint8_t(Vertical::absolute)};
    if (moves.lineFeeds && down > 0 && down <= kMostLineFeeds && row <= kRows && down < best.size)
        best = {down, uint8_t(Vertical::lineFeeds)};
    return best;
}

// The cheapest horizontal part (the first of equal size in the order CHA,
// relative, backspaces, CR or CR and a move right, HTs, CR and HTs).
inline Part horizontalPart(int fromColumn, int column, bool columnAddress, const TabStops* tabs) {
    if (column == fromColumn) return {};
    const int d = column - fromColumn;
    Part best{countedSize(std::abs(d)), uint8_t(Horizontal::relative)};
    if (columnAddress && countedSize(column) <= best.size) best = {countedSize(column), uint8_t(Horizontal::absolute)};
    if (d < 0 && d >= -3 && -d < best.size) best = {-d, uint8_t(Horizontal::backspaces)};
    // From column 2 a single backspace already costs 1, so the carriage return doesn't replace it.
    // The return with a move right wins only without CHA: from 80 to 2 it takes 4 bytes against 5
    // for the relative move, while CHA would take 4 as well and keep the tie.
    if (column == 1) {
        if (1 < best.size) best = {1, uint8_t(Horizontal::carriageReturn)};
    } else if (d < 0 && 1 + countedSize(column - 1) < best.size) {
        best = {1 + countedSize(column - 1), uint8_t(Horizontal::returnAndRight)};
    }
    // Tabs count only when the target is itself a stop. With stops at 20 and 40, going from 10 to
    // 40 takes two HTs, and from 60 to 40 a CR and two HTs, 3 bytes against 5.
    if (tabs != nullptr && tabs->known && tabs->at(column)) {
        if (d > 0) {
            const auto ht = uint8_t(tabs->between(fromColumn, column));
            if (ht < best.size) best = {ht, uint8_t(Horizontal::tabs), ht};
        }
        const auto fromStart = uint8_t(tabs->between(1, column));
        if (1 + fromStart < best.size) best = {1 + fromStart, uint8_t(Horizontal::returnAndTabs), fromStart};
    }
    return best;
}

}  // namespace

// Every vertical part goes with every horizontal one, so the cheapest move
// is the cheapest of each (an absolute move where that is not shorter).
Move planMove(Cursor from, int row, int column, Moves moves) {
    if (from.known() && !from.pending && from.row == row && from.column == column) return {};
    const int absolute = positionSize(row, column);
    if (!from.known()) return Move{absolute, true};
    if (from.pending) {
        // A carriage return leaves the held-back wrap on every terminal.
        Move rest = planMove(Cursor{from.row, 1, false}, row, column, moves);
        // An absolute remainder always ends here, so a Move with leavesPending set is never
        // absolute. From a pending (5, 80) to (5, 1) the remainder is empty and the CR alone is
        // the move.
        if (1 + rest.size >= absolute) return Move{absolute, true};
        rest.size += 1;
        rest.leavesPending = true;
        return rest;
    }
    const Part v = verticalPart(from.row, row, moves);
    const Part h = horizontalPart(from.column, column, moves.columnAddress, moves.tabs);
    // A tie goes to the absolute move. From (10, 40) to (12, 5), two line feeds and a 4-byte CHA
    // make 6, against 7 for the position.
    if (v.size + h.size >= absolute) return Move{absolute, true};
    return Move{v.size + h.size, false, false, Vertical(v.kind), Horizontal(h.kind), h.tabs};
}

RowMoveSizes::RowMoveSizes(Moves moves) {
    for (int from = 1; from <= kColumns; ++from)
        for (int to = 1; to <= kColumns; ++to) size[from][to] = entry(from, to, moves.columnAddress, moves.tabs);
}

// The base must be built with the same columnAddress, because the entries for columns without a
// stop are copied unchanged.
RowMoveSizes::RowMoveSizes(const RowMoveSizes& base, bool columnAddress, const TabStops& tabs) : size(base.size) {
    // Only the moves to a stop change with the stops.
    for (int to = 2; to <= kColumns; ++to)
        if (tabs.at(to))
            for (int from = 1; from <= kColumns; ++from) size[from][to] = entry(from, to, columnAddress, &tabs);
}

uint8_t RowMoveSizes::entry(int from, int to, bool columnAddress, const TabStops* tabs) {
    if (from == to) return 0;
    // Row 2 stands for every row: a horizontal part takes at most 5 bytes, and no position to a
    // column past 1 takes fewer, while column 1 is reached by one CR.
    return static_cast<uint8_t>(
        std::min(positionSize(2, to), horizontalPart(from, to, columnAddress, tabs).size));
}

const RowMoveSizes& rowMoveSizes(bool columnAddress) {
    static const RowMoveSizes withColumnAddress(Moves{false, true, true});
    static const RowMoveSizes withoutColumnAddress(Moves{false, true, false});
    return columnAddress ? withColumnAddress : withoutColumnAddress;
}

char* writeMove(char* at, Cursor from, const Move& m, int row, int column) {
    if (m.size == 0) return at;
    if (m.absolute) return writePosition(at, row, column);
    if (m.leavesPending) {
        *at++ = '\r';
        // The distances below must count from column 1, as planMove did for the remainder.
        from = Cursor{from.row, 1, false};
    }
    // The vertical part goes first and keeps the column, so the horizontal part can still start
    // from from.column.
    switch (m.vertical) {
        case Vertical::none: break;
        case Vertical::relative: at = writeCounted(at, std::abs(row - from.row), row > from.row ? 'B' : 'A'); break;
        case Vertical::absolute: at = writeCounted(at, row, 'd'); break;
        case Vertical::lineFeeds:
            for (int r = from.row; r < row; ++r) *at++ = '\n';
            break;
    }
    const int d = column - from.column;
    switch (m.horizontal) {
        case Horizontal::none: break;
        case Horizontal::absolute: at = writeCounted(at, column, 'G'); break;
        case Horizontal::relative: at = writeCounted(at, std::abs(d), d > 0 ? 'C' : 'D'); break;
        case Horizontal::backspaces:
            for (int c = column; c < from.column; ++c) *at++ = '\b';
            break;
        case Horizontal::carriageReturn: *at++ = '\r'; break;
        case Horizontal::returnAndRight:
            *at++ = '\r';
            at = writeCounted(at, column - 1, 'C');
            break;
        case Horizontal::tabs:
            for (int t = 0; t < m.tabs; ++t) *at++ = '\t';
            break;
        case Horizontal::returnAndTabs:
            *at++ = '\r';
            for (int t = 0; t < m.tabs; ++t) *at++ = '\t';
            break;
    }
    return at;
}

}  // namespace zolt::render
