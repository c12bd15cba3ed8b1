// Figure 8: the renderer's time per update on the real screens of a session
// (support/session.h: P on the book screen, help in and out, letters typed
// into an answer), replayed through one Renderer in the order the program
// met them, as the terminal would have them; each diff timed on its own,
// the session replayed kReplays times. Per class the median of each replay,
// and the figure the fastest replay's: other work on the machine only adds
// time, so that is the renderer's own cost. The median over all diffs is
// shown beside it.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>

#include "bench/support/bench.h"
#include "bench/support/session.h"
#include "console/render.h"

namespace {

using namespace zolt;
using namespace zolt::bench;

constexpr int kReplays = 30;
constexpr double kGoalMicroseconds = 15;

}  // namespace

int main() {
    test::TempDrive drive;
    fillRendererDrive(drive);
    Recorded session = recordSession(drive, rendererSteps());
    std::map<std::string, std::vector<double>> us, fastest;
    std::size_t bytes = 0;
    for (int replay = 0; replay < kReplays; ++replay) {
        Renderer renderer;
        bytes += renderer.full(session.frames[0]).size();
        std::map<std::string, std::vector<double>> round;
        for (std::size_t i = 1; i < session.frames.size(); ++i) {
            auto start = std::chrono::steady_clock::now();
            std::string out = renderer.diff(session.frames[i - 1], session.frames[i]);
            auto end = std::chrono::steady_clock::now();
            bytes += out.size();
            round[session.phases[i]].push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
        for (auto& [phase, t] : round) {
            us[phase].insert(us[phase].end(), t.begin(), t.end());
            fastest[phase].push_back(median(t));
        }
    }
    std::string figure;
    for (const char* phase : {"P", "help", "typing"}) {
        const std::vector<double>& t = us[phase];
        double best = *std::min_element(fastest[phase].begin(), fastest[phase].end());
        std::cerr << phase << ": fastest replay's median " << fixed(best, 2) << " us; over all " << t.size()
                  << " diffs median " << fixed(median(t), 2) << " us, p99 " << fixed(percentile(t, 0.99), 2) << " us\n";
        figure += std::string(figure.empty() ? "" : ", ") + phase + " " + fixed(best, 1) + " us (all " +
                  fixed(median(t), 1) + ")";
    }
    std::cerr << bytes / kReplays << " bytes a replay\n";
    double p = *std::min_element(fastest["P"].begin(), fastest["P"].end());
    report("8", "Renderer::diff per update, fastest replay's median", figure, "P <= " + fixed(kGoalMicroseconds, 0) + " us",
           p <= kGoalMicroseconds);
    return 0;
}
