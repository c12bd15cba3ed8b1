#include "console/render.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "console/charset.h"
#include "console/cp437.h"
#include "console/terminfo.h"

namespace zolt {
namespace {

constexpr std::string_view kEsc = "\x1b[";
constexpr int kUnknownPen = -1;
constexpr int kInfinity = std::numeric_limits<int>::max() / 2;

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI order.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Where the terminal's cursor is; row 0 when nobody knows. `pending`:
// column 80 was just written and the terminal holds the wrap back until the
// next character; only an absolute move is trusted to leave that state.
struct Cursor {
    int row = 0;
    int column = 0;
    bool pending = false;
    bool known() const { return row > 0; }
};

// ---- sizes and bytes of the sequences. The search weighs sizes only; the
// bytes are made for the steps it keeps.

int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

void appendNumber(std::string& s, int n) {
    if (n >= 100) s += static_cast<char>('0' + n / 100);
    if (n >= 10) s += static_cast<char>('0' + n / 10 % 10);
    s += static_cast<char>('0' + n % 10);
}

// CSI with one count that defaults to 1.
int countedSize(int n) { return 3 + (n != 1 ? digits(n) : 0); }

void appendCounted(std::string& s, int n, char final) {
    s += kEsc;
    if (n != 1) appendNumber(s, n);
    s += final;
}

int positionSize(int row, int column) {
    return 3 + (row != 1 ? digits(row) : 0) + (column != 1 ? 1 + digits(column) : 0);
}

void appendPosition(std::string& s, int row, int column) {
    s += kEsc;
    if (row != 1) appendNumber(s, row);
    if (column != 1) {
        s += ';';
        appendNumber(s, column);
    }
    s += 'H';
}

// The shortest way from one place to another: an absolute move, or a
// vertical part (none, relative, VPA, line feeds) and a horizontal one
// (none, CHA, relative, backspaces, CR, CR and a move right), after a CR
// when a wrap is pending. Line feeds only where the terminal's driver sends
// them as they are (no output processing), and never from the last row,
// where a line feed would scroll.
enum class Vertical : uint8_t { none, relative, absolute, lineFeeds };
enum class Horizontal : uint8_t { none, absolute, relative, backspaces, carriageReturn, returnAndRight };

// A line feed a row, for up to this many rows.
constexpr int kMostLineFeeds = 3;

// The moves a terminal has besides CUP and the relative ones: VPA and CHA
// where its entry has them, line feeds where its driver passes them as they are.
struct Moves {
    bool lineFeeds = true;
    bool rowAddress = true;
    bool columnAddress = true;
};

struct Move {
    int size = 0;
    bool absolute = false;
    bool leavesPending = false;  // a CR first, out of a pending wrap
    Vertical vertical = Vertical::none;
    Horizontal horizontal = Horizontal::none;
};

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
    Option horizontal[5] = {{0, uint8_t(Horizontal::none)}};
    int horizontals = 1;
    if (column != from.column) {
        int d = column - from.column;
        horizontals = 0;
        if (moves.columnAddress) horizontal[horizontals++] = {countedSize(column), uint8_t(Horizontal::absolute)};
        horizontal[horizontals++] = {countedSize(std::abs(d)), uint8_t(Horizontal::relative)};
        if (d < 0 && d >= -3) horizontal[horizontals++] = {-d, uint8_t(Horizontal::backspaces)};
        if (column == 1) horizontal[horizontals++] = {1, uint8_t(Horizontal::carriageReturn)};
        else if (d < 0) horizontal[horizontals++] = {1 + countedSize(column - 1), uint8_t(Horizontal::returnAndRight)};
    }
    for (int v = 0; v < verticals; ++v)
        for (int h = 0; h < horizontals; ++h)
            if (vertical[v].size + horizontal[h].size < best.size)
                best = Move{vertical[v].size + horizontal[h].size, false, false, Vertical(vertical[v].kind),
                            Horizontal(horizontal[h].kind)};
    return best;
}

// The size of a move along one row, by the columns it goes from and to,
// worked out once: the row search asks for little else.
struct RowMoveSizes {
    std::array<std::array<uint8_t, kColumns + 1>, kColumns + 1> size{};
    explicit RowMoveSizes(bool columnAddress) {
        for (int from = 1; from <= kColumns; ++from)
            for (int to = 1; to <= kColumns; ++to)
                size[from][to] = static_cast<uint8_t>(
                    planMove(Cursor{2, from, false}, 2, to, Moves{false, true, columnAddress}).size);
    }
};

// With CHA and without.
const RowMoveSizes kRowMoveSizes[2] = {RowMoveSizes(false), RowMoveSizes(true)};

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
    }
}

