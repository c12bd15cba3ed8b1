// The peer of the render-time figure: ncurses' own update (doupdate) timed
// for the same screens as the renderer, its output to a pipe that a thread
// drains, so that neither side waits for a terminal.
//   ncurses_time SCREENS REPLAYS
// For each replay and each screen after the first: the screen put into
// stdscr (not timed), then doupdate() timed in processor time of the
// thread (user and system: the write to the pipe counts). Prints one line
// a screen and replay: "REPLAY SCREEN MICROSECONDS".
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <ncursesw/curses.h>

#include "bench/support/frames.h"
#include "console/cp437.h"

namespace {

using zolt::Frame;

// As the bytes figure's peer (ncurses_replay) sets ncurses up.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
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

void put(const Frame& frame) {
    for (int row = 1; row <= zolt::kRows; ++row) {
        for (int column = 1; column <= zolt::kColumns; ++column) {
            const zolt::Cell& cell = frame.at(row, column);
            wchar_t text[2] = {static_cast<wchar_t>(zolt::cp437::codePoint(cell.code)), 0};
            cchar_t c;
            setcchar(&c, text, (cell.attribute & 0x80) ? A_BLINK : A_NORMAL, pairOf(cell.attribute), nullptr);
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
}

double threadMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

void* drain(void* fd) {
    char buffer[65536];
    while (read(*static_cast<int*>(fd), buffer, sizeof buffer) > 0) {
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: ncurses_time SCREENS REPLAYS\n", stderr);
        return 2;
    }
    const std::vector<Frame> frames = zolt::bench::readFrames(argv[1]);
    const int replays = std::atoi(argv[2]);
    static int pipeFds[2];
    if (pipe(pipeFds) != 0) return 1;
    pthread_t reader;
    pthread_create(&reader, nullptr, drain, &pipeFds[0]);
    FILE* out = fdopen(pipeFds[1], "w");
    FILE* in = std::fopen("/dev/null", "r");
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    std::vector<std::string> lines;
    for (int replay = 0; replay < replays; ++replay) {
        SCREEN* screen = newterm("xterm-256color", out, in);
        if (screen == nullptr) return 1;
        raw();
        noecho();
        nonl();
        typeahead(-1);
        idlok(stdscr, TRUE);
        idcok(stdscr, TRUE);
        scrollok(stdscr, FALSE);
        definePairs();
        put(frames[0]);
        doupdate();
        for (std::size_t i = 1; i < frames.size(); ++i) {
            put(frames[i]);
            const double start = threadMicroseconds();
            doupdate();
            const double end = threadMicroseconds();
            lines.push_back(std::to_string(replay) + " " + std::to_string(i) + " " + std::to_string(end - start));
        }
        endwin();
        delscreen(screen);
    }
    std::fclose(out);
    pthread_join(reader, nullptr);
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    return 0;
}
