#pragma once
// The text screen as a model: 25 rows of 80 cells (code page 437 code plus
// attribute), the cursor and the colours in force. Pure: no I/O. The terminal
// is only a view of this grid (see render.h).
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

namespace zolt {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr int kPrintRows = 24;  // rows 1-24 scroll; row 25 never moves

struct Cell {
    uint8_t code = ' ';
    uint8_t attribute = 7;  // bits 0-3 foreground, 4-6 background, 7 blink
    bool operator==(const Cell&) const = default;
};
// Equal cells are equal bytes (Frame's comparison relies on it).
static_assert(sizeof(Cell) == 2 && std::has_unique_object_representations_v<Cell>);

// What a code means in a written text: one of the control codes, or
// (none) a character shown with its glyph.
enum class Control { none, bell, tab, lineEnd, home, clearPrintView, right, left, up, down };

// Whether a written text acts on the code instead of showing it: the same
// codes as controlOf, in one test.
constexpr bool isControl(uint8_t code) {
    constexpr uint32_t kControls = (1u << 7) | (1u << 9) | (1u << 10) | (1u << 11) | (1u << 12) | (1u << 13) |
                                   (1u << 28) | (1u << 29) | (1u << 30) | (1u << 31);
    return code < 32 && ((kControls >> code) & 1u) != 0;
}

constexpr Control controlOf(uint8_t code) {
    switch (code) {
    case 7: return Control::bell;
    case 9: return Control::tab;
    case 10:
    case 13: return Control::lineEnd;
    case 11: return Control::home;
    case 12: return Control::clearPrintView;
    case 28: return Control::right;
    case 29: return Control::left;
    case 30: return Control::up;
    case 31: return Control::down;
    default: return Control::none;
    }
}

static_assert([] {
    for (int code = 0; code < 256; ++code)
        if (isControl(uint8_t(code)) != (controlOf(uint8_t(code)) != Control::none)) return false;
    return true;
}());

// Tab stops every 8 columns.
inline constexpr int kTabWidth = 8;

enum class CursorShape : uint8_t { underline, block };

// Everything the terminal has to show.
struct Frame {
    std::array<Cell, kRows * kColumns> cells{};
    int cursorRow = 1;     // 1-25
    int cursorColumn = 1;  // 1-81; 81 (row full) is shown at column 80
    bool cursorVisible = false;
    CursorShape cursorShape = CursorShape::underline;

    Cell& at(int row, int column) { return cells[(row - 1) * kColumns + (column - 1)]; }
    const Cell& at(int row, int column) const { return cells[(row - 1) * kColumns + (column - 1)]; }
    // Cells compared as the bytes they are (two each, no padding): the
    // same as cell by cell, without a branch per cell.
    bool operator==(const Frame& other) const {
        return cursorRow == other.cursorRow && cursorColumn == other.cursorColumn &&
               cursorVisible == other.cursorVisible && cursorShape == other.cursorShape &&
               std::memcmp(cells.data(), other.cells.data(), sizeof cells) == 0;
    }
};

class Grid {
public:
    Grid();

    // Screen operations. setColor and locate return false for an invalid
    // call (the caller reports error 5) and then change nothing.
    void clearScreen();
    bool setColor(std::optional<int> foreground, std::optional<int> background);
    bool locate(std::optional<int> row, std::optional<int> column);
    void writeText(std::string_view text, bool lineEnd = false);
    void lineEnd();
    void beep() { ++beeps_; }

    // Plain terminal output, as the fatal error report writes: wraps at
    // column 80, a line end on row 25 moves all 25 rows up, written cells
    // keep the colours they have.
    void writePlain(std::string_view text);
    void plainLineEnd();

    // Cursor display while a line is typed.
    void showCursor(bool visible, CursorShape shape = CursorShape::underline);

    // Bells asked for since the last call (code 7 in a text, beep()).
    int takeBeeps();

    const Frame& frame() const { return frame_; }
    Cell& cell(int row, int column) { return frame_.at(row, column); }
    int cursorRow() const { return frame_.cursorRow; }
    int cursorColumn() const { return frame_.cursorColumn; }
    int foreground() const { return foreground_; }
    int background() const { return background_; }
    uint8_t attribute() const { return attribute_; }

private:
    void putCharacter(uint8_t code);
    // What a control code in a written text does.
    void control(uint8_t code);
    void scrollPrintView();

    Frame frame_;
    int foreground_ = 7;
    int background_ = 0;
    uint8_t attribute_ = 7;
    int beeps_ = 0;
};

}  // namespace zolt
