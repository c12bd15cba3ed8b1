#pragma once
// Cursor moves for the renderer: where the terminal's cursor stands, the
// sizes and bytes of the sequences that move it, and the shortest move from
// one place to another among the ones the terminal has.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/grid.h"

namespace zolt::render {

inline constexpr std::string_view kEsc = "\x1b[";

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

inline int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// Each sequence is written at `at` and the end returned: the bytes of an
// update go straight into the room made for them (render_bytes.h).
inline char* writeNumber(char* at, int n) {
    if (n >= 100) *at++ = static_cast<char>('0' + n / 100);
    if (n >= 10) *at++ = static_cast<char>('0' + n / 10 % 10);
    *at++ = static_cast<char>('0' + n % 10);
    return at;
}

// CSI with one count that defaults to 1.
inline int countedSize(int n) { return 3 + (n != 1 ? digits(n) : 0); }

inline char* writeCounted(char* at, int n, char final) {
    *at++ = '\x1b';
    *at++ = '[';
    if (n != 1) at = writeNumber(at, n);
    *at++ = final;
    return at;
}

inline int positionSize(int row, int column) {
    return 3 + (row != 1 ? digits(row) : 0) + (column != 1 ? 1 + digits(column) : 0);
}

void appendPosition(std::string& s, int row, int column);
char* writePosition(char* at, int row, int column);

// The tab stops the renderer set on the terminal (HTS, after TBC cleared
// them all): known only then. A stop in column 1 means nothing (HT never
// lands there) and none is set in column 80.
struct TabStops {
    bool known = false;
    std::array<uint8_t, kColumns + 1> upTo{};  // stops in columns 2 to c

    bool any() const { return known && upTo[kColumns] > 0; }
    bool at(int column) const { return column > 1 && upTo[column] != upTo[column - 1]; }
    // The HTs from `from` to `to`, a stop.
    int between(int from, int to) const { return upTo[to] - upTo[from]; }
    void set(int column) {
        if (at(column)) return;
        for (int c = column; c <= kColumns; ++c) ++upTo[c];
    }
    void clear() {
        known = true;
        upTo.fill(0);
    }
};

// The tab stops the renderer may move to and add to: a column that long
// moves (CHA, CUF, CUB, CR and CUF, the column of a CUP) end in again and
// again gets a stop (HTS, where the move has just put the cursor), so that
// the next moves there are HTs.
struct TabState {
    TabStops stops;                             // what the terminal has
    std::array<uint8_t, kColumns + 1> votes{};  // long moves that ended in each column
    bool changed = true;                        // stops set since the sizes of the row moves were made
};

// The shortest way from one place to another: an absolute move, or a
// vertical part (none, relative, VPA, line feeds) and a horizontal one
// (none, CHA, relative, backspaces, CR, CR and a move right, HTs to a tab
// stop, CR and HTs), after a CR when a wrap is pending. Line feeds only where the terminal's driver sends
// them as they are (no output processing), and never from the last row,
// where a line feed would scroll.
enum class Vertical : uint8_t { none, relative, absolute, lineFeeds };
enum class Horizontal : uint8_t { none, absolute, relative, backspaces, carriageReturn, returnAndRight, tabs, returnAndTabs };

// A line feed a row, for up to this many rows.
inline constexpr int kMostLineFeeds = 3;

// The moves a terminal has besides CUP and the relative ones: VPA and CHA
// where its entry has them, line feeds where its driver passes them as they
// are, HT to the tab stops the renderer set (none when null).
struct Moves {
    bool lineFeeds = true;
    bool rowAddress = true;
    bool columnAddress = true;
    const TabStops* tabs = nullptr;
};

struct Move {
    int size = 0;
    bool absolute = false;
    bool leavesPending = false;  // a CR first, out of a pending wrap
    Vertical vertical = Vertical::none;
    Horizontal horizontal = Horizontal::none;
    uint8_t tabs = 0;  // the HTs of a horizontal part by tabs
};

Move planMove(Cursor from, int row, int column, Moves moves);

// The bytes of move `m` from `from` to (row, column) written at `at`, which
// has room for kMostMoveBytes; returns the end.
inline constexpr int kMostMoveBytes = 16;
char* writeMove(char* at, Cursor from, const Move& m, int row, int column);

// The size of a move along one row, by the columns it goes from and to,
// worked out once for a terminal's moves (those of the line feeds aside):
// the row search asks for little else.
struct RowMoveSizes {
    std::array<std::array<uint8_t, kColumns + 1>, kColumns + 1> size{};
    explicit RowMoveSizes(Moves moves);
    // The sizes of `base` (the same moves without tab stops) with `tabs`.
    RowMoveSizes(const RowMoveSizes& base, bool columnAddress, const TabStops& tabs);

private:
    static uint8_t entry(int from, int to, bool columnAddress, const TabStops* tabs);
};

// With CHA (true) and without, no tab stops.
const RowMoveSizes& rowMoveSizes(bool columnAddress);

// The size of the shortest move, from the table where it stays on a row.
inline int moveSize(const RowMoveSizes& rowMoves, Moves moves, Cursor from, int row, int column) {
    if (from.row == row && !from.pending) return rowMoves.size[from.column][column];
    return planMove(from, row, column, moves).size;
}

}  // namespace zolt::render
