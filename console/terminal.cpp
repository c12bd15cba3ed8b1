#include "console/terminal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <utility>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "console/charset.h"
#include "console/ending.h"
#include "console/render.h"
#include "console/terminfo.h"

namespace zolt {

namespace {

constexpr std::string_view kSizeNotice = "ZOLT: allargare il terminale a 80x25";
// Erased in the terminal's default colours, the cursor home: safe on every
// terminal, whatever it does with colours.
constexpr std::string_view kClearInDefaults = "\x1b[0m\x1b[H\x1b[2J";
constexpr std::size_t kTranscriptChunk = 4096;
// How long an ending signal waits for a terminal that has stopped reading.
constexpr suseconds_t kEndingWriteUs = 200'000;

// What the signal handlers leave for the main loop. Lock-free atomics only.
int selfPipe[2] = {-1, -1};
std::atomic<int> endSignal{0};
std::atomic<bool> stopRequested{false};
std::atomic<bool> continued{false};
std::atomic<bool> resized{false};
std::atomic<bool> anySignal{false};
// The last writes after an ending signal: they may wait for the terminal
// only until an alarm says the moment is over.
enum class EndingWrites { no, limited, expired };
std::atomic<EndingWrites> endingWrites{EndingWrites::no};

void onSignal(int signal) {
    int savedErrno = errno;
    switch (signal) {
    case SIGTSTP: stopRequested.store(true); break;
    case SIGCONT: continued.store(true); break;
    case SIGWINCH: resized.store(true); break;
    default: {
        int none = 0;
        endSignal.compare_exchange_strong(none, signal);
    }
    }
    anySignal.store(true);
    if (selfPipe[1] >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t n = write(selfPipe[1], &byte, 1);
    }
    errno = savedErrno;
}

// Signals whose default action ends the process and that the program does
// not act on itself (a fault, a failed assertion, a timer or a user signal
// nobody expected): the terminal is given back in the handler, then the
// signal ends the process as it would have, core dump included.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,  SIGABRT, SIGTRAP, SIGSYS,   SIGUSR1,
                                 SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR,  SIGSTKFLT};
// What those handlers need, prepared beforehand: only async-signal-safe
// calls are made with it.
struct termios fatalModes{};
volatile sig_atomic_t fatalRestoresModes = 0;
volatile sig_atomic_t fatalRestoresScreen = 0;
// CAN first: it ends a sequence that a frame left half written; then the
// terminal's normal character set (see Terminal::leaveLineDrawing_), the pen,
// the cursor's shape and the cursor.
constexpr std::string_view kFatalCancel = "\x18";
constexpr std::string_view kFatalScreenRestore = "\x1b[0m\x1b[0 q\x1b[?25h\r\n";
// Those bytes, the terminal's standard tab stops across the window, and the
// window's old size when it was asked to change.
char fatalScreenBytes[1024];
volatile sig_atomic_t fatalScreenLength = 0;

void setFatalScreenBytes(std::string_view bytes) {
    fatalScreenLength = 0;
    const std::size_t length = std::min(bytes.size(), sizeof fatalScreenBytes);
    std::memcpy(fatalScreenBytes, bytes.data(), length);
    fatalScreenLength = sig_atomic_t(length);
}
// A handler that was there before ours (a sanitizer's, say) gets the signal next.
struct sigaction previousFatal[_NSIG];

// A stack of their own, so that even a stack overflow gives the terminal back.
void giveFatalHandlersAStack() {
    static char stack[64 * 1024];
    stack_t current {};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    stack_t ours {};
    ours.ss_sp = stack;
    ours.ss_size = sizeof stack;
    sigaltstack(&ours, nullptr);
}

// The signal once more, now with the default action (core dump included)
// or the given one; async-signal-safe.
void raiseAgain(int signal, const struct sigaction* action = nullptr) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, action != nullptr ? action : &byDefault, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
}

void onFatalSignal(int signal) {
    if (fatalRestoresModes) {
        tcflush(STDIN_FILENO, TCIFLUSH);
        tcsetattr(STDIN_FILENO, TCSANOW, &fatalModes);
        fatalRestoresModes = 0;
    }
    if (fatalRestoresScreen) {
        [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, fatalScreenBytes, std::size_t(fatalScreenLength));
        fatalRestoresScreen = 0;
    }
    const struct sigaction& previous = previousFatal[signal];
    const bool chained = previous.sa_handler != SIG_IGN && previous.sa_handler != SIG_DFL;
    raiseAgain(signal, chained ? &previous : nullptr);
}