int foregroundCode(uint8_t attribute) {
    int fg = attribute & 15;
    return (fg < 8 ? 30 : 90) + kAnsiColour[fg & 7];
}

int backgroundCode(uint8_t attribute) { return 40 + kAnsiColour[(attribute >> 4) & 7]; }

bool blinks(uint8_t attribute) { return (attribute & 128) != 0; }

// The SGR that turns pen `pen` into `attribute`: nothing when it already is,
// a change of the differing parts when that is shorter than a full reset
// with both colours (which is what an unknown pen gets). Returns the size
// and, given a string, appends the bytes.
int selectPen(int pen, uint8_t attribute, std::string* out = nullptr) {
    if (pen == attribute) return 0;
    const int fullSize = blinks(attribute) ? 12 : 10;  // ESC [ 0 ; ff ; bb [; 5] m
    int changeSize = 3 - 1;  // ESC [ ... m, less the first separator
    bool fg = false, bg = false, blink = false;
    if (pen != kUnknownPen) {
        auto old = static_cast<uint8_t>(pen);
        fg = foregroundCode(old) != foregroundCode(attribute);
        bg = backgroundCode(old) != backgroundCode(attribute);
        blink = blinks(old) != blinks(attribute);
        changeSize += (fg ? 3 : 0) + (bg ? 3 : 0) + (blink ? (blinks(attribute) ? 2 : 3) : 0);
    }
    const bool change = pen != kUnknownPen && changeSize < fullSize;
    if (out != nullptr) {
        std::string& s = *out;
        s += kEsc;
        if (change) {
            bool first = true;
            auto add = [&](int code) {
                if (!first) s += ';';
                first = false;
                appendNumber(s, code);
            };
            if (fg) add(foregroundCode(attribute));
            if (bg) add(backgroundCode(attribute));
            if (blink) add(blinks(attribute) ? 5 : 25);
        } else {
            s += "0;";
            appendNumber(s, foregroundCode(attribute));
            s += ';';
            appendNumber(s, backgroundCode(attribute));
            if (blinks(attribute)) s += ";5";
        }
        s += 'm';
    }
    return change ? changeSize : fullSize;
}

struct Blanks {
    std::array<bool, 256> blank{};
    Blanks() {
        for (int code = 0; code < 256; ++code) blank[code] = cp437::codePoint(static_cast<uint8_t>(code)) == U' ';
    }
};

// Built before main (the glyph table it reads builds itself on first use).
const Blanks kBlanks;

bool isBlank(const Cell& cell) { return kBlanks.blank[cell.code]; }

// The letter of a code page 437 glyph in the VT100 line-drawing set
// (double lines as single ones), from code 179 to 218, and a few others;
// 0 for none. Only the VT100's own set: the extensions some terminals have
// (arrows, a block) others show as the letters.
constexpr std::string_view kBoxLetters = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";

char lineDrawingLetter(uint8_t code) {
    if (code >= 179 && code <= 218) return kBoxLetters[code - 179];
    switch (code) {
        case 176: case 177: case 178: return 'a';  // shades as the stipple
        case 248: return 'f';
        case 241: return 'g';
        case 243: return 'y';
        case 242: return 'z';
        case 227: return '{';
        case 156: return '}';
        case 4: return '`';
        case 7: case 249: case 250: return '~';
        default: return 0;
    }
}

// Box drawing in plain ASCII; '?' for every other glyph a terminal can't show.
char asciiStandIn(uint8_t code) {
    if (code == 179 || code == 186) return '|';
    if (code == 196 || code == 205) return '-';
    if (code >= 179 && code <= 218) return '+';
    return '?';
}

