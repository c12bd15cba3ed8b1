/*
 * Plays a list of keystrokes to zolt04 and records what each update sent and showed. recordSession
 * adds one entry to frames, bytes and phases for the start and one for each step, so the same
 * index in all three means the same update. rendererSteps and fillRendererDrive supply a fixed
 * script and the data it runs on.
 */
#include "bench/support/session.h"

#include <iostream>
#include <stdexcept>

#include "bench/support/bench.h"

namespace zolt::bench {

Recorded recordSession(const test::TempDrive& drive, const std::vector<Step>& steps, const std::string& startPhase) {
    Recorded r;
    Driven zolt04({.program = "zolt04", .drive = drive.root()});
    r.frames.push_back(zolt04.session().frame());
    r.bytes.push_back(zolt04.start().bytes);
    r.phases.push_back(startPhase);
    for (const Step& step : steps) {
        // Checked before each step, so a program that ends on the last step still gives a full
        // recording.
        if (!zolt04.session().running()) {
            std::cerr << "zolt04 ended before update " << r.bytes.size() << ":\n" << zolt04.session().dump() << "\n";
            throw std::runtime_error("zolt04 ended before the end of the script");
        }
        // press returns only when the update is complete, so the frame must be taken after it.
        r.bytes.push_back(zolt04.press(step.keys).bytes);
        r.frames.push_back(zolt04.session().frame());
        r.phases.push_back(step.phase);
    }
    r.raw = zolt04.session().raw();
    return r;
}

std::vector<Step> rendererSteps() {
    // 212 steps in all (1 + 200 + 3 + 1 + 7), which makes 213 updates with the start.
    std::vector<Step> steps{{"start", "\r"}};
    for (int i = 0; i < 200; ++i) steps.push_back({"P", "P"});
    for (const char* keys : {"H", "H", " "}) steps.push_back({"help", keys});
    steps.push_back({"prompt", "C"});
    for (char c : std::string("Calvino")) steps.push_back({"typing", std::string(1, c)});
    return steps;
}

void fillRendererDrive(const test::TempDrive& drive) { zoltdata(drive, "books", "1000"); }

}  // namespace zolt::bench