void install(int signal, void (*handler)(int), bool keepIgnored) {
    struct sigaction action {};
    struct sigaction old {};
    sigaction(signal, nullptr, &old);
    // A signal ignored when we started (nohup, a background job) stays ignored.
    if (keepIgnored && old.sa_handler == SIG_IGN) return;
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked poll or write comes back at once
    sigaction(signal, &action, nullptr);
}

void onAlarm(int) { endingWrites.store(EndingWrites::expired); }

// A terminal that has stopped reading (a stalled remote line) would hold the
// last writes of an ending signal for ever: an alarm breaks a write still
// blocked after a moment, and writeAll writes nothing more after it.
void limitEndingWrites() {
    endingWrites.store(EndingWrites::limited);
    install(SIGALRM, onAlarm, false);
    struct itimerval once {};
    once.it_value.tv_usec = kEndingWriteUs;
    setitimer(ITIMER_REAL, &once, nullptr);
}

void drainSelfPipe() {
    char buffer[64];
    while (selfPipe[0] >= 0 && read(selfPipe[0], buffer, sizeof buffer) > 0) {
    }
}

// A program started with standard input, output or error closed would
// take that number for the first file it opens (its own signal pipe, a data
// file) and then read keys from it or write the screen into it. So before
// anything else each closed one of them is opened on /dev/null: a closed
// keyboard is then input at its end, a closed screen or error output goes
// nowhere.
bool closedStandard[3] = {false, false, false};

[[gnu::constructor(101)]] void claimStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        closedStandard[fd] = true;
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // The lowest free number is the closed one; should it not be, it is moved there.
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

// The pace of a line slower than the 38400 baud a pseudo-terminal reports
// (a serial line, or a remote one whose speed was passed on): bytes per
// second at ten bits a byte. 0 for a faster line, or none known.
int slowLineBytesPerSecond(speed_t speed) {
    static constexpr struct {
        speed_t speed;
        int baud;
    } kSpeeds[] = {{B50, 50},     {B75, 75},     {B110, 110},   {B134, 134},   {B150, 150},
                   {B200, 200},   {B300, 300},   {B600, 600},   {B1200, 1200}, {B1800, 1800},
                   {B2400, 2400}, {B4800, 4800}, {B9600, 9600}, {B19200, 19200}};
    for (const auto& known : kSpeeds)
        if (known.speed == speed) return std::max(known.baud / 10, 1);
    return 0;
}

// The xterm window operation that sets the text area, in rows and columns.
std::string sizeRequest(int rows, int columns) {
    return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
}

// Whether the screen's driver sends bytes as they are (the screen may be
// another terminal than the keyboard), so that a line feed only moves down.
bool outputAsItIs() {
    struct termios output {};
    return tcgetattr(STDOUT_FILENO, &output) == 0 && (output.c_oflag & OPOST) == 0;
}

}  // namespace

bool closedAtStart(int standardFd) {
    return standardFd >= STDIN_FILENO && standardFd <= STDERR_FILENO && closedStandard[standardFd];
}

int64_t Terminal::nowMs() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void Terminal::start() {
    if (started_) return;
    started_ = true;
    inputTty_ = isatty(STDIN_FILENO) == 1;
    outputTty_ = isatty(STDOUT_FILENO) == 1;
    if (selfPipe[0] < 0 && pipe2(selfPipe, O_CLOEXEC | O_NONBLOCK) != 0) selfPipe[0] = selfPipe[1] = -1;
    if (inputTty_ && tcgetattr(STDIN_FILENO, &saved_) != 0) inputTty_ = false;
    const terminfo::Capabilities terminal = terminfo::capabilitiesFor(std::getenv("TERM"));
    charset_ = charset::Table(charset::terminalCharset());
    monochrome_ = terminal.known && terminal.colours == 0;
    // A terminal that cannot place its cursor (dumb, an editor's shell
    // buffer) is written to as a transcript.
    if (outputTty_ && terminal.known && !terminal.cursorAddressing) {
        noAddressing_ = true;
        outputTty_ = false;
    }
    renderer_ = Renderer(terminal, charset_, Renderer::erasesFor(terminal, std::getenv("ZOLT_NO_ERASE")));
    // Frames shift into the line-drawing set only where the charset has no
    // box lines of its own; one cut short (a fatal signal while the terminal
    // took no more) may leave the terminal there.
    if (terminal.hasLineDrawing() && !charset_.utf8()) leaveLineDrawing_ = terminal.exitLineDrawing;
    outFd_ = STDOUT_FILENO;
    if (outputTty_) openScreen();
    setFatalScreenBytes(fatalRestore());
    installSignalHandlers();
    // Raw mode asks the screen's driver itself, here and after a stop.
    if (inputTty_) enterRawMode();
    else renderer_.setLineFeeds(outputAsItIs());
    if (outputTty_) {
        tooSmall_ = !sizeIsEnough();
        askForSize();
    }
}

