#pragma once
// Screens the console probe draws. The end-to-end tests draw the same ones on
// a Grid of their own and hold the terminal against it cell for cell, so each
// screen is written once, for any screen type with the Console's operation
// names (Console, Grid).
#include <string>

#include "console/grid.h"

namespace zolt::probe {

// Codes that writeText acts on instead of showing: bell, tab, line ends,
// home, form feed, the four cursor moves.
inline bool actsInText(int code) {
    return code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31);
}

// Every code 0-255: rows 2-9 placed straight into the cells, 32 a row;
// rows 12-19 through writeText, with a "." for each code it would act on.
template <class Screen>
void drawCodes(Screen& screen, Grid& grid) {
    screen.clearScreen();
    screen.writeText("codici 0-255", true);
    for (int code = 0; code < 256; ++code) grid.cell(2 + code / 32, 1 + code % 32) = Cell{uint8_t(code), 7};
    for (int row = 0; row < 8; ++row) {
        std::string text;
        for (int code = row * 32; code < row * 32 + 32; ++code) text += actsInText(code) ? '.' : char(code);
        screen.locate(12 + row, 1);
        screen.writeText(text);
    }
    screen.locate(21, 1);
}

// Every foreground 0-31 (16-31 blinking) on every background 0-15 (8-15
// colour as 0-7): row 1 + background, column 1 + foreground.
template <class Screen>
void drawColours(Screen& screen) {
    screen.clearScreen();
    for (int background = 0; background < 16; ++background) {
        screen.locate(1 + background, 1);
        for (int foreground = 0; foreground < 32; ++foreground) {
            screen.setColor(foreground, background);
            screen.writeText(std::string(1, char('A' + foreground % 26)));
        }
    }
    screen.setColor(7, 0);
    screen.locate(18, 1);
}

// The colours screen cleared in 7 on 1, one word left on it.
template <class Screen>
void clearInBlue(Screen& screen) {
    screen.setColor(7, 1);
    screen.clearScreen();
    screen.writeText("fine", true);
}

// Rows 1-24 each named, then row 25 filled to its last cell.
template <class Screen>
void drawCorner(Screen& screen) {
    screen.clearScreen();
    for (int row = 1; row <= kPrintRows; ++row) {
        screen.locate(row, 1);
        screen.writeText("riga " + std::to_string(row));
    }
    screen.locate(25, 1);
    std::string bottom;
    for (int i = 0; i < kColumns; ++i) bottom += char('0' + i % 10);
    bottom.back() = 'Z';
    screen.writeText(bottom);
}

}  // namespace zolt::probe
