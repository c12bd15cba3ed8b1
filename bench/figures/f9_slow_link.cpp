// Figure 9: a slow link. zolt04 runs in a pty whose driver reports 9600
// baud, as a serial line or a remote login over one does, and the bench is
// the terminal at the far end of a relay that passes 960 bytes a second
// (ten bits a byte). Measured through the relay: cursor down held for five
// seconds on 65,535 books (a key every 33 ms, as a keyboard repeats), then
// released, and the time from the release until the screen is final; the
// time of a whole repaint (SIGWINCH); the bytes beside each. The same held
// key is measured again with the pty at its default 38400 baud, which the
// program cannot tell from a fast terminal: every frame then waits in the
// kernel's buffer in front of the relay.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "bench/support/bench.h"

namespace {

using namespace zolt;
using namespace zolt::bench;

constexpr int kBooks = 65535;
constexpr double kBytesPerSecond = 960;
constexpr double kHoldMs = 5000;
constexpr double kRepeatMs = 33;
constexpr double kGoalLagMs = 500;
// Output quiet this long after the release, with the program waiting for
// input, means the screen is final.
constexpr double kQuietMs = 1500;

// zolt04 at the far end of the relay.
class Link {
public:
    Link(const test::TempDrive& drive, speed_t speed) {
        termios modes{};
        cfmakeraw(&modes);
        modes.c_lflag |= ECHO | ICANON | ISIG;
        modes.c_oflag |= OPOST | ONLCR;
        modes.c_iflag |= ICRNL;
        cfsetspeed(&modes, speed);
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        const std::string program = test::programPath("zolt04");
        const std::string driveVar = "ZOLT_DRIVE=" + drive.root();
        pid_ = forkpty(&master_, nullptr, &modes, &size);
        if (pid_ == 0) {
            char* argv[] = {const_cast<char*>("zolt04"), nullptr};
            std::string path = std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
            char* envp[] = {const_cast<char*>("TERM=xterm-256color"), const_cast<char*>("LANG=C.UTF-8"),
                            const_cast<char*>(driveVar.c_str()), path.data(), nullptr};
            execve(program.c_str(), argv, envp);
            _exit(127);
        }
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        vt_ = vterm_new(25, 80);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
        started_ = Clock::now();
    }
    ~Link() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        close(master_);
        vterm_free(vt_);
    }

    // Passes bytes for a while at the link's pace; the time of the last byte passed.
    void relay(double ms) {
        const Clock::time_point until = Clock::now() + std::chrono::microseconds(static_cast<long>(ms * 1000));
        while (Clock::now() < until) step(until);
    }
    // Relays until the program waits for input and nothing more has come
    // for the quiet time, at most timeoutMs.
    bool relayUntilFinal(double timeoutMs) {
        const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(static_cast<long>(timeoutMs));
        for (;;) {
            const Clock::time_point quietSince = std::max(lastByte_, lastKey_);
            if (msBetween(quietSince, Clock::now()) >= kQuietMs && waitingForInput(pid_) && unread() == 0) return true;
            if (Clock::now() >= limit) return false;
            step(Clock::now() + std::chrono::milliseconds(20));
        }
    }
    void key(std::string_view bytes) {
        if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::cerr << "key lost\n";
        lastKey_ = Clock::now();
    }
    void signal(int sig) { kill(pid_, sig); }

    std::string row(int r) const {
        std::string text;
        for (int c = 0; c < 80; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{r - 1, c}, &cell);
            text += cell.chars[0] > 0 && cell.chars[0] < 128 ? static_cast<char>(cell.chars[0]) : ' ';
        }
        return text;
    }
    bool shows(std::string_view text) const {
        for (int r = 1; r <= 25; ++r)
            if (row(r).find(text) != std::string::npos) return true;
        return false;
    }
    std::size_t bytes() const { return bytes_; }
    Clock::time_point lastByte() const { return lastByte_; }
    Clock::time_point lastKey() const { return lastKey_; }
    Clock::time_point started() const { return started_; }

private:
    int unread() const {
        int n = 0;
        ioctl(master_, FIONREAD, &n);
        return n;
    }
    // One turn of the relay: what the link's pace allows since the last
    // turn, read and shown, then a short wait.
    void step(Clock::time_point until) {
        const Clock::time_point now = Clock::now();
        credit_ = std::min(credit_ + msBetween(paced_, now) * kBytesPerSecond / 1000, 64.0);
        paced_ = now;
        if (credit_ >= 1) {
            char buffer[64];
            const auto want = static_cast<std::size_t>(credit_);
            const ssize_t n = read(master_, buffer, std::min(want, sizeof buffer));
            if (n > 0) {
                credit_ -= static_cast<double>(n);
                bytes_ += static_cast<std::size_t>(n);
                lastByte_ = Clock::now();
                vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
            } else {
                credit_ = std::min(credit_, 1.0);  // an idle line saves up nothing
            }
        }
        const double left = msBetween(Clock::now(), until);
        pollfd none{-1, 0, 0};
        poll(&none, 0, static_cast<int>(std::clamp(left, 0.0, 2.0)));
    }

    pid_t pid_ = -1;
    int master_ = -1;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    double credit_ = 0;
    Clock::time_point paced_ = Clock::now();
    Clock::time_point started_, lastByte_ = Clock::now(), lastKey_ = Clock::now();
    std::size_t bytes_ = 0;
};