std::string Terminal::fatalRestore() const {
    std::string out = std::string(kFatalCancel) + leaveLineDrawing_ + std::string(kFatalScreenRestore);
    // The renderer may have set tab stops of its own by then.
    if (outputTty_ && renderer_.setsTabStops()) out += Renderer::standardTabStops(windowColumns());
    // Once the window was asked to grow, whatever ends the program asks for the old size back.
    if (askedRows_ > 0) out += sizeRequest(oldRows_, oldColumns_);
    return out;
}

int Terminal::windowColumns() const {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return kColumns;
    return size.ws_col;
}

void Terminal::openScreen() {
    // A descriptor of our own for the screen, so that its writes can fail
    // with EAGAIN instead of blocking without the shell's descriptor (the
    // same open file) turning non-blocking too.
    char name[256];
    if (ttyname_r(STDOUT_FILENO, name, sizeof name) == 0) {
        const int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        struct stat ours {}, theirs {};
        if (fd >= 0 && fstat(fd, &ours) == 0 && fstat(STDOUT_FILENO, &theirs) == 0 && ours.st_rdev == theirs.st_rdev &&
            S_ISCHR(ours.st_mode))
            outFd_ = fd;
        else if (fd >= 0)
            close(fd);
    }
    struct termios line {};
    if (tcgetattr(STDOUT_FILENO, &line) == 0) lineBytesPerSecond_ = slowLineBytesPerSecond(cfgetospeed(&line));
}

void Terminal::askForSize() {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
    if (size.ws_row >= kRows && size.ws_col >= kColumns) return;
    oldRows_ = size.ws_row;
    oldColumns_ = size.ws_col;
    // Only what is missing: a wide but short window keeps its width.
    askedRows_ = std::max<int>(size.ws_row, kRows);
    askedColumns_ = std::max<int>(size.ws_col, kColumns);
    setFatalScreenBytes(fatalRestore());
    drawn_ = true;
    fatalRestoresScreen = 1;
    pending_ += sizeRequest(askedRows_, askedColumns_);
    sendPending();
}

void Terminal::installSignalHandlers() {
    install(SIGTERM, onSignal, false);
    install(SIGHUP, onSignal, true);
    install(SIGINT, onSignal, true);
    install(SIGQUIT, onSignal, true);
    signal(SIGPIPE, SIG_IGN);
    if (inputTty_ || outputTty_) {
        install(SIGTSTP, onSignal, true);
        install(SIGCONT, onSignal, false);
        install(SIGWINCH, onSignal, false);
    }
    // A write beyond the file-size limit fails with EFBIG, reported as a full disk.
    signal(SIGXFSZ, SIG_IGN);
    if (inputTty_ || outputTty_) {
        fatalModes = saved_;
        giveFatalHandlersAStack();
        for (int fatal : kFatalSignals) {
            struct sigaction old {};
            sigaction(fatal, nullptr, &old);
            // A signal ignored when we started stays ignored.
            if (old.sa_handler == SIG_IGN) continue;
            previousFatal[fatal] = old;
            struct sigaction action {};
            action.sa_handler = onFatalSignal;
            sigemptyset(&action.sa_mask);
            // Every other ending signal waits until the terminal is given back.
            for (int other : kFatalSignals) sigaddset(&action.sa_mask, other);
            action.sa_flags = SA_ONSTACK;
            sigaction(fatal, &action, nullptr);
        }
    }
}

void Terminal::enterRawMode() {
    struct termios raw = saved_;
    // Every key reaches us as bytes: no line editing, no echo, no signals from
    // Ctrl+C/Z/\, no flow control from Ctrl+S/Q, CR kept as CR.
    raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    // Bytes go out as they are: a line feed moves down a row, no CR added.
    raw.c_oflag &= ~tcflag_t(OPOST);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // A transcript on a terminal keeps its line ends as the driver makes them.
    if (noAddressing_) raw.c_oflag |= saved_.c_oflag & OPOST;
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) == 0) {
        rawMode_ = true;
        fatalRestoresModes = 1;
    }
    renderer_.setLineFeeds(outputAsItIs());
}

