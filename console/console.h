#pragma once
// The programs' one handle on screen and keyboard: the grid, the terminal
// view of it, key decoding and traps, prompts. Names as the programs use them.
//
// Waiting: readKey never waits. A program that waits for a key calls
// waitForInput() between empty reads, which shows the frame and blocks in
// poll(2) until a key, a signal or a pending trap; nothing spins.
//
// Step boundaries: every Console operation ends with step(), which runs
// KeyTrap::poll, takes in typed keys (so a trapped key is taken away at
// once, also during long scans), acts on signals, and sends the frame to the
// terminal at least every 20 ms during long work.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "console/ending.h"
#include "console/grid.h"
#include "console/key_queue.h"
#include "console/keys.h"
#include "console/terminal.h"

namespace zolt {

class Console {
public:
    static Console& get();

    // Starts a program run. The name ("zolt04") gives the report's program
    // name field; the steps (files closed, traps stopped) run on every way
    // out, in this order (console/ending.h).
    void start(std::string_view programName, std::initializer_list<EndingStep> endingSteps = {});
    const std::string& programName() const { return programName_; }
    // For a program that needs the screen: on a terminal that cannot place
    // its cursor (TERM=dumb and the like) it ends here, with one line on
    // standard error and status 1. Other programs write their transcript there.
    void requireScreen();

    // Screen.
    void clearScreen();
    void setColor(std::optional<int> foreground, std::optional<int> background = std::nullopt,
                  std::source_location where = std::source_location::current());
    void locate(std::optional<int> row, std::optional<int> column = std::nullopt,
                std::source_location where = std::source_location::current());
    void writeText(std::string_view text, bool lineEnd = false);
    void writeNumber(float value, bool lineEnd = false);
    void beep();

    // Keys. readKey returns the empty text at once when no key waits; a
    // Ctrl+Break it reads is dropped. Keys come in the order typed: one
    // typed after a trap key waits until that trap's handler has run, and
    // the read that finds the handler run gives the empty text (KeyQueue). Input that runs out at readKey when the
    // keyboard is not a terminal ends the program normally.
    std::string readKey();
    // readKey without a look at the keyboard: a key already taken in, else
    // the empty text. For the read before a wait, which looks itself.
    std::string queuedKey();
    void waitForInput();
    // readKey again and again until a key comes, waiting in between.
    std::string waitForKey();

    // Work held up by someone else (a file that waits for its reader): until
    // fd can be written (fd >= 0) or timeoutMs passed (-1: no limit) the
    // screen is shown and the keys and signals are served as at a wait for
    // a key; a trapped key's handler runs (F8 ends the program), and a break
    // key ends it as in a prompt.
    void waitWhileHeld(int fd, int timeoutMs);

    // A break key (Ctrl+C, Ctrl+Break) typed and not read yet, taken out
    // of its turn: true when there was one.
    bool takeBreakKey() { return queue_.takeBreak(); }

    // The exit status for a program that ends with `status`: when its screen
    // output could not be written, one line on standard error says so, and
    // an end that would be 0 is 1, so a script sees the failure.
    int exitStatus(int status);

    // The ending steps (files closed), the terminal restored, exit. The screen keeps its content.
    [[noreturn]] void endProgram(int status = 0);
    // The F8 way out of every program: all files closed and the screen
    // cleared (in the program's own order), the given lines, the normal end.
    [[noreturn]] void emergencyEnd(std::initializer_list<std::string_view> lines, bool closeBeforeClear);

    // Prompted input and line input (the line editor). Input that runs out
    // is reported at the prompt's own place in the program.
    std::string promptText(std::string_view prompt, bool questionMark = false, bool lineEndAfter = false,
                           std::source_location where = std::source_location::current());
    float promptNumber(std::string_view prompt, bool questionMark = false, bool lineEndAfter = false,
                       std::source_location where = std::source_location::current());
    std::string promptLine(std::string_view prompt, std::source_location where = std::source_location::current());

    // A step boundary (see above).
    void step();
    // Sends the frame to the terminal now.
    void flush();

    Grid& grid() { return grid_; }
    Terminal& terminal() { return terminal_; }
    // Keyboard and screen are both terminals.
    bool interactive() const { return terminal_.inputIsTerminal() && terminal_.outputIsTerminal(); }

private:
    // Takes in what was typed, in order (see KeyQueue); programWaits: the
    // program is waiting for keys, not working.
    void takeInput(bool programWaits);
    // Blocks in poll(2) until a key is queued (or, with trapsWake, a trap is
    // pending) or the input has ended; signals are acted on meanwhile.
    void waitInternal(bool trapsWake);
    // readKey, with or without a look at the keyboard when no key is queued.
    std::string nextKey(bool look);
    // The line editor's keys: trapped keys never come, traps never run.
    std::optional<Key> nextTypedKey();
    // One typed line; a break or exhausted input ends the program here.
    std::string typeLine(std::source_location where);
    void writePrompt(std::string_view prompt, bool questionMark);
    // A refused answer: the error text on its own line, if any, then the re-prompt text.
    void refuseAnswer(std::string_view errorText);
    // Screen and transcript, without a step boundary.
    void put(std::string_view text, bool lineEnd);
    void transcriptText(std::string_view text);
    void transcriptLineEnd();

    Grid grid_;
    Terminal terminal_;
    std::string programName_;
    KeyDecoder decoder_{true};
    KeyQueue queue_;
    bool inputEnded_ = false;
    int64_t lastInputMs_ = -1000;
    int64_t lastFrameMs_ = -1000;
    int transcriptColumn_ = 0;
};

inline Console& console() { return Console::get(); }

}  // namespace zolt
