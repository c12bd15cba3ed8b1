// Figure 1: processor time while a program waits for a person, at every
// kind of wait: zolt04 at the opening screen, at the book screen's command
// wait, in an answer being typed, on a help page and on a page of the loan
// query; tabulo04 and trav0304 at their first question. Each wait lasts
// kIdleMs; processor time from /proc/PID/schedstat (nanoseconds), bytes
// written meanwhile shown too.
#include <iostream>

#include "bench/support/bench.h"

namespace {

using namespace zolt;
using namespace zolt::bench;

constexpr int kIdleMs = 5000;
constexpr double kGoalSeconds = 0.01;

struct Idle {
    double cpu = 0;
    std::size_t bytes = 0;  // written meanwhile (should be none)
};

Idle idleFor(Driven& program) {
    test::Session& s = program.session();
    std::size_t bytesBefore = s.raw().size();
    double before = cpuSeconds(program.pid());
    Clock::time_point start = Clock::now();
    while (msBetween(start, Clock::now()) < kIdleMs) s.waitOutput(static_cast<int>(kIdleMs - msBetween(start, Clock::now())) + 1);
    return {cpuSeconds(program.pid()) - before, s.raw().size() - bytesBefore};
}

void reportIdle(const char* number, const std::string& where, Driven& program, const char* shown) {
    if (!program.session().contains(test::cp437(shown)))
        std::cerr << where << ": \"" << shown << "\" is not on the screen:\n" << program.session().dump() << "\n";
    Idle idle = idleFor(program);
    std::cerr << where << ": " << fixed(idle.cpu * 1000, 3) << " ms of processor time, " << idle.bytes
              << " bytes written\n";
    report(number, "idle CPU, " + where + " (" + std::to_string(kIdleMs / 1000) + " s)", fixed(idle.cpu, 6) + " s",
           "< " + fixed(kGoalSeconds, 2) + " s", idle.cpu < kGoalSeconds);
}

}  // namespace

int main() {
    test::TempDrive drive;
    zoltdata(drive, "books", "100");
    zoltdata(drive, "users", "3");
    std::string loans;
    for (int book = 1; book <= 12; ++book) loans += std::to_string(book) + ":1 ";
    zoltdata(drive, "loans", loans);
    zoltdata(drive, "legacy", "100");
    {
        Driven zolt04({.program = "zolt04", .drive = drive.root()});
        reportIdle("1a", "zolt04, opening screen", zolt04, "Premi un tasto per iniziare");
        zolt04.press("\r");
        reportIdle("1b", "zolt04, command wait", zolt04, "GESTIONE BIBLIOTECA");
        zolt04.press("C");
        zolt04.press("Cal");
        reportIdle("1c", "zolt04, an answer being typed", zolt04, "Digita la chiave di ricerca:Cal");
        zolt04.press("\r");
        zolt04.press("H");
        reportIdle("1d", "zolt04, help page", zolt04, "ZOLT - HELP");
        zolt04.press(" ");
        zolt04.press("G");
        zolt04.press("Q");
        reportIdle("1e", "zolt04, loan query page", zolt04, "Premi invio per vedere la pagina seguente....");
    }
    {
        Driven tabulo04({.program = "tabulo04", .drive = drive.root()});
        reportIdle("1f", "tabulo04, first question", tabulo04, "Digita la scelta:");
    }
    {
        Driven trav0304({.program = "trav0304", .drive = drive.root()});
        reportIdle("1g", "trav0304, first question", trav0304, "(SI/NO)?");
    }
    return 0;
}
