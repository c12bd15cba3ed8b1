// The abnormal ends: the report of a failure, the break, a failed start.
// Everything here is written as plain terminal output (Grid::writePlain), so
// the report stays below what the program showed when it failed.
#include "console/fatal.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "console/console.h"
#include "console/cp437.h"
#include "console/ending.h"
#include "console/error_table.h"
#include "console/plain_output.h"

namespace zolt {

namespace {

constexpr std::string_view kExitRequest = "Premere un tasto per tornare al sistema";
constexpr std::string_view kBreak = "*Interruzione*";
// Keys typed until this long after the exit request is shown don't answer it.
constexpr int64_t kSettleMs = 300;

constexpr int kFatalStatus = 1;
constexpr int kBreakStatus = 130;

std::string failureNote;

// Plain, on standard error, whatever standard output is; a failed write has
// nobody left to be told.
void writeFailureNote() {
    if (failureNote.empty()) return;
    writePlainTo(STDERR_FILENO, printableText(failureNote) + "\n");
}

// A failure inside the ending path: give the terminal back and go.
// Otherwise the registered ending steps run first: no trap handler runs
// while the program ends.
void beginFailure() {
    if (!beginEnding(Ending::failure)) {
        console().terminal().restore();
        _exit(kFatalStatus);
    }
    runEndingSteps();
}

void plainText(Console& c, std::string_view text) {
    c.grid().writePlain(text);
    c.terminal().transcript(cp437::utf8(text));
}

void plainLineEnd(Console& c) {
    c.grid().plainLineEnd();
    c.terminal().transcript("\n");
}

void discardTypedKeys(Console& c) {
    while (!c.readKey().empty()) {
    }
}

// The exit request when someone sits at a terminal (the files were closed
// when the failure began), the end.
[[noreturn]] void finish(Console& c, int status) {
    if (c.interactive()) {
        plainLineEnd(c);
        plainText(c, kExitRequest);
        c.flush();
        int64_t until = Terminal::nowMs() + kSettleMs;
        while (Terminal::nowMs() < until) {
            discardTypedKeys(c);
            c.terminal().wait(until);
            c.terminal().handleSignals();
        }
        discardTypedKeys(c);
        // Trapped keys are still taken away and no handler runs: they don't
        // answer. While the size notice hides the request every key is
        // dropped there; a break key, which gets through it, answers it.
        for (;;) {
            if (c.terminal().sizeNoticeShown() && c.takeBreakKey()) break;
            if (!c.readKey().empty()) break;
            c.waitForInput();
        }
        plainLineEnd(c);
    }
    c.flush();
    c.terminal().restore();
    writeFailureNote();
    std::exit(c.exitStatus(status));
}

}  // namespace

void setFailureNote(std::string note) { failureNote = std::move(note); }

void fatalError(int errorNumber, std::source_location where, std::string_view note) {
    if (!note.empty()) setFailureNote(console().programName() + ": " + std::string(note));
    beginFailure();
    Console& c = console();
    plainLineEnd(c);
    plainText(c, reportLine(errorNumber, c.programName(), where));
    plainLineEnd(c);
    finish(c, kFatalStatus);
}

void breakProgram() {
    beginFailure();
    Console& c = console();
    if (c.interactive()) discardTypedKeys(c);
    plainText(c, kBreak);
    if (!c.terminal().outputIsTerminal()) c.terminal().transcript("\n");
    finish(c, kBreakStatus);
}

void startFailure(int errorNumber) {
    beginFailure();
    Console& c = console();
    if (c.grid().cursorColumn() != 1) plainLineEnd(c);
    plainText(c, errorText(errorNumber));
    plainLineEnd(c);
    c.flush();
    c.terminal().restore();
    writeFailureNote();
    std::exit(c.exitStatus(kFatalStatus));
}

}  // namespace zolt
