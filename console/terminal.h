#pragma once
// The one owner of the terminal: raw mode without echo, line discipline or
// key signals; its restoration on every way out (normal end, fatal error,
// break, SIGTERM, SIGHUP, SIGINT, SIGQUIT); SIGTSTP/SIGCONT; SIGWINCH; the
// poll(2) wait. Signal handlers only set flags and write to a self-pipe.
//
// When standard output is not a terminal the screen becomes a plain UTF-8
// transcript of the text written (line ends as "\n", no escape sequences).
#include <cstdint>
#include <string>
#include <string_view>

#include "console/grid.h"

namespace zolt {

class Terminal {
public:
    // Sets up raw mode and the signal handlers when the streams are terminals.
    void start();
    bool inputIsTerminal() const { return inputTty_; }
    bool outputIsTerminal() const { return outputTty_; }

    // Brings the terminal up to date with the frame (only what changed, or a
    // whole repaint after SIGWINCH/SIGCONT), bells included. No-op for a transcript.
    void show(const Frame& frame, int beeps);

    // Transcript mode only: text written, already as UTF-8.
    void transcript(std::string_view utf8);

    // Waits in poll(2) until input is readable, a signal arrived, or the
    // deadline (ms on the monotonic clock, -1 for none) passed.
    void wait(int64_t deadlineMs);

    // Reads what input is there without waiting. Returns false at end of
    // input (end of file, or the terminal went away).
    bool readAvailable(std::string& bytes);

    // Acts on signals that arrived: a redraw after SIGWINCH/SIGCONT is
    // remembered for the next show(); an ending signal restores the terminal
    // and ends the process (files closed first by the caller's hook).
    void handleSignals();

    // Cursor shown, shape and modes given back. Safe to call more than once.
    void restore();

    static int64_t nowMs();

private:
    bool inputTty_ = false;
    bool outputTty_ = false;
    bool started_ = false;
    Frame shown_{};
    bool repaint_ = true;
};

}  // namespace zolt
