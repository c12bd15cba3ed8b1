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

#include "bench/peers/ncurses_screen.h"
#include "bench/support/frames.h"
#include "bench/support/thread_time.h"

namespace {

using zolt::Frame;
using zolt::bench::drainPipe;
using zolt::bench::threadMicroseconds;
namespace curses = zolt::bench::curses;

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
    pthread_create(&reader, nullptr, drainPipe, &pipeFds[0]);
    FILE* out = fdopen(pipeFds[1], "w");
    FILE* in = std::fopen("/dev/null", "r");
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    std::vector<std::string> lines;
    for (int replay = 0; replay < replays; ++replay) {
        SCREEN* screen = newterm("xterm-256color", out, in);
        if (screen == nullptr) return 1;
        curses::setUp();
        curses::put(frames[0]);
        doupdate();
        for (std::size_t i = 1; i < frames.size(); ++i) {
            curses::put(frames[i]);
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
