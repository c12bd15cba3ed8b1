// The peer of the bytes figure: screens shown through ncurses' own
// optimiser (doupdate), to compare its output with the renderer's.
//   ncurses_replay [--changes] SCREENS
// Shows the first screen of the file at once, then the next one for each
// read from the keyboard; after the last it waits until the terminal goes.
// With --changes each screen after the first is put into the window only
// where it differs from the one before, as a program that writes what it
// changes (the key-to-screen figure's reference).
// A hidden cursor is left where ncurses likes (leaveok).
// Cells keep explicit colours as the programs show them, and ncurses may
// use every trick it knows: line insertion and deletion, scrolling,
// character insertion.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <string_view>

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
    const bool changesOnly = argc == 3 && std::string_view(argv[1]) == "--changes";
    if (argc != 2 && !changesOnly) {
        std::fputs("usage: ncurses_replay [--changes] SCREENS\n", stderr);
        return 2;
    }
    std::vector<Frame> frames = zolt::bench::readFrames(argv[argc - 1]);
    std::setlocale(LC_ALL, "C.UTF-8");
    initscr();
    curses::setUp();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i > 0 && !waitForKey()) break;
        curses::put(frames[i], changesOnly && i > 0 ? &frames[i - 1] : nullptr);
        doupdate();
    }
    while (waitForKey()) {
    }
    endwin();
    return 0;
}
