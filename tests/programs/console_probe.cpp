// A tiny program over the console alone, for the end-to-end tests:
//   console_probe SCENARIO [PROGRAM-NAME]    (the name of the report, "probe" if none)
// fatal-row23     F1 and F8 armed, text on row 23, then error 53
// fatal-on-key    "pronto", then error 57 at the first key
// unknown-error   error 999, which has no text
// bad-locate      locate to row 26 (error 5)
// bad-color       setColor 32 (error 5)
// start-failure   a failed start (error 7)
// prompt-text     promptText again and again, each answer echoed "[...]" on the next row
// prompt-number   the same with promptNumber (question mark on)
// prompt-line     the same with promptLine
// prompt-row23    promptText again and again from row 23, as the manager asks its questions
// readkey         each key value as hex bytes, one per row; "q" ends
// traps           F8 ends at once, F1 writes "<F1>"; other keys as in readkey
// trap-prompt     F1 writes "<F1>"; one promptText, then keys as in readkey
// scan            F8 ends; a long run of steps (a record scan) that says when done
// codes           every code 0-255 on the screen (probe_screens.h); "q" ends
// colours         every colour pair; the first key clears in 7 on 1; "q" ends
// corner          rows 1-24 named, row 25 filled to cell (25, 80); "q" ends
// With the keyboard a terminal and the screen not, "probe: tastiera" on
// standard error says when the keys are read raw.
#include <cstdio>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/fatal.h"
#include "console/text.h"
#include "console/traps.h"
#include "tests/programs/probe_screens.h"

using namespace zolt;

namespace {

std::string hexBytes(std::string_view value) {
    std::string out;
    for (unsigned char c : value) {
        char buffer[4];
        std::snprintf(buffer, sizeof buffer, "%02X", c);
        if (!out.empty()) out += ' ';
        out += buffer;
    }
    return out;
}

[[noreturn]] void showKeys() {
    for (;;) {
        std::string key = console().waitForKey();
        console().writeText(hexBytes(key), true);
        if (key == "q") console().endProgram(0);
    }
}

void armEmergency() {
    KeyTrap::arm(TrapKey::f8, [] {
        console().clearScreen();
        console().writeText("EMERGENZA", true);
        console().endProgram(0);
    });
}

void armMarker() {
    KeyTrap::arm(TrapKey::f1, [] { console().writeText("<F1>", true); });
}

// Waits for keys until "q".
[[noreturn]] void hold() {
    for (;;)
        if (console().waitForKey() == "q") console().endProgram(0);
}

void ready() {
    console().clearScreen();
    console().writeText("pronto", true);
}

}  // namespace

int main(int argc, char** argv) {
    std::string_view scenario = argc > 1 ? argv[1] : "";
    Console& c = console();
    c.start(argc > 2 ? argv[2] : "probe", {&KeyTrap::stop});
    // With the screen in a file, the terminal hears here that its keys are read now.
    if (c.terminal().inputIsTerminal() && !c.terminal().outputIsTerminal()) std::fputs("probe: tastiera\r\n", stderr);
    if (scenario == "fatal-row23") {
        armMarker();
        armEmergency();
        c.clearScreen();
        c.writeText("prima riga", true);
        c.locate(23, 1);
        c.writeText("riga 23");
        fatalError(53);
    }
    if (scenario == "fatal-on-key") {
        ready();
        c.waitForKey();
        fatalError(57);
    }
    if (scenario == "unknown-error") {
        c.clearScreen();
        fatalError(999);
    }
    if (scenario == "bad-locate") {
        ready();
        c.locate(26, 1);
    }
    if (scenario == "bad-color") {
        ready();
        c.setColor(32);
    }
    if (scenario == "codes") {
        probe::drawCodes(c, c.grid());
        hold();
    }
    if (scenario == "colours") {
        probe::drawColours(c);
        c.waitForKey();
        probe::clearInBlue(c);
        hold();
    }
    if (scenario == "corner") {
        probe::drawCorner(c);
        hold();
    }
    if (scenario == "start-failure") startFailure(error::outOfMemory);
    if (scenario == "prompt-text" || scenario == "prompt-number" || scenario == "prompt-line") {
        ready();
        for (;;) {
            std::string answer;
            if (scenario == "prompt-text") answer = c.promptText("Codice da trovare:");
            if (scenario == "prompt-number") answer = formatNumber(c.promptNumber("Digita la scelta:", true));
            if (scenario == "prompt-line") answer = c.promptLine("Riga:");
            c.writeText("", true);
            c.writeText("[" + answer + "]", true);
        }
    }
    if (scenario == "prompt-row23") {
        ready();
        for (;;) {
            c.locate(23, 1);
            std::string answer = c.promptText("Codice da trovare:");
            c.writeText("[" + answer + "]");
        }
    }
    if (scenario == "readkey") {
        ready();
        showKeys();
    }
    if (scenario == "traps") {
        armMarker();
        armEmergency();
        ready();
        showKeys();
    }
    if (scenario == "trap-prompt") {
        armMarker();
        ready();
        std::string answer = c.promptText("Codice:");
        c.writeText("", true);
        c.writeText("[" + answer + "]", true);
        showKeys();
    }
    if (scenario == "scan") {
        armEmergency();
        ready();
        c.writeText("Ricerca in corso - attendere", true);
        volatile unsigned sink = 0;
        for (long record = 1; record <= 2'000'000'000L; ++record) {
            for (int i = 0; i < 2000; ++i) sink = sink + unsigned(i);
            c.step();
        }
        c.writeText("fine", true);
        showKeys();
    }
    std::fprintf(stderr, "console_probe: unknown scenario\n");
    c.endProgram(2);
}
