// The peer of the bytes figure: screens shown through ncurses' own
// optimiser (doupdate), to compare its output with the renderer's.
//   ncurses_replay SCREENS
// Shows the first screen of the file at once, then the next one for each
// read from the keyboard; after the last it waits until the terminal goes.
// A hidden cursor is left where ncurses likes (leaveok).
// Cells keep explicit colours as the programs show them, and ncurses may
// use every trick it knows: line insertion and deletion, scrolling,
// character insertion.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>

#include <ncursesw/curses.h>

#include "bench/support/frames.h"
#include "console/cp437.h"

namespace {

using zolt::Frame;

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to curses order.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// As a careful ncurses program sets it up: the terminal's colours assumed
// to be light grey on black, so that pair 0 draws the commonest cells (7 on
// 0) and ncurses may leave or reset to it cheaply; every other attribute a
// pair of its own. Pair 0 still goes out as explicit colours (ncurses sends
// the assumed colours after its reset), so the replay reads back exact.
constexpr uint8_t kPairZero = 0x07;

short pairOf(uint8_t attribute) {
    attribute &= 0x7f;
    if (attribute == kPairZero) return 0;
    return static_cast<short>(attribute < kPairZero ? attribute + 1 : attribute);
}

void definePairs() {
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

void show(const Frame& frame) {
    for (int row = 1; row <= zolt::kRows; ++row) {
        for (int column = 1; column <= zolt::kColumns; ++column) {
            const zolt::Cell& cell = frame.at(row, column);
            wchar_t text[2] = {static_cast<wchar_t>(zolt::cp437::codePoint(cell.code)), 0};
            cchar_t c;
            setcchar(&c, text, (cell.attribute & 0x80) ? A_BLINK : A_NORMAL, pairOf(cell.attribute), nullptr);
            // The last cell by insertion: adding it would move the cursor past the end.
            if (row == zolt::kRows && column == zolt::kColumns)
                mvwins_wch(stdscr, row - 1, column - 1, &c);
            else
                mvwadd_wch(stdscr, row - 1, column - 1, &c);
        }
    }
    curs_set(frame.cursorVisible ? 1 : 0);
    leaveok(stdscr, frame.cursorVisible ? FALSE : TRUE);
    wmove(stdscr, frame.cursorRow - 1, std::min(frame.cursorColumn, zolt::kColumns) - 1);
    wnoutrefresh(stdscr);
    doupdate();
}

bool waitForKey() {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    while (poll(&in, 1, -1) < 0) {
    }
    char buffer[64];
    return read(STDIN_FILENO, buffer, sizeof buffer) > 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: ncurses_replay SCREENS\n", stderr);
        return 2;
    }
    std::vector<Frame> frames = zolt::bench::readFrames(argv[1]);
    std::setlocale(LC_ALL, "C.UTF-8");
    initscr();
    raw();
    noecho();
    nonl();
    typeahead(-1);  // never cut an update short for waiting input
    idlok(stdscr, TRUE);
    idcok(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    definePairs();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i > 0 && !waitForKey()) break;
        show(frames[i]);
    }
    while (waitForKey()) {
    }
    endwin();
    return 0;
}