void Terminal::leaveRawMode() {
    if (!rawMode_) return;
    rawMode_ = false;
    fatalRestoresModes = 0;
    // Keys typed ahead belong to us, not to the shell that comes next.
    tcflush(STDIN_FILENO, TCIFLUSH);
    inputReadable_ = false;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
}

bool Terminal::sizeIsEnough() {
    struct winsize size {};
    largerWindow_ = false;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return true;
    largerWindow_ = size.ws_row > kRows || size.ws_col > kColumns;
    return size.ws_row >= kRows && size.ws_col >= kColumns;
}

void Terminal::show(const Frame& frame, int beeps) {
    if (!started_ || !outputTty_) {
        flushTranscript();
        return;
    }
    if (gone_) return;
    // One bell however many were asked for since the last frame: a paste of
    // refused keys would otherwise ring the terminal once per key.
    if (beeps > 0) bellWaiting_ = true;
    sendPending();
    if (backedUp()) {
        // No frame queues behind the one still on its way: this one waits,
        // and a newer one given meanwhile takes its place.
        latest_ = frame;
        behind_ = true;
        return;
    }
    behind_ = false;
    // Written straight onto the waiting bytes (none: the terminal took them all).
    const std::size_t waiting = pending_.size();
    frameBytes(frame, pending_);
    if (bellWaiting_) pending_ += '\a';
    bellWaiting_ = false;
    if (pending_.size() == waiting) return;
    drawn_ = true;
    fatalRestoresScreen = 1;
    sendPending();
}

void Terminal::frameBytes(const Frame& frame, std::string& out) {
    if (repaint_) {
        repaint_ = false;
        tooSmall_ = !sizeIsEnough();
        if (tooSmall_) {
            // In the screen's own light grey on black, like everything else
            // we show; in the terminal's own colours where it has none.
            out += monochrome_ ? "\x1b[0m" : "\x1b[0;37;40m";
            out += "\x1b[?25l\x1b[H\x1b[2J";
            out += kSizeNotice;
            renderer_.forget();
        } else {
            // Blanks written one by one cover only 80x25: what a larger
            // window showed before stays unless it is erased first.
            if (largerWindow_ && renderer_.erases() == Erases::unreliable) out += kClearInDefaults;
            out += renderer_.full(frame);
            shown_ = frame;
        }
    } else if (!tooSmall_ && !(frame == shown_)) {
        renderer_.diff(shown_, frame, out);
        shown_ = frame;
    }
}

bool Terminal::backedUp() const {
    return !pending_.empty() || (lineBytesPerSecond_ > 0 && nowMs() < lineBusyUntilMs_);
}