struct Held {
    bool final = false;
    double lagMs = 0;
    std::size_t bytes = 0;
    std::string code;  // row 7 at the end
};

// From the book screen at the last book: cursor down held, then released.
Held holdCursorDown(Link& link) {
    const std::size_t before = link.bytes();
    const Clock::time_point start = Clock::now();
    while (msBetween(start, Clock::now()) < kHoldMs) {
        link.key("\x1b[B");
        link.relay(kRepeatMs);
    }
    Held held;
    held.final = link.relayUntilFinal(120000);
    held.lagMs = std::max(0.0, msBetween(link.lastKey(), link.lastByte()));
    held.bytes = link.bytes() - before;
    held.code = link.row(7);
    return held;
}

// The start, then F to the book with the highest code (32767: codes go on
// below zero beyond it), as far into the file as a code reaches.
constexpr int kHighestCode = 32767;

double startMs = 0;  // the credits screen complete, from the start

bool reachLastBook(Link& link) {
    auto step = [&](bool ok, const char* what) {
        if (!ok) std::cerr << "slow link: " << what << " did not come\n" << link.row(7) << "\n" << link.row(23) << "\n";
        return ok;
    };
    if (!step(link.relayUntilFinal(60000) && link.shows("Premi un tasto"), "the credits")) return false;
    startMs = msBetween(link.started(), link.lastByte());
    link.key("\r");
    if (!step(link.relayUntilFinal(60000) && link.shows("Codice:"), "the book screen")) return false;
    link.key("F");
    if (!step(link.relayUntilFinal(60000), "the code prompt")) return false;
    link.key(std::to_string(kHighestCode) + "\r");
    return step(link.relayUntilFinal(60000) && link.shows(std::to_string(kHighestCode)), "the book found");
}

}  // namespace

int main() {
    test::TempDrive drive;
    zoltdata(drive, "books", std::to_string(kBooks));

    Held held, queued;
    double repaintMs = 0, slowStartMs = 0;
    std::size_t repaintBytes = 0;
    bool repainted = false;
    {
        Link slow(drive, B9600);
        if (!reachLastBook(slow)) {
            reportMissing("9a", "slow link: lag after a held key", "<= 500 ms", "the book never showed");
            return 1;
        }
        slowStartMs = startMs;
        held = holdCursorDown(slow);
        std::cerr << "9600 baud: start " << fixed(slowStartMs, 0) << " ms; held 5 s: " << held.bytes << " bytes, lag "
                  << fixed(held.lagMs, 0) << " ms, final " << (held.final ? "yes" : "no") << ", row 7 \""
                  << held.code << "\"\n";
        const std::size_t beforeRepaint = slow.bytes();
        const Clock::time_point asked = Clock::now();
        slow.signal(SIGWINCH);
        repainted = slow.relayUntilFinal(60000);
        repaintMs = msBetween(asked, slow.lastByte());
        repaintBytes = slow.bytes() - beforeRepaint;
        std::cerr << "9600 baud: whole repaint " << repaintBytes << " bytes in " << fixed(repaintMs, 0) << " ms"
                  << (repainted ? "" : " (not final)") << "\n";
    }
    {
        // The same line, its speed not known to the program (one writer at a time: the first has ended).
        Link unpaced(drive, B38400);
        if (reachLastBook(unpaced)) queued = holdCursorDown(unpaced);
        std::cerr << "38400 baud reported, 960 B/s relayed: held 5 s: " << queued.bytes << " bytes, lag "
                  << fixed(queued.lagMs, 0) << " ms, final " << (queued.final ? "yes" : "no") << "\n";
    }

    report("9a", "slow link (960 B/s): lag after cursor down held 5 s",
           fixed(held.lagMs, 0) + " ms, " + std::to_string(held.bytes) + " bytes (" + fixed(queued.lagMs, 0) +
               " ms, " + std::to_string(queued.bytes) + " bytes when the line's speed is not known)",
           "<= " + fixed(kGoalLagMs, 0) + " ms", held.final && held.lagMs <= kGoalLagMs);
    report("9b", "slow link (960 B/s): a whole repaint",
           fixed(repaintMs, 0) + " ms, " + std::to_string(repaintBytes) + " bytes (the start: " + fixed(slowStartMs, 0) +
               " ms)",
           "-", repainted);
    return 0;
}
