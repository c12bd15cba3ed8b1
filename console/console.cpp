#include "console/console.h"

#include <cstdlib>
#include <exception>
#include <new>

#include <poll.h>
#include <unistd.h>

#include "console/cp437.h"
#include "console/ending.h"
#include "console/fatal.h"
#include "console/plain_output.h"
#include "console/text.h"
#include "console/traps.h"

namespace zolt {

namespace {

constexpr std::string_view kOutputFailed = ": impossibile scrivere sull'uscita standard\n";
constexpr int kNoScreenStatus = 1;

// How often a step looks at the keyboard, and how often long work shows the screen.
constexpr int64_t kInputEveryMs = 2;
constexpr int64_t kFrameEveryMs = 20;
// Redirected input is read as the program takes it, not all at once.
constexpr std::size_t kQueueLimit = 4096;
// Kept back so that the report of an exhausted memory can still be written.
constexpr std::size_t kMemoryReserve = 64 * 1024;

char* memoryReserve = nullptr;

void onOutOfMemory() {
    delete[] memoryReserve;
    memoryReserve = nullptr;
    fatalError(error::outOfMemory);
}

void onTerminate() { fatalError(error::internal); }

void restoreAtExit() { console().terminal().restore(); }

}  // namespace

Console& Console::get() {
    static Console instance;
    return instance;
}

void Console::start(std::string_view programName, std::initializer_list<EndingStep> endingSteps) {
    programName_ = std::string(programName);
    for (EndingStep ending : endingSteps) onEnding(ending);
    terminal_.start();
    decoder_ = KeyDecoder(terminal_.inputIsTerminal(), KeyDecoder::escTimeoutFrom(std::getenv("ESCDELAY")),
                          terminal_.charset());
    // The first frame goes out when the program first waits (or has worked
    // for a frame time), not with the blank screen it starts from.
    lastFrameMs_ = Terminal::nowMs();
    if (!memoryReserve) memoryReserve = new (std::nothrow) char[kMemoryReserve];
    // Without the reserve a later lack of memory could not even be reported.
    if (!memoryReserve) startFailure(error::outOfMemory);
    std::set_new_handler(&onOutOfMemory);
    std::set_terminate(&onTerminate);
    static bool restoreRegistered = false;
    if (!restoreRegistered) restoreRegistered = std::atexit(&restoreAtExit) == 0;
}

// ---- screen -------------------------------------------------------------

void Console::transcriptText(std::string_view text) {
    if (terminal_.outputIsTerminal()) return;
    std::string out;
    // The same control codes as the grid's; those that only move the
    // cursor, clear or ring leave nothing in a transcript.
    for (unsigned char code : text) {
        switch (controlOf(code)) {
        case Control::lineEnd:
            out += '\n';
            transcriptColumn_ = 0;
            break;
        case Control::tab:
            do {
                out += ' ';
                ++transcriptColumn_;
            } while (transcriptColumn_ % kTabWidth != 0);
            break;
        case Control::none:
            out += cp437::glyph(code);
            ++transcriptColumn_;
            break;
        default:
            break;
        }
    }
    terminal_.transcript(out);
}

void Console::transcriptLineEnd() {
    if (terminal_.outputIsTerminal()) return;
    terminal_.transcript("\n");
    transcriptColumn_ = 0;
}

void Console::put(std::string_view text, bool lineEnd) {
    grid_.writeText(text, lineEnd);
    if (terminal_.outputIsTerminal()) return;  // no transcript
    transcriptText(text);
    if (lineEnd) transcriptLineEnd();
}

void Console::clearScreen() {
    grid_.clearScreen();
    if (transcriptColumn_ > 0) transcriptLineEnd();
    step();
}

void Console::setColor(std::optional<int> foreground, std::optional<int> background, std::source_location where) {
    if (!grid_.setColor(foreground, background)) fatalError(error::illegalCall, where);
    step();
}

void Console::locate(std::optional<int> row, std::optional<int> column, std::source_location where) {
    int oldRow = grid_.cursorRow();
    if (!grid_.locate(row, column)) fatalError(error::illegalCall, where);
    // The transcript has no rows to move between: a new row starts a new line.
    if (grid_.cursorRow() != oldRow && transcriptColumn_ > 0) transcriptLineEnd();
    step();
}

void Console::writeText(std::string_view text, bool lineEnd) {
    put(text, lineEnd);
    step();
}

void Console::writeNumber(float value, bool lineEnd) {
    put(formatNumber(value) + " ", lineEnd);
    step();
}

void Console::beep() {
    grid_.beep();
    step();
}

// ---- keys ---------------------------------------------------------------

namespace {

// The keys that end a program (F8, and Ctrl+C or Ctrl+Break in a prompt):
// they keep working while the size notice stands.
bool waysOut(const Key& key) { return key.trap == TrapKey::f8 || key.ctrlBreak || key.value == "\x03"; }

}  // namespace

void Console::takeInput(bool programWaits) {
    // A resize that came is known before the keys typed after it are read.
    terminal_.handleSignals();
    int64_t now = Terminal::nowMs();
    // Whoever takes input (a wait's read, readKey, a step), the steps look
    // again a step interval after it.
    lastInputMs_ = now;
    if (!inputEnded_ && (terminal_.inputIsTerminal() || queue_.size() < kQueueLimit)) {
        std::string bytes;
        if (!terminal_.readAvailable(bytes)) inputEnded_ = true;
        for (char byte : bytes) decoder_.feed(uint8_t(byte), now);
    }
    int64_t deadline = decoder_.deadline();
    if (deadline >= 0 && now >= deadline) decoder_.timeout(now);
    while (decoder_.hasKey()) {
        Key key = decoder_.take();
        // Keys typed while the notice hides the screen would act unseen:
        // they are dropped, and the terminal hears one bell per frame.
        if (key.refused || (terminal_.sizeNoticeShown() && !waysOut(key))) {
            grid_.beep();
        } else {
            queue_.arrive(std::move(key), programWaits);
        }
    }
}

void Console::step() {
    int64_t now = Terminal::nowMs();
    if (now - lastInputMs_ >= kInputEveryMs) takeInput(false);
    terminal_.handleSignals();
    KeyTrap::poll();
    if (now - lastFrameMs_ >= kFrameEveryMs) flush();
}

void Console::flush() {
    terminal_.show(grid_.frame(), grid_.takeBeeps());
    lastFrameMs_ = Terminal::nowMs();
}

void Console::requireScreen() {
    if (!terminal_.lacksCursorAddressing()) return;
    const char* term = std::getenv("TERM");
    const std::string line = programName_ + ": il terminale " + printableText(term != nullptr ? term : "") +
                             " non sa posizionare il cursore: serve uno schermo di 80x25 (xterm, screen, la console)\n";
    beginEnding(Ending::failure);
    runEndingSteps();
    terminal_.restore();
    writePlainTo(STDERR_FILENO, line);
    std::exit(kNoScreenStatus);
}

std::string Console::readKey() { return nextKey(true); }

std::string Console::queuedKey() { return nextKey(false); }

std::string Console::nextKey(bool look) {
    KeyTrap::poll();
    // Keys taken in already come first: a look at the keyboard now would
    // only ask again what the read that took them has just said.
    if (look && queue_.empty()) takeInput(true);
    terminal_.handleSignals();
    while (std::optional<Key> key = queue_.takeForRead()) {
        // A trap press whose handler has run: its turn is this empty read.
        if (key->isTrapPress()) return {};
        if (key->ctrlBreak || key->value.empty()) continue;  // Ctrl+Break only means something to a prompt
        // Ctrl+C is let through the size notice to break a prompt; read here
        // it would act unseen like any key.
        if (key->value == "\x03" && terminal_.sizeNoticeShown()) {
            grid_.beep();
            continue;
        }
        return std::move(key->value);
    }
    if (inputEnded_ && queue_.empty()) endProgram(0);
    if (Terminal::nowMs() - lastFrameMs_ >= kFrameEveryMs) flush();
    return {};
}

void Console::waitInternal(bool trapsWake) {
    // Input that came while the program worked is taken by the wait below,
    // which returns at once for it: no look at the keyboard before it.
    for (;;) {
        terminal_.handleSignals();
        if (!queue_.empty() || inputEnded_ || (trapsWake && KeyTrap::anyPending())) return;
        // Bells of refused keys, or a repaint a signal asked for.
        flush();
        terminal_.wait(decoder_.deadline());
        // The terminal is up to date and waiting was no work: the next frame
        // is due once the work that follows has run for a frame time, so
        // the screens it passes through on its way don't go out.
        lastFrameMs_ = Terminal::nowMs();
        takeInput(true);
    }
}

void Console::waitForInput() {
    flush();
    waitInternal(true);
}

void Console::waitWhileHeld(int fd, int timeoutMs) {
    const int64_t until = timeoutMs < 0 ? -1 : Terminal::nowMs() + timeoutMs;
    flush();
    for (;;) {
        takeInput(false);
        queue_.pressQueuedTraps();
        terminal_.handleSignals();
        KeyTrap::poll();
        if (queue_.takeBreak()) breakProgram();
        flush();
        if (fd >= 0) {
            struct pollfd out {fd, POLLOUT, 0};
            if (poll(&out, 1, 0) != 0) break;
        }
        if (until >= 0 && Terminal::nowMs() >= until) break;
        terminal_.wait(until, fd);
    }
    lastFrameMs_ = Terminal::nowMs();
}

std::string Console::waitForKey() {
    for (;;) {
        // The wait looks at the keyboard: no look before it.
        std::string key = queuedKey();
        if (!key.empty()) return key;
        waitForInput();
    }
}

std::optional<Key> Console::nextTypedKey() {
    for (;;) {
        waitInternal(false);
        if (queue_.empty()) return std::nullopt;  // the input has ended
        if (std::optional<Key> key = queue_.takeForLine()) return key;
    }
}

void Console::emergencyEnd(std::initializer_list<std::string_view> lines, bool closeBeforeClear) {
    if (closeBeforeClear) runEndingSteps();
    clearScreen();
    if (!closeBeforeClear) runEndingSteps();
    for (std::string_view line : lines) writeText(line, true);
    endProgram(0);
}

void Console::endProgram(int status) {
    if (!beginEnding(Ending::normal)) {
        // A failure while ending: nothing more is tried.
        terminal_.restore();
        _exit(status);
    }
    runEndingSteps();
    flush();
    terminal_.restore();
    std::exit(exitStatus(status));
}

int Console::exitStatus(int status) {
    if (!terminal_.outputFailed()) return status;
    writePlainTo(STDERR_FILENO, programName_ + std::string(kOutputFailed));
    return status == 0 ? 1 : status;
}

}  // namespace zolt