// Bytes a glyph may be sent as: no control codes among them.
bool printable(std::string_view bytes) {
    if (bytes.empty()) return false;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

bool looksSame(const Cell& a, const Cell& b) {
    return a.attribute == b.attribute &&
           (a.code == b.code || cp437::codePoint(a.code) == cp437::codePoint(b.code));
}

// An erase (EL, ECH) leaves blanks in the pen's colours without blink.
bool canErase(const Cell& cell) { return isBlank(cell) && !blinks(cell.attribute); }

}  // namespace

// What the renderer sends to one terminal, worked out once.
struct TerminalProfile {
    bool rowAddress = true;
    bool columnAddress = true;
    bool repeats = false;
    const RowMoveSizes* rowMoves = &kRowMoveSizes[1];
    // Each glyph as it is written alone: those of the line-drawing set
    // between its shifts, whose bytes there `lineDrawn` has (0 elsewhere).
    std::array<std::string, 256> glyph;
    std::array<uint8_t, 256> size{};
    std::array<char, 256> lineDrawn{};
    std::string enterLineDrawing;
    std::string exitLineDrawing;
    std::string enableLineDrawing;  // once, before the first shift

    TerminalProfile() {
        for (int code = 0; code < 256; ++code) setGlyph(code, std::string(cp437::glyph(static_cast<uint8_t>(code))));
    }

    TerminalProfile(const terminfo::Capabilities& terminal, const charset::Table& charset)
        : rowAddress(terminal.rowAddress),
          columnAddress(terminal.columnAddress),
          repeats(terminal.repeat),
          rowMoves(&kRowMoveSizes[terminal.columnAddress ? 1 : 0]) {
        if (terminal.hasLineDrawing() && !charset.utf8()) {
            enterLineDrawing = terminal.enterLineDrawing;
            exitLineDrawing = terminal.exitLineDrawing;
            enableLineDrawing = terminal.enableLineDrawing;
        }
        for (int code = 0; code < 256; ++code) {
            const auto c = static_cast<uint8_t>(code);
            const std::string_view own = charset.glyph(c);
            if (charset.utf8() || printable(own)) {
                setGlyph(code, std::string(own));
                continue;
            }
            const char letter = lineDrawingLetter(c);
            const char drawn = letter != 0 && !enterLineDrawing.empty() ? terminal.lineDrawing[std::size_t(letter)] : 0;
            if (drawn != 0 && printable(std::string_view(&drawn, 1))) {
                lineDrawn[code] = drawn;
                setGlyph(code, enterLineDrawing + drawn + exitLineDrawing);
            } else {
                setGlyph(code, std::string(1, asciiStandIn(c)));
            }
        }
    }

    void setGlyph(int code, std::string bytes) {
        size[code] = static_cast<uint8_t>(bytes.size());
        glyph[code] = std::move(bytes);
    }
};

namespace {

// An xterm-like UTF-8 terminal: what a renderer gets unless told otherwise.
const std::shared_ptr<const TerminalProfile>& defaultProfile() {
    static const std::shared_ptr<const TerminalProfile> profile = std::make_shared<const TerminalProfile>();
    return profile;
}

// A deletion of characters is tried when it lines up at least this many
// changed cells.
constexpr int kWorthADeletion = 5;

enum Action : uint8_t { kStart, kWriteAfterMove, kWriteHere, kEraseCharacters, kEraseLine, kRepeat };

// The last column a repeat (REP) may fill. One that fills column 80 leaves
// terminals disagreeing on the held-back wrap, and after one that ends in
// column 79 some (libvterm) hold a wrap back at column 80 though nothing
// was written there: the cursor is then placed explicitly.
constexpr int kLastRepeated = kColumns - 1;

// One step of the search for the cheapest way to paint a row.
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
    int8_t count;    // cells an ECH erases
};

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

// The same for a second search over one row, kept while the first is weighed.
std::vector<Node>& spareNodes() {
    thread_local std::vector<Node> nodes;
    return nodes;
}

