#include "console/render_moves.h"

#include <cstdlib>

namespace zolt::render {

void appendPosition(std::string& s, int row, int column) {
    s += kEsc;
    if (row != 1) appendNumber(s, row);
    if (column != 1) {
        s += ';';
        appendNumber(s, column);
    }
    s += 'H';
}

Move planMove(Cursor from, int row, int column, Moves moves) {
    if (from.known() && !from.pending && from.row == row && from.column == column) return {};
    Move best{positionSize(row, column), true};
    if (!from.known()) return best;
    if (from.pending) {
        // A carriage return leaves the held-back wrap on every terminal.
        Move rest = planMove(Cursor{from.row, 1, false}, row, column, moves);
        if (1 + rest.size < best.size) {
            rest.size += 1;
            rest.leavesPending = true;
            best = rest;
        }
        return best;
    }
    struct Option {
        int size;
        uint8_t kind;
        uint8_t tabs = 0;
    };
    Option vertical[3] = {{0, uint8_t(Vertical::none)}};
    int verticals = 1;
    if (row != from.row) {
        const int down = row - from.row;
        vertical[0] = {countedSize(std::abs(down)), uint8_t(Vertical::relative)};
        verticals = 1;
        if (moves.rowAddress) vertical[verticals++] = {countedSize(row), uint8_t(Vertical::absolute)};
        if (moves.lineFeeds && down > 0 && down <= kMostLineFeeds && row <= kRows)
            vertical[verticals++] = {down, uint8_t(Vertical::lineFeeds)};
    }
    Option horizontal[7] = {{0, uint8_t(Horizontal::none)}};
    int horizontals = 1;
    if (column != from.column) {
        int d = column - from.column;
        horizontals = 0;
        if (moves.columnAddress) horizontal[horizontals++] = {countedSize(column), uint8_t(Horizontal::absolute)};
        horizontal[horizontals++] = {countedSize(std::abs(d)), uint8_t(Horizontal::relative)};
        if (d < 0 && d >= -3) horizontal[horizontals++] = {-d, uint8_t(Horizontal::backspaces)};
        if (column == 1) horizontal[horizontals++] = {1, uint8_t(Horizontal::carriageReturn)};
        else if (d < 0) horizontal[horizontals++] = {1 + countedSize(column - 1), uint8_t(Horizontal::returnAndRight)};
        if (moves.tabs != nullptr && moves.tabs->known && moves.tabs->at(column)) {
            const auto tabs = uint8_t(moves.tabs->between(from.column, column));
            const auto fromStart = uint8_t(moves.tabs->between(1, column));
            if (d > 0) horizontal[horizontals++] = {tabs, uint8_t(Horizontal::tabs), tabs};
            horizontal[horizontals++] = {1 + fromStart, uint8_t(Horizontal::returnAndTabs), fromStart};
        }
    }
    for (int v = 0; v < verticals; ++v)
        for (int h = 0; h < horizontals; ++h)
            if (vertical[v].size + horizontal[h].size < best.size)
                best = Move{vertical[v].size + horizontal[h].size, false, false, Vertical(vertical[v].kind),
                            Horizontal(horizontal[h].kind), horizontal[h].tabs};
    return best;
}

RowMoveSizes::RowMoveSizes(Moves moves) {
    moves.lineFeeds = false;  // they change rows
    for (int from = 1; from <= kColumns; ++from)
        for (int to = 1; to <= kColumns; ++to)
            size[from][to] = static_cast<uint8_t>(planMove(Cursor{2, from, false}, 2, to, moves).size);
}

const RowMoveSizes& rowMoveSizes(bool columnAddress) {
    static const RowMoveSizes withColumnAddress(Moves{false, true, true});
    static const RowMoveSizes withoutColumnAddress(Moves{false, true, false});
    return columnAddress ? withColumnAddress : withoutColumnAddress;
}

void appendMove(std::string& s, Cursor from, const Move& m, int row, int column) {
    if (m.size == 0) return;
    if (m.absolute) {
        appendPosition(s, row, column);
        return;
    }
    if (m.leavesPending) {
        s += '\r';
        from = Cursor{from.row, 1, false};
    }
    switch (m.vertical) {
        case Vertical::none: break;
        case Vertical::relative: appendCounted(s, std::abs(row - from.row), row > from.row ? 'B' : 'A'); break;
        case Vertical::absolute: appendCounted(s, row, 'd'); break;
        case Vertical::lineFeeds: s.append(std::size_t(row - from.row), '\n'); break;
    }
    int d = column - from.column;
    switch (m.horizontal) {
        case Horizontal::none: break;
        case Horizontal::absolute: appendCounted(s, column, 'G'); break;
        case Horizontal::relative: appendCounted(s, std::abs(d), d > 0 ? 'C' : 'D'); break;
        case Horizontal::backspaces: s.append(std::size_t(-d), '\b'); break;
        case Horizontal::carriageReturn: s += '\r'; break;
        case Horizontal::returnAndRight:
            s += '\r';
            appendCounted(s, column - 1, 'C');
            break;
        case Horizontal::tabs: s.append(m.tabs, '\t'); break;
        case Horizontal::returnAndTabs:
            s += '\r';
            s.append(m.tabs, '\t');
            break;
    }
}

}  // namespace zolt::render