void Terminal::sendPending() {
    while (!pending_.empty()) {
        // Once an ending signal is there no frame is worth sending: the
        // program ends at its next step.
        if (endSignal.load() != 0) return;
        const ssize_t n = write(outFd_, pending_.data(), pending_.size());
        if (n > 0) {
            if (lineBytesPerSecond_ > 0) {
                const int64_t start = std::max(nowMs(), lineBusyUntilMs_);
                lineBusyUntilMs_ = start + (int64_t(n) * 1000 + lineBytesPerSecond_ - 1) / lineBytesPerSecond_;
            }
            pending_.erase(0, std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;  // the terminal takes no more for now
        terminalGone();
    }
}

void Terminal::transcript(std::string_view utf8) {
    if (started_ && outputTty_) return;
    // Read by people (a plain terminal, a pipe to a pager or a log): in the
    // terminal's character set, like the screen.
    if (charset_.utf8()) transcript_ += utf8;
    else transcript_ += charset_.fromUtf8(utf8);
    if (transcript_.size() >= kTranscriptChunk) flushTranscript();
}

void Terminal::flushTranscript() {
    if (transcript_.empty()) return;
    if (!transcriptBroken_) writeAll(STDOUT_FILENO, transcript_);
    transcript_.clear();
}

void Terminal::writeAll(int fd, std::string_view bytes) {
    bool toTerminal = started_ && outputTty_;
    while (!bytes.empty()) {
        // Once an ending signal is there, no frame is worth waiting for (the
        // program ends at its next step), and the last writes only briefly.
        const EndingWrites ending = endingWrites.load();
        if (ending == EndingWrites::expired) return;
        if (toTerminal && endSignal.load() != 0 && ending != EndingWrites::limited) return;
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            struct pollfd out {fd, POLLOUT, 0};
            poll(&out, 1, -1);
            continue;
        }
        if (toTerminal) terminalGone();
        transcriptBroken_ = true;  // nobody reads the transcript any more
        return;
    }
}

void Terminal::wait(int64_t deadlineMs, int writableFd) {
    struct pollfd fds[4];
    nfds_t count = 0;
    if (selfPipe[0] >= 0) fds[count++] = {selfPipe[0], POLLIN, 0};
    if (!inputEnded_) fds[count++] = {STDIN_FILENO, POLLIN, 0};
    if (writableFd >= 0) fds[count++] = {writableFd, POLLOUT, 0};
    // A frame waits: until the terminal takes more bytes, or the slow line
    // has sent the last ones.
    if (!pending_.empty()) fds[count++] = {outFd_, POLLOUT, 0};
    if (behind_ && pending_.empty() && lineBytesPerSecond_ > 0)
        deadlineMs = deadlineMs < 0 ? lineBusyUntilMs_ : std::min(deadlineMs, lineBusyUntilMs_);
    int timeout = -1;
    if (deadlineMs >= 0) {
        int64_t left = deadlineMs - nowMs();
        timeout = left <= 0 ? 0 : int(left);
    }
    if (anySignal.load()) return;  // already there: don't sleep on it
    int ready = poll(fds, count, timeout);
    // Keys woke us: the read that follows needn't ask again.
    for (nfds_t i = 0; ready > 0 && i < count; ++i)
        if (fds[i].fd == STDIN_FILENO) inputReadable_ = fds[i].revents == POLLIN;
}

bool Terminal::readAvailable(std::string& bytes) {
    if (inputEnded_) return false;
    struct pollfd in {STDIN_FILENO, POLLIN, POLLIN};
    if (!std::exchange(inputReadable_, false) && poll(&in, 1, 0) <= 0) return true;
    if (in.revents & POLLNVAL) {
        inputEnded_ = true;
        if (inputTty_) terminalGone();
        return false;
    }
    char buffer[4096];
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
        bytes.append(buffer, std::size_t(n));
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    inputEnded_ = true;
    if (inputTty_) terminalGone();
    return false;
}

void Terminal::handleSignals() {
    if (!anySignal.load()) return;
    anySignal.store(false);
    inputReadable_ = false;  // what the wait saw may be gone by the time we read
    drainSelfPipe();
    if (int signal = endSignal.load()) endBySignal(signal);
    if (stopRequested.exchange(false)) suspend();
    if (continued.exchange(false)) {
        // Whoever had the terminal while we were stopped may have changed its
        // modes, its pen, its cursor: nothing of what we left there is trusted.
        if (rawMode_) enterRawMode();
        renderer_.forget();
        repaint_ = true;
    }
    if (resized.exchange(false)) {
        // The standard tab stops a fatal end puts back span the new width.
        setFatalScreenBytes(fatalRestore());
        renderer_.forget();
        repaint_ = true;
        // Keys typed from now on are read against the new size.
        if (outputTty_) tooSmall_ = !sizeIsEnough();
    }
}

void Terminal::suspend() {
    restore();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
    raise(SIGTSTP);  // stops here until continued
    install(SIGTSTP, onSignal, false);
    if (inputTty_) enterRawMode();
    repaint_ = true;
    if (outputTty_) {
        tooSmall_ = !sizeIsEnough();
        askForSize();
    }
}

void Terminal::endBySignal(int signal) {
    runEndingSteps();
    limitEndingWrites();
    restore();
    raiseAgain(signal);
    _exit(128 + signal);
}

void Terminal::terminalGone() {
    gone_ = true;
    runEndingSteps();
    leaveRawMode();
    _exit(129);
}

void Terminal::restore() {
    flushTranscript();
    if (!started_) return;
    if (outputTty_ && drawn_ && !gone_) {
        drawn_ = false;
        fatalRestoresScreen = 0;
        // The frame on its way is finished, then the last one the program
        // showed goes out, however slow the line: it is what stays.
        std::string out = std::move(pending_);
        pending_.clear();
        if (behind_ && endSignal.load() == 0) frameBytes(latest_, out);
        behind_ = false;
        bellWaiting_ = false;
        out += leaveLineDrawing_;
        out += renderer_.restore(shown_, windowColumns());
        if (askedRows_ > 0) out += sizeRequest(oldRows_, oldColumns_);
        askedRows_ = askedColumns_ = 0;
        setFatalScreenBytes(fatalRestore());
        writeAll(outFd_, out);
    }
    leaveRawMode();
}

}  // namespace zolt
