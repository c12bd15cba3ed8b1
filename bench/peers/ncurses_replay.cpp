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

#include "bench/peers/ncurses_screen.h"
#include "bench/support/frames.h"

namespace {

using zolt::Frame;

namespace curses = zolt::bench::curses;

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
    curses::setUp();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i > 0 && !waitForKey()) break;
        curses::put(frames[i]);
        doupdate();
    }
    while (waitForKey()) {
    }
    endwin();
    return 0;
}