// Paints the rows of a frame. For each row a shortest-path search over the
// ways to bring the changed cells up to date: write a cell (after a cursor
// move, or straight on from where the cursor stands, which writes unchanged
// cells when that is cheaper than a move), erase a run of blanks with ECH, or
// erase to the end of the row with EL and write what is not blank after it.
class Painter {
public:
    Painter(const TerminalProfile& profile, const Frame* last, const Frame& next, Cursor cursor, int pen, bool erase,
            bool lineFeeds, std::vector<Node>& nodes, std::string& out)
        : p_(profile),
          last_(last),
          next_(next),
          erase_(erase),
          lineFeeds_(lineFeeds),
          cursor_(cursor),
          pen_(pen),
          nodes_(nodes),
          out_(out) {}

    // `placing`: the cursor is to end where the frame has it; otherwise
    // (a hidden cursor) it may stay wherever the painting ends.
    void paintChangedRows(bool placing) {
        std::array<int, kRows> rows{};
        int count = 0;
        for (int row = 1; row <= kRows; ++row)
            if (rowChanged(row)) rows[count++] = row;
        for (int i = 0; i < count; ++i) {
            // Each row ends where the next move is cheapest from.
            target_ = placing ? finalCursor() : Cursor{};
            if (i + 1 < count) {
                target_ = Cursor{rows[i + 1], 1, false};
                while (!changed(target_.row, target_.column)) ++target_.column;
            }
            paintRow(rows[i]);
        }
    }

    void placeCursor() {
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
                appendGlyph(next_.at(target.row, column).code);
            leaveLineDrawing();
        } else {
            zolt::appendMove(out_, cursor_, moving, target.row, target.column);
        }
        cursor_ = target;
    }

    Cursor cursor() const { return cursor_; }
    int pen() const { return pen_; }

