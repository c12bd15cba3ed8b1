#pragma once
// Processor time of the calling thread, and a thread that drains a pipe:
// what the render-time figure and its ncurses peer time with.
#include <unistd.h>

#include <ctime>

namespace zolt::bench {

inline double threadMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// A pthread start routine: reads the pipe whose read end `fd` points to
// until it closes.
inline void* drainPipe(void* fd) {
    char buffer[65536];
    while (read(*static_cast<int*>(fd), buffer, sizeof buffer) > 0) {
    }
    return nullptr;
}

}  // namespace zolt::bench
