#include "console/render.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

#include "console/cp437.h"

namespace zolt {
namespace {

constexpr std::string_view kEsc = "\x1b[";
constexpr int kUnknownPen = -1;
constexpr int kInfinity = std::numeric_limits<int>::max() / 2;

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI order.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Where the terminal's cursor is. `pending`: column 80 was just written and
// the terminal holds the wrap back until the next character; only an
// absolute move is trusted to leave that state.
struct Cursor {
    int row = 1;
    int column = 1;
    bool pending = false;
};

void appendNumber(std::string& s, int n) { s += std::to_string(n); }

// CSI with one count that defaults to 1.
std::string counted(int n, char final) {
    std::string s(kEsc);
    if (n != 1) appendNumber(s, n);
    s += final;
    return s;
}

std::string cursorPosition(int row, int column) {
    std::string s(kEsc);
    if (row != 1) appendNumber(s, row);
    if (column != 1) {
        s += ';';
        appendNumber(s, column);
    }
    s += 'H';
    return s;
}

// The shortest sequence that takes the cursor from `from` to (row, column).
std::string move(Cursor from, int row, int column) {
    if (!from.pending && from.row == row && from.column == column) return {};
    std::string best = cursorPosition(row, column);
    auto consider = [&best](std::string s) {
        if (s.size() < best.size()) best = std::move(s);
    };
    if (from.pending) {
        // A carriage return leaves the held-back wrap on every terminal.
        consider("\r" + move(Cursor{from.row, 1, false}, row, column));
        return best;
    }
    std::string vertical[2];
    int verticals = 1;
    if (row != from.row) {
        vertical[0] = counted(std::abs(row - from.row), row > from.row ? 'B' : 'A');
        vertical[1] = counted(row, 'd');
        verticals = 2;
    }
    std::string horizontal[4];
    int horizontals = 1;
    if (column != from.column) {
        int d = column - from.column;
        horizontal[0] = counted(column, 'G');
        horizontal[1] = counted(std::abs(d), d > 0 ? 'C' : 'D');
        horizontals = 2;
        if (d < 0 && d >= -3) horizontal[horizontals++] = std::string(-d, '\b');
        if (column == 1) horizontal[horizontals++] = "\r";
    }
    for (int v = 0; v < verticals; ++v)
        for (int h = 0; h < horizontals; ++h) consider(vertical[v] + horizontal[h]);
    return best;
}

int foregroundCode(uint8_t attribute) {
    int fg = attribute & 15;
    return (fg < 8 ? 30 : 90) + kAnsiColour[fg & 7];
}

int backgroundCode(uint8_t attribute) { return 40 + kAnsiColour[(attribute >> 4) & 7]; }

bool blinks(uint8_t attribute) { return (attribute & 128) != 0; }

// The SGR that turns pen `pen` into `attribute`: nothing when it already is,
// a change of the differing parts when that is shorter than a full reset
// with both colours (which is what an unknown pen gets).
std::string selectPen(int pen, uint8_t attribute) {
    if (pen == attribute) return {};
    std::string full(kEsc);
    full += "0;";
    appendNumber(full, foregroundCode(attribute));
    full += ';';
    appendNumber(full, backgroundCode(attribute));
    if (blinks(attribute)) full += ";5";
    full += 'm';
    if (pen == kUnknownPen) return full;

    auto old = static_cast<uint8_t>(pen);
    std::string params;
    auto add = [&params](int code) {
        if (!params.empty()) params += ';';
        appendNumber(params, code);
    };
    if (foregroundCode(old) != foregroundCode(attribute)) add(foregroundCode(attribute));
    if (backgroundCode(old) != backgroundCode(attribute)) add(backgroundCode(attribute));
    if (blinks(old) != blinks(attribute)) add(blinks(attribute) ? 5 : 25);
    std::string change = std::string(kEsc) + params + 'm';
    return change.size() < full.size() ? change : full;
}

bool isBlank(const Cell& cell) { return cp437::codePoint(cell.code) == U' '; }

bool looksSame(const Cell& a, const Cell& b) {
    return a.attribute == b.attribute && cp437::codePoint(a.code) == cp437::codePoint(b.code);
}

// An erase (EL, ECH) leaves blanks in the pen's colours without blink.
bool erasable(const Cell& cell, uint8_t attribute) {
    return isBlank(cell) && cell.attribute == attribute && !blinks(attribute);
}

// Paints the rows of a frame. For each row a shortest-path search over the
// ways to bring the changed cells up to date: write a cell (after a cursor
// move, or straight on from where the cursor stands, which writes unchanged
// cells when that is cheaper than a move), erase a run of blanks with ECH, or
// erase to the end of the row with EL and write what is not blank after it.
class Painter {
public:
    Painter(const Frame* last, const Frame& next, Cursor cursor, int pen)
        : last_(last), next_(next), cursor_(cursor), pen_(pen) {}