private:
    int moveSize(Cursor from, int row, int column) const {
        if (from.row == row && !from.pending) return p_.rowMoves->size[from.column][column];
        return planMove(from, row, column, moves()).size;
    }

    Moves moves() const { return Moves{lineFeeds_, p_.rowAddress, p_.columnAddress}; }

    void appendMove(std::string& s, Cursor from, int row, int column) const {
        zolt::appendMove(s, from, planMove(from, row, column, moves()), row, column);
    }

    // A glyph of the line-drawing set right after another costs its one
    // byte: the shift in is already there, the shift out still to come. The
    // shifts don't touch control sequences, so moves, pens and erases may
    // come between.
    int glyphCost(const Node& from, uint8_t code) const {
        if (p_.lineDrawn[code] != 0 && (from.action == kWriteAfterMove || from.action == kWriteHere) &&
            p_.lineDrawn[cell(from.column).code] != 0)
            return 1;
        return p_.size[code];
    }

    void appendGlyph(uint8_t code) {
        if (const char drawn = p_.lineDrawn[code]) {
            if (!lineDrawing_) out_ += p_.enterLineDrawing;
            lineDrawing_ = true;
            out_ += drawn;
            return;
        }
        leaveLineDrawing();
        out_ += p_.glyph[code];
    }

    void leaveLineDrawing() {
        if (lineDrawing_) out_ += p_.exitLineDrawing;
        lineDrawing_ = false;
    }

    Cursor finalCursor() const { return Cursor{next_.cursorRow, std::min(next_.cursorColumn, kColumns), false}; }

    bool changed(int row, int column) const {
        return last_ == nullptr || !looksSame(last_->at(row, column), next_.at(row, column));
    }

    // Against the row the terminal has now: the last frame's, or that row
    // after a deletion of characters.
    bool rowCellChanged(int column) const {
        return old_ == nullptr || !looksSame(old_[column - 1], next_.at(row_, column));
    }

    bool rowChanged(int row) const {
        if (last_ == nullptr) return true;
        const Cell* a = &last_->at(row, 1);
        const Cell* b = &next_.at(row, 1);
        if (std::memcmp(a, b, sizeof(Cell) * kColumns) == 0) return false;
        for (int column = 0; column < kColumns; ++column)
            if (!looksSame(a[column], b[column])) return true;
        return false;
    }

    const Cell& cell(int column) const { return next_.at(row_, column); }

    // Node ids: 0 the start, 1-80 a cell written in phase 0, 81-160 an ECH
    // from a column; then for each erase colour 160 more: an EL at a column,
    // and a cell written after it.
    static int writtenId(int phase, int column) {
        return phase == 0 ? column : phaseBase(phase) + kColumns + column;
    }
    static int echId(int column) { return kColumns + column; }
    static int eraseLineId(int phase, int column) { return phaseBase(phase) + column; }
    static int phaseBase(int phase) { return 2 * kColumns + 1 + (phase - 1) * 2 * kColumns; }

    static Cursor cursorOf(const Node& n) { return Cursor{n.cursorRow, n.cursorColumn, n.pending}; }

    [[gnu::always_inline]] void relax(int from, int to, int size, Cursor cursor, int pen, int covered, int phase,
                                      Action action, int column, int count = 0) {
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

    Cursor afterWriting(int column) const {
        return column == kColumns ? Cursor{row_, kColumns, true} : Cursor{row_, column + 1, false};
    }

    [[gnu::always_inline]] void write(int from, int column, int phase, bool moving) {
        const Node& n = nodes_[from];
        const Cell& c = cell(column);
        int size = (moving ? moveSize(cursorOf(n), row_, column) : 0) + selectPen(n.pen, c.attribute) +
                   glyphCost(n, c.code);
        relax(from, writtenId(phase, column), size, afterWriting(column), c.attribute, column, phase,
              moving ? kWriteAfterMove : kWriteHere, column);
    }

    // Erases from `start` when the cells from there all are blanks of one
    // colour up to the next needed cell.
    [[gnu::always_inline]] void erase(int from, int start, int nextNeed) {
        const Node& n = nodes_[from];
        const Cursor at = cursorOf(n);
        const Cell& first = cell(start);
        const int toStart = moveSize(at, row_, start);
        const int end = runEnd_[start];
        if (end >= nextNeed && end < kColumns) {
            int lastNeed = lastChanged_[end];
            int count = lastNeed - start + 1;
            relax(from, echId(start), toStart + selectPen(n.pen, first.attribute) + countedSize(count),
                  Cursor{row_, start, false}, first.attribute, lastNeed, 0, kEraseCharacters, start, count);
        }
        for (int k = 0; k < eraseColours_; ++k) {
            uint8_t colour = eraseColour_[k];
            relax(from, eraseLineId(k + 1, start), toStart + selectPen(n.pen, colour) + 3, Cursor{row_, start, false},
                  colour, start - 1, k + 1, kEraseLine, start);
        }
    }

    // After a glyph, the same cell again over the cells that follow while
    // they are alike, when one of them needs writing. Not for a glyph of
    // the line-drawing set, whose repetition not every terminal shifts.
    void repeat(int from, int nextNeed) {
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

    [[gnu::always_inline]] void expand(int id) {
        const Node& n = nodes_[id];
        if (costs_[id] >= kInfinity) return;
        const int phase = n.phase;
        const int nextNeed = nextNeed_[phase][n.covered + 1];
        const Cursor at = cursorOf(n);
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
    void prepareRow(Cursor from) {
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

    void emit(const Node& from, const Node& step) {
        const Cursor at = cursorOf(from);
        const Cell& c = cell(step.column);
        switch (step.action) {
            case kWriteAfterMove:
                appendMove(out_, at, row_, step.column);
                [[fallthrough]];
            case kWriteHere:
                selectPen(from.pen, c.attribute, &out_);
                appendGlyph(c.code);
                break;
            case kEraseCharacters:
                appendMove(out_, at, row_, step.column);
                selectPen(from.pen, static_cast<uint8_t>(step.pen), &out_);
                appendCounted(out_, step.count, 'X');
                break;
            case kRepeat:
                appendCounted(out_, step.count, 'b');
                break;
            case kEraseLine:
                appendMove(out_, at, row_, step.column);
                selectPen(from.pen, static_cast<uint8_t>(step.pen), &out_);
                out_ += kEsc;
                out_ += 'K';
                break;
            default: break;
        }
    }

    // The cheapest path over the row from the start node, left in nodes_;
    // returns its cost.
    int search(Cursor from, int pen) {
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

    void emitPath() {
        std::array<int, 3 * kColumns> path{};
        int steps = 0;
        for (int id = best_; id > 0; id = nodes_[id].previous) path[steps++] = id;
        for (int i = steps - 1; i >= 0; --i) emit(nodes_[nodes_[path[i]].previous], nodes_[path[i]]);
        leaveLineDrawing();
        cursor_ = cursorOf(nodes_[best_]);
        pen_ = nodes_[best_].pen;
    }

    // A row whose text moved left (a shorter title before the same tail):
    // deleting characters (DCH) brings the tail into place, and the erase
    // fills the row's end in the pen's colours. The shift is how far the
    // end of the text moved within the changed part of the row; it is
    // tried from the first change when it lines up enough changed cells.
    struct Deletion {
        int column = 0;
        int count = 0;
    };

    Deletion likelyDeletion() const {
        if (!erase_ || pen_ == kUnknownPen || blinks(static_cast<uint8_t>(pen_)) || old_ == nullptr) return {};
        int first = 1;
        while (first <= kColumns && !rowCellChanged(first)) ++first;
        int last = kColumns;
        while (last > first && !rowCellChanged(last)) --last;
        int oldEnd = last, newEnd = last;
        while (oldEnd >= first && isBlank(old_[oldEnd - 1])) --oldEnd;
        while (newEnd >= first && isBlank(next_.at(row_, newEnd))) --newEnd;
        const int k = oldEnd - newEnd;
        if (k < 1 || newEnd < first) return {};
        int matches = 0;
        for (int column = first; column + k <= kColumns; ++column)
            if (rowCellChanged(column) && looksSame(old_[column + k - 1], next_.at(row_, column))) ++matches;
        if (matches < kWorthADeletion) return {};
        return Deletion{first, k};
    }

    void paintRow(int row) {
        row_ = row;
        old_ = last_ == nullptr ? nullptr : &last_->at(row, 1);
        const Cell* lastRow = old_;
        int plain = search(cursor_, pen_);
        const Deletion deletion = likelyDeletion();
        if (deletion.count > 0) {
            std::array<Cell, kColumns> shifted{};
            for (int column = 1; column <= kColumns; ++column) {
                int from = column < deletion.column ? column : column + deletion.count;
                shifted[column - 1] =
                    from <= kColumns ? lastRow[from - 1] : Cell{' ', static_cast<uint8_t>(pen_)};
            }
            const Cursor at{row_, deletion.column, false};
            const int prefix = moveSize(cursor_, row_, deletion.column) + countedSize(deletion.count);
            old_ = shifted.data();
            const int plainBest = best_;
            nodes_.swap(spareNodes());  // the plain path kept aside
            const bool deleting = prefix + search(at, pen_) < plain;
            old_ = lastRow;
            if (deleting) {
                appendMove(out_, cursor_, row_, deletion.column);
                appendCounted(out_, deletion.count, 'P');
                cursor_ = at;
            } else {
                nodes_.swap(spareNodes());
                best_ = plainBest;
            }
        }
        emitPath();
    }

    const TerminalProfile& p_;
    const Frame* last_;
    const Frame& next_;
    const bool erase_;
    const bool lineFeeds_;
    Cursor cursor_;
    int pen_;
    std::vector<Node>& nodes_;
    std::vector<int>& costs_ = searchCosts();
    std::string& out_;

    int row_ = 1;
    int lowest_ = 1;
    const Cell* old_ = nullptr;  // the row the terminal has, nullptr when unknown
    std::array<uint8_t, kColumns> eraseColour_{};
    int eraseColours_ = 0;
    std::vector<std::array<int, kColumns + 2>>& nextNeed_ = searchNextNeed();
    std::array<int, kColumns + 2> runEnd_{};
    std::array<int, kColumns + 2> sameUpTo_{};  // the cells from a column on alike up to here
    std::array<int, kColumns + 2> lastChanged_{};
    std::array<int, kColumns + 2> echFirst_{};  // 0 ends a list
    std::array<int, kColumns + 2> echNext_{};
    Cursor target_;
    int best_ = -1;
    int bestCost_ = 0;
    bool lineDrawing_ = false;  // shifted into the line-drawing set
};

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

bool repaintCouldBeShorter(const Frame& frame, std::size_t size, bool repeats) {
    if (size <= kRepaintOverhead) return false;
    std::size_t atLeast = kRepaintOverhead;
    if (!repeats) {
        for (const Cell& c : frame.cells)
            if (!canErase(c) && ++atLeast >= size) return false;
        return true;
    }
    for (int row = 1; row <= kRows; ++row) {
        int run = 0;
        for (int column = 1; column <= kColumns; ++column) {
            const Cell& c = frame.at(row, column);
            if (canErase(c)) {
                run = 0;
                continue;
            }
            run = run > 0 && looksSame(c, frame.at(row, column - 1)) ? run + 1 : 1;
            if (run <= kLeastRunBytes && ++atLeast >= size) return false;
        }
    }
    return true;
}

}  // namespace

Renderer::Renderer(Erases erases) : profile_(defaultProfile()), erases_(erases) {}

Renderer::Renderer(const terminfo::Capabilities& terminal, const charset::Table& charset, Erases erases)
    : profile_(std::make_shared<const TerminalProfile>(terminal, charset)), erases_(erases) {}

Erases Renderer::erasesFor(const terminfo::Capabilities& terminal, const char* noErase) {
    if (noErase != nullptr && *noErase != '\0') return Erases::unreliable;
    const bool all = terminal.eraseInPen && terminal.eraseLine && terminal.eraseCharacters &&
                     terminal.deleteCharacters && terminal.clearScreen;
    return terminal.known && all ? Erases::inPen : Erases::unreliable;
}

std::string Renderer::paint(const Frame* last, const Frame& next) {
    std::string out;
    out.reserve(256);
    const bool erase = erases_ == Erases::inPen && last != nullptr;
    Painter painter(*profile_, last, next, Cursor{state_.cursorRow, state_.cursorColumn, state_.wrapPending}, state_.pen, erase,
                    lineFeeds_, searchNodes(), out);
    // A hidden cursor is left where the painting ends; it is placed when it
    // is shown again.
    painter.paintChangedRows(next.cursorVisible);
    if (next.cursorVisible) painter.placeCursor();
    Cursor at = painter.cursor();
    state_.pen = painter.pen();
    state_.cursorRow = at.row;
    state_.cursorColumn = at.column;
    state_.wrapPending = at.pending;
    return out;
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
    const State before = state_;
    std::string out = changes(last, next);
    // A screen that changed almost everywhere can be cheaper to paint anew;
    // the repaint is only tried when it could be.
    if (erases_ == Erases::inPen && repaintCouldBeShorter(next, out.size(), profile_->repeats)) {
        const State after = state_;
        state_ = before;
        std::string repaint = full(next);
        if (repaint.size() < out.size()) return repaint;
        state_ = after;
    }
    return out;
}

std::string Renderer::changes(const Frame& last, const Frame& next) {
    std::string out;
    if (!next.cursorVisible && state_.cursorVisible != 0) {
        out += kHideCursor;
        state_.cursorVisible = 0;
    }
    out += paint(&last, next);
    showCursor(out, next);
    return out;
}

std::string Renderer::full(const Frame& next) {
    forget();
    std::string out(kHideCursor);
    out += profile_->enableLineDrawing;
    state_.cursorVisible = 0;
    const int colour = erases_ == Erases::inPen ? commonestBlank(next).colour : -1;
    if (colour < 0) {
        // Every cell is written, none erased.
        out += kEsc;
        out += 'H';
        state_.cursorRow = state_.cursorColumn = 1;
        out += paint(nullptr, next);
    } else {
        // The screen erased in its commonest blank, then what differs from that.
        selectPen(kUnknownPen, static_cast<uint8_t>(colour), &out);
        out += "\x1b[2J";
        state_.pen = colour;
        Frame erased;
        for (Cell& c : erased.cells) c = Cell{' ', static_cast<uint8_t>(colour)};
        out += paint(&erased, next);
    }
    showCursor(out, next);
    return out;
}

std::string Renderer::restore(const Frame& last) {
    std::string out(kEsc);
    out += "0m";
    appendPosition(out, last.cursorRow, std::min(last.cursorColumn, kColumns));
    out += "\x1b[0 q";
    out += kShowCursor;
    forget();
    return out;
}

}  // namespace zolt
