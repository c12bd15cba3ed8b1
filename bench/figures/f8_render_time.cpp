// Figure 8: the renderer's processor time per update against ncurses' own
// update (doupdate) for the same screens: the real screens of a session
// (support/session.h: P on the book screen, help in and out, letters typed
// into an answer), replayed kReplays times in the order the program met
// them, each update timed on its own in processor time of the thread, with
// its output written to a pipe that another thread drains. The same for
// ncurses in peers/ncurses_time. Both on one processor, which the peer
// inherits. Per class the fastest replay's median on each side (other work
// on the machine only adds time), and the figure their ratio: a ratio of
// two programs on one processor does not move with the machine.
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <map>
#include <sstream>

#include "bench/support/bench.h"
#include "bench/support/frames.h"
#include "bench/support/session.h"
#include "bench/support/thread_time.h"
#include "console/charset.h"
#include "console/render.h"
#include "console/terminfo.h"

namespace {

using namespace zolt;
using namespace zolt::bench;

constexpr int kReplays = 30;
constexpr double kGoalRatio = 1.0;
constexpr const char* kClasses[] = {"P", "help", "typing"};


void writeAll(int fd, const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) throw std::runtime_error("write to the pipe");
        at += std::size_t(n);
    }
}

// Per class, each replay's median.
using Medians = std::map<std::string, std::vector<double>>;

Medians medians(const std::map<std::pair<int, std::string>, std::vector<double>>& times) {
    Medians m;
    for (const auto& [key, t] : times) m[key.second].push_back(median(t));
    return m;
}

Medians ours(const Recorded& session) {
    const terminfo::Capabilities xterm = terminfo::capabilitiesFor("xterm-256color");
    const charset::Table utf8("UTF-8");
    static int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pthread_t reader;
    pthread_create(&reader, nullptr, drainPipe, &fds[0]);
    std::map<std::pair<int, std::string>, std::vector<double>> times;
    for (int replay = 0; replay < kReplays; ++replay) {
        Renderer renderer(xterm, utf8, Renderer::erasesFor(xterm, nullptr));
        writeAll(fds[1], renderer.full(session.frames[0]));
        for (std::size_t i = 1; i < session.frames.size(); ++i) {
            const double start = threadMicroseconds();
            writeAll(fds[1], renderer.diff(session.frames[i - 1], session.frames[i]));
            times[{replay, session.phases[i]}].push_back(threadMicroseconds() - start);
        }
    }
    close(fds[1]);
    pthread_join(reader, nullptr);
    close(fds[0]);
    return medians(times);
}

Medians ncurses(const Recorded& session) {
    const ScreensFile screens(session.frames);
    const std::string command =
        std::string(ZOLT_BENCH_DIR "/peers/ncurses_time ") + screens.name() + " " + std::to_string(kReplays);
    FILE* peer = popen(command.c_str(), "r");
    if (peer == nullptr) throw std::runtime_error("ncurses_time");
    std::map<std::pair<int, std::string>, std::vector<double>> times;
    int replay = 0;
    std::size_t screen = 0;
    double us = 0;
    while (std::fscanf(peer, "%d %zu %lf", &replay, &screen, &us) == 3)
        if (screen < session.phases.size()) times[{replay, session.phases[screen]}].push_back(us);
    const int status = pclose(peer);
    if (status != 0) throw std::runtime_error("ncurses_time failed");
    return medians(times);
}

double fastest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

}  // namespace

int main() {
    // Both sides on one processor: processors of one machine run at
    // different speeds from moment to moment.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    test::TempDrive drive;
    fillRendererDrive(drive);
    Recorded session = recordSession(drive, rendererSteps());
    const Medians mine = ours(session);
    const Medians theirs = ncurses(session);
    std::string figure;
    double pRatio = 0;
    for (const char* phase : kClasses) {
        const double a = fastest(mine.at(phase));
        const double b = fastest(theirs.at(phase));
        const double ratio = b > 0 ? a / b : 0;
        if (std::string(phase) == "P") pRatio = ratio;
        std::cerr << phase << ": fastest replay's median " << fixed(a, 2) << " us, ncurses " << fixed(b, 2)
                  << " us: " << fixed(ratio, 2) << "x\n";
        figure += std::string(figure.empty() ? "" : ", ") + phase + " " + fixed(ratio, 2) + "x (" + fixed(a, 1) +
                  " / " + fixed(b, 1) + " us)";
    }
    report("8", "Renderer::diff against ncurses' doupdate, processor time", figure,
           "P <= " + fixed(kGoalRatio, 1) + "x ncurses", pRatio > 0 && pRatio <= kGoalRatio);
    return 0;
}