    void paintChangedRows() {
        std::vector<int> rows;
        for (int row = 1; row <= kRows; ++row)
            if (rowChanged(row)) rows.push_back(row);
        for (size_t i = 0; i < rows.size(); ++i) {
            // Each row ends where the next move is cheapest from.
            target_ = finalCursor();
            if (i + 1 < rows.size()) {
                target_ = Cursor{rows[i + 1], 1, false};
                while (!changed(target_.row, target_.column)) ++target_.column;
            }
            paintRow(rows[i]);
        }
    }

    void placeCursor() {
        Cursor target = finalCursor();
        std::string moving = move(cursor_, target.row, target.column);
        // Writing the cells up to the cursor again can be shorter than a move.
        std::string through;
        bool canWrite = pen_ != kUnknownPen && cursor_.row == target.row && !cursor_.pending &&
                        cursor_.column < target.column;
        for (int column = cursor_.column; canWrite && column < target.column; ++column) {
            const Cell& c = next_.at(target.row, column);
            canWrite = c.attribute == pen_;
            through += cp437::glyph(c.code);
        }
        out_ += canWrite && through.size() < moving.size() ? through : moving;
        cursor_ = target;
    }

    std::string& out() { return out_; }

private:
    Cursor finalCursor() const { return Cursor{next_.cursorRow, std::min(next_.cursorColumn, kColumns), false}; }

    // Phase 0 works on the changed cells; phase 1 + k follows an EL with
    // erase colour k and works on every cell that is not that blank.
    struct Node {
        int cost = kInfinity;
        int previous = -1;
        std::string emit;
        Cursor cursor;
        int pen = kUnknownPen;
        int covered = 0;  // every cell up to this column is right
        int phase = 0;
    };

    bool changed(int row, int column) const {
        return last_ == nullptr || !looksSame(last_->at(row, column), next_.at(row, column));
    }

    bool rowChanged(int row) const {
        for (int column = 1; column <= kColumns; ++column)
            if (changed(row, column)) return true;
        return false;
    }

    const Cell& cell(int column) const { return next_.at(row_, column); }

    bool needed(int phase, int column) const {
        if (phase == 0) return changed(row_, column);
        return !erasable(cell(column), eraseColours_[phase - 1]);
    }

    // Node ids: 0 the start, 1-80 a cell written in phase 0, 81-160 an ECH
    // from a column; then for each erase colour 160 more: an EL at a column,
    // and a cell written after it.
    static int writtenId(int phase, int column) {
        return phase == 0 ? column : phaseBase(phase) + kColumns + column;
    }
    static int echId(int column) { return kColumns + column; }
    static int eraseLineId(int phase, int column) { return phaseBase(phase) + column; }
    static int phaseBase(int phase) { return 2 * kColumns + 1 + (phase - 1) * 2 * kColumns; }

    void relax(int from, int to, std::string emit, Cursor cursor, int pen, int covered, int phase) {
        int cost = nodes_[from].cost + static_cast<int>(emit.size());
        Node& n = nodes_[to];
        if (cost >= n.cost) return;
        n = Node{cost, from, std::move(emit), cursor, pen, covered, phase};
    }

    Cursor afterWriting(int column) const {
        return column == kColumns ? Cursor{row_, kColumns, true} : Cursor{row_, column + 1, false};
    }

    void write(int from, int column, int phase, bool moving) {
        const Node& n = nodes_[from];
        std::string emit = moving ? move(n.cursor, row_, column) : std::string();
        emit += selectPen(n.pen, cell(column).attribute);
        emit += cp437::glyph(cell(column).code);
        relax(from, writtenId(phase, column), std::move(emit), afterWriting(column), cell(column).attribute,
              column, phase);
    }

    // Erases from `start` when the cells from there all are blanks of one
    // colour up to the next needed cell.
    void erase(int from, int start, int nextNeed) {
        const Node& n = nodes_[from];
        const Cell& first = cell(start);
        if (isBlank(first) && !blinks(first.attribute)) {
            int end = start;
            while (end < kColumns && erasable(cell(end + 1), first.attribute)) ++end;
            if (end >= nextNeed && end < kColumns) {
                int lastNeed = nextNeed;
                for (int c = nextNeed; c <= end; ++c)
                    if (changed(row_, c)) lastNeed = c;
                std::string emit = move(n.cursor, row_, start) + selectPen(n.pen, first.attribute) +
                                   counted(lastNeed - start + 1, 'X');
                relax(from, echId(start), std::move(emit), Cursor{row_, start, false}, first.attribute, lastNeed, 0);
            }
        }
        for (int k = 0; k < static_cast<int>(eraseColours_.size()); ++k) {
            uint8_t colour = eraseColours_[k];
            std::string emit = move(n.cursor, row_, start) + selectPen(n.pen, colour) + std::string(kEsc) + 'K';
            relax(from, eraseLineId(k + 1, start), std::move(emit), Cursor{row_, start, false}, colour, start - 1,
                  k + 1);
        }
    }

