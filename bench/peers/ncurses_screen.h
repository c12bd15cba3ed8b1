#pragma once
// How both ncurses peers set ncurses up and put a screen into stdscr, so the
// bytes figure and the render-time figure measure the same ncurses program.
#include <algorithm>
#include <cstdint>

#include <ncursesw/curses.h>

#include "bench/support/frames.h"
#include "console/cp437.h"

namespace zolt::bench::curses {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to curses order.
inline constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                           COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// As a careful ncurses program sets it up: the terminal's colours assumed
// to be light grey on black, so that pair 0 draws the commonest cells (7 on
// 0) and ncurses may leave or reset to it cheaply; every other attribute a
// pair of its own. Pair 0 still goes out as explicit colours (ncurses sends
// the assumed colours after its reset), so the replay reads back exact.
inline constexpr uint8_t kPairZero = 0x07;

inline short pairOf(uint8_t attribute) {
    attribute &= 0x7f;
    if (attribute == kPairZero) return 0;
    return static_cast<short>(attribute < kPairZero ? attribute + 1 : attribute);
}

inline void definePairs() {
    start_color();
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int attribute = 0; attribute < 128; ++attribute) {
        if (attribute == kPairZero) continue;
        int fg = attribute & 15;
        int bg = (attribute >> 4) & 7;
        short foreground = static_cast<short>(kCursesColour[fg & 7] + (fg >= 8 ? 8 : 0));
        init_pair(pairOf(static_cast<uint8_t>(attribute)), foreground, kCursesColour[bg]);
    }
}

// The modes of a program that owns the whole screen, and every trick
// ncurses knows allowed: line insertion and deletion, character insertion.
inline void setUp() {
    raw();
    noecho();
    nonl();
    typeahead(-1);  // never cut an update short for waiting input
    idlok(stdscr, TRUE);
    idcok(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    definePairs();
}

// The frame into stdscr and the virtual screen; doupdate() sends it. Given
// the frame before, only the cells that differ from it are written, as a
// program writes only what it changes.
inline void put(const Frame& frame, const Frame* before = nullptr) {
    for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            const Cell& cell = frame.at(row, column);
            if (before != nullptr && before->at(row, column) == cell) continue;
            wchar_t text[2] = {static_cast<wchar_t>(cp437::codePoint(cell.code)), 0};
            cchar_t c;
            setcchar(&c, text, (cell.attribute & 0x80) ? A_BLINK : A_NORMAL, pairOf(cell.attribute), nullptr);
            // The last cell by insertion: adding it would move the cursor past the end.
            if (row == kRows && column == kColumns)
                mvwins_wch(stdscr, row - 1, column - 1, &c);
            else
                mvwadd_wch(stdscr, row - 1, column - 1, &c);
        }
    }
    curs_set(frame.cursorVisible ? 1 : 0);
    leaveok(stdscr, frame.cursorVisible ? FALSE : TRUE);
    wmove(stdscr, frame.cursorRow - 1, std::min(frame.cursorColumn, kColumns) - 1);
    wnoutrefresh(stdscr);
}

}  // namespace zolt::bench::curses
