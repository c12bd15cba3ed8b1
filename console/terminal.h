#pragma once
// The one owner of the terminal: raw mode without echo, line discipline or
// key signals; its restoration on every way out (normal end, fatal error,
// break, SIGTERM, SIGHUP, SIGINT, SIGQUIT, and every other signal that ends a
// process: faults, aborts, timers, user signals); SIGTSTP/SIGCONT; SIGWINCH; the
// poll(2) wait. The handlers of the signals acted on in the main loop only set
// flags and write to a self-pipe; those of the others give the terminal back
// themselves (async-signal-safe calls only) and let the signal end the process.
//
// When standard output is not a terminal the screen becomes a plain UTF-8
// transcript of the text written (line ends as "\n", no escape sequences).
#include <cstdint>
#include <string>
#include <string_view>

#include <termios.h>

#include "console/grid.h"
#include "console/render.h"

namespace zolt {

class Terminal {
public:
    // Sets up raw mode and the signal handlers when the streams are terminals.
    void start();
    bool inputIsTerminal() const { return inputTty_; }
    // The transcript could not be written (a pipe nobody reads, a full disk):
    // the program still does its work, and says so at its end.
    bool outputFailed() const { return transcriptBroken_; }
    bool outputIsTerminal() const { return outputTty_; }

    // Brings the terminal up to date with the frame (only what changed, or a
    // whole repaint after SIGWINCH/SIGCONT), and one bell if any were asked
    // for since the last frame. No-op for a transcript.
    void show(const Frame& frame, int beeps);

    // Transcript mode only: text written, already as UTF-8.
    void transcript(std::string_view utf8);

    // Waits in poll(2) until input is readable, a signal arrived, the
    // deadline (ms on the monotonic clock, -1 for none) passed, or, given
    // one, writableFd can be written.
    void wait(int64_t deadlineMs, int writableFd = -1);

    // Reads what input is there without waiting. Returns false at end of
    // input (end of file, or the terminal went away).
    bool readAvailable(std::string& bytes);

    // Acts on signals that arrived: a redraw after SIGWINCH/SIGCONT is
    // remembered for the next show(); an ending signal runs the ending steps
    // the program registered (console/ending.h: its files closed among them),
    // restores the terminal and ends the process.
    void handleSignals();

    // Cursor shown, shape and modes given back. Safe to call more than once.
    void restore();

    static int64_t nowMs();

private:
    void enterRawMode();
    void leaveRawMode();
    void installSignalHandlers();
    void suspend();
    [[noreturn]] void endBySignal(int signal);
    [[noreturn]] void terminalGone();
    bool sizeIsEnough();
    void flushTranscript();
    // One write loop; a terminal that can't be written to any more ends the program.
    void writeAll(int fd, std::string_view bytes);

    bool inputTty_ = false;
    bool outputTty_ = false;
    bool started_ = false;
    bool rawMode_ = false;      // termios changed and not yet given back
    bool drawn_ = false;        // bytes went out since the last restore()
    bool gone_ = false;         // the terminal went away: nothing more is written
    bool inputEnded_ = false;
    bool inputReadable_ = false;  // the last wait saw input and nothing else
    bool tooSmall_ = false;     // the size notice stands in place of the grid
    bool transcriptBroken_ = false;
    struct termios saved_{};
    std::string transcript_;    // transcript bytes not yet written
    Frame shown_{};
    Renderer renderer_;
    bool repaint_ = true;
};

// Whether standard input, output or error (0, 1, 2) was closed when the
// program started; it has been on /dev/null since.
bool closedAtStart(int standardFd);

}  // namespace zolt