    void expand(int id) {
        const Node& n = nodes_[id];
        if (n.cost >= kInfinity) return;
        int nextNeed = n.covered + 1;
        while (nextNeed <= kColumns && !needed(n.phase, nextNeed)) ++nextNeed;
        if (nextNeed > kColumns) {
            if (target_.row == row_ && !n.cursor.pending && n.cursor.row == row_ && n.cursor.column > n.covered &&
                n.cursor.column < target_.column)
                write(id, n.cursor.column, n.phase, false);
            int cost = n.cost + static_cast<int>(move(n.cursor, target_.row, target_.column).size());
            if (best_ < 0 || cost < bestCost_) {
                best_ = id;
                bestCost_ = cost;
            }
            return;
        }
        // Straight on from the cursor, over cells that need no change.
        bool fromHere = n.cursor.row == row_ && !n.cursor.pending && n.cursor.column > n.covered &&
                        n.cursor.column < nextNeed;
        int phase = n.phase;
        write(id, nextNeed, phase, true);
        if (fromHere) write(id, n.cursor.column, phase, false);
        if (phase == 0 && last_ != nullptr) {
            erase(id, nextNeed, nextNeed);
            if (fromHere) erase(id, n.cursor.column, nextNeed);
        }
    }

    void paintRow(int row) {
        row_ = row;
        eraseColours_.clear();
        if (last_ != nullptr) {
            for (int column = 1; column <= kColumns; ++column) {
                const Cell& c = cell(column);
                if (isBlank(c) && !blinks(c.attribute) &&
                    std::find(eraseColours_.begin(), eraseColours_.end(), c.attribute) == eraseColours_.end())
                    eraseColours_.push_back(c.attribute);
            }
        }
        int phases = static_cast<int>(eraseColours_.size());
        nodes_.assign(static_cast<size_t>(phaseBase(phases + 1)) + 1, Node{});
        nodes_[0] = Node{0, -1, {}, cursor_, pen_, 0, 0};
        best_ = -1;

        // Every step covers more cells or leaves phase 0, so this order
        // visits each node after all the nodes that lead to it.
        for (int covered = 0; covered <= kColumns; ++covered) {
            if (covered == 0) expand(0);
            else expand(writtenId(0, covered));
            for (int start = 1; start <= covered; ++start)
                if (nodes_[echId(start)].covered == covered) expand(echId(start));
            for (int phase = 1; phase <= phases; ++phase) {
                if (covered < kColumns) expand(eraseLineId(phase, covered + 1));
                if (covered > 0) expand(writtenId(phase, covered));
            }
        }

        std::vector<int> path;
        for (int id = best_; id > 0; id = nodes_[id].previous) path.push_back(id);
        for (auto it = path.rbegin(); it != path.rend(); ++it) out_ += nodes_[*it].emit;
        cursor_ = nodes_[best_].cursor;
        pen_ = nodes_[best_].pen;
    }

    const Frame* last_;
    const Frame& next_;
    Cursor cursor_;
    int pen_;
    std::string out_;

    int row_ = 1;
    std::vector<uint8_t> eraseColours_;
    std::vector<Node> nodes_;
    Cursor target_;
    int best_ = -1;
    int bestCost_ = 0;
};

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";

std::string_view cursorShape(CursorShape shape) {
    return shape == CursorShape::block ? "\x1b[2 q" : "\x1b[4 q";
}

}  // namespace

std::string Renderer::diff(const Frame& last, const Frame& next) {
    Painter painter(&last, next, Cursor{last.cursorRow, std::min(last.cursorColumn, kColumns), false}, kUnknownPen);
    std::string& out = painter.out();
    if (last.cursorVisible && !next.cursorVisible) out += kHideCursor;
    painter.paintChangedRows();
    painter.placeCursor();
    if (next.cursorVisible && (!last.cursorVisible || last.cursorShape != next.cursorShape))
        out += cursorShape(next.cursorShape);
    if (next.cursorVisible && !last.cursorVisible) out += kShowCursor;
    return std::move(out);
}

std::string Renderer::full(const Frame& next) {
    // Every cell is written, none erased: an erase could bring in colours
    // the terminal chooses.
    Painter painter(nullptr, next, Cursor{1, 1, false}, kUnknownPen);
    std::string& out = painter.out();
    out += kHideCursor;
    out += kEsc;
    out += 'H';
    painter.paintChangedRows();
    painter.placeCursor();
    if (next.cursorVisible) {
        out += cursorShape(next.cursorShape);
        out += kShowCursor;
    }
    return std::move(out);
}

std::string Renderer::restore(const Frame& last) {
    std::string out(kEsc);
    out += "0m";
    out += cursorPosition(last.cursorRow, std::min(last.cursorColumn, kColumns));
    out += "\x1b[0 q";
    out += kShowCursor;
    return out;
}

}  // namespace zolt
