#pragma once
// The one owner of the terminal: raw mode without echo, line discipline or
// key signals; its restoration on every way out (normal end, fatal error,
// break, SIGTERM, SIGHUP, SIGINT, SIGQUIT, and every other signal that ends a
// process: faults, aborts, timers, user signals); SIGTSTP/SIGCONT; SIGWINCH; the
// poll(2) wait. The handlers of the signals acted on in the main loop only set
// flags and write to a self-pipe; those of the others give the terminal back
// themselves (async-signal-safe calls only) and let the signal end the process.
//
// When standard output is not a terminal, or one without cursor addressing
// (TERM=dumb and the like), the screen becomes a plain transcript of the
// text written, in the terminal's character set (line ends as "\n", no
// escape sequences).
//
// A window smaller than 80x25 is asked to become 80x25 (the xterm window
// operation; terminals without it ignore the request) and given its old size
// back on every way out; while it stays small a notice stands in place of
// the grid. Frames never queue up behind a slow line: while the terminal
// cannot take more (its writes would block, or a line slower than 38400
// baud, as its driver says, is still sending the last frame) the newest
// frame waits, and only it goes out once the line is free.
#include <cstdint>
#include <string>
#include <string_view>

#include <termios.h>

#include "console/charset.h"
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
    // Standard output is a terminal that cannot place its cursor.
    bool lacksCursorAddressing() const { return noAddressing_; }
    // The size notice stands in place of the grid: the window is too small.
    bool sizeNoticeShown() const { return tooSmall_; }
    // The character set of the terminal's keyboard and screen.
    const charset::Table& charset() const { return charset_; }

    // Brings the terminal up to date with the frame (only what changed, or a
    // whole repaint after SIGWINCH/SIGCONT), and one bell if any were asked
    // for since the last frame. No-op for a transcript.
    void show(const Frame& frame, int beeps);

    // Transcript mode only: text written, given as UTF-8.
    void transcript(std::string_view utf8);

    // Waits in poll(2) until input is readable, a signal arrived, the
    // deadline (ms on the monotonic clock, -1 for none) passed, or, given
    // one, writableFd can be written; also until the terminal can take the
    // frame that waits for it, when one does.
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
    // The screen's own non-blocking descriptor and the line's pace.
    void openScreen();
    // The size request, when the window is too small and can be asked.
    void askForSize();
    // The bytes that bring the terminal to the frame (a repaint when one
    // is due, the size notice, or the changes) onto the end of `out`,
    // remembering it as shown.
    void frameBytes(const Frame& frame, std::string& out);
    // Hands waiting bytes to the terminal as far as it takes them now.
    void sendPending();
    // The terminal cannot take a new frame yet.
    bool backedUp() const;
    void flushTranscript();
    // One write loop; a terminal that can't be written to any more ends the program.
    void writeAll(int fd, std::string_view bytes);
    // What a fatal signal's handler writes: a half-written sequence ended,
    // then the terminal given back as restore() gives it, its old size asked
    // for where the window was asked to grow.
    std::string fatalRestore() const;
    int windowColumns() const;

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
    bool noAddressing_ = false;
    bool monochrome_ = false;    // the terminal's entry has no colours
    bool largerWindow_ = false;  // beyond 80x25: a repaint clears it all first
    bool clearsOutside_ = false; // a repaint of the renderer clears the window itself
    int outFd_ = -1;            // the screen, written without blocking where it can be
    std::string pending_;       // bytes of the last frame the terminal has not taken yet
    bool behind_ = false;       // a newer frame than the last one sent waits in latest_
    bool bellWaiting_ = false;
    Frame latest_{};
    int lineBytesPerSecond_ = 0;  // a slow line's pace; 0: none to keep
    int64_t lineBusyUntilMs_ = 0;
    // The window before the size request, and the size asked for; 0: not asked.
    int oldRows_ = 0, oldColumns_ = 0, askedRows_ = 0, askedColumns_ = 0;
    charset::Table charset_;
    // The terminal's own way back to its normal character set (rmacs: SI,
    // or a designation), sent on every way out when frames may use its
    // line-drawing set; empty when they never do.
    std::string leaveLineDrawing_;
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
