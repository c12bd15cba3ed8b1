// Session: the program's process, its pseudo-terminal and the waits.
// Batch runs and the process helpers live here too: they share the way a
// child is started (clean environment, default signals, exec check).
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zolt::test {

using Clock = std::chrono::steady_clock;

namespace {

// After the program has ended, output still arriving for this long means
// something it left behind holds the terminal; we stop waiting for it then.
constexpr int kLeftoverQuietMs = 500;

// Gives 0 once the deadline has passed, never a negative number: callers take 0 as timed out, and
// poll would take a negative value as wait forever. The upper clamp keeps a far deadline within
// int.
int msUntil(Clock::time_point deadline) {
    // Rounded up: a wait never ends before its deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

Clock::time_point after(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// One number for both ways to end, as a shell reports them: exit code 3 gives 3, death by SIGKILL
// (9) gives 137.
int decodeStatus(int st) {
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return -1;
}

// A pidfd turns readable when the process ends, so one poll can wait for the exit and for output
// together. With -1, here or from the kernel, the waits fall back on looking again every 10 ms.
int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Takes the variable by reference and leaves -1 in it, so a second close does nothing. The
// closeAll helpers rely on this: they run after some descriptors were closed early, and cannot hit
// a number that has been reused since.
void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Everything the child needs, prepared before fork: after it only
// async-signal-safe calls are made.
struct ExecPlan {
    std::string path;
    std::vector<std::string> args, env;  // env as "NAME=value"
    std::vector<char*> argv, envp;
    std::optional<Session::Options::Account> runAs;

    // The pointer arrays, once the strings stay where they are.
    void finish() {
        // The pointers lead into the strings' own buffers. Changing args or env afterwards, or
        // copying the plan, would leave argv and envp pointing at the wrong memory. Call this
        // once: execve stops at the first null pointer, so entries added behind it would not
        // count.
        for (auto& a : args) argv.push_back(a.data());
        for (auto& e : env) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
    }
};

// Builds the environment from nothing instead of inheriting it; later settings replace earlier
// ones. Throws when the program cannot be run. The pointer arrays are still empty on return, so
// the caller must call finish before it forks.
ExecPlan planExec(const Session::Options& o) {
    ExecPlan plan;
    plan.path = programPath(o.program);

    std::vector<std::pair<std::string, std::string>> vars;
    // Replaces the value when the name is there already, so each name reaches the program once and
    // the last setting wins.
    auto set = [&vars](const std::string& name, const std::string& value) {
        for (auto& [n, v] : vars)
            if (n == name) {
                v = value;
                return;
            }
        vars.emplace_back(name, value);
    };
    const char* path = std::getenv("PATH");
    set("PATH", path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
    set("TERM", "xterm-256color");
    // A UTF-8 terminal, as the emulator reading the screen back is.
    set("LANG", "C.UTF-8");
    // These pass through from the test's own environment when set: where temporary files go, and
    // how the sanitizers behave.
    for (const char* name : {"TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) set(name, value);
    if (!o.drive.empty()) set("ZOLT_DRIVE", o.drive);
    if (o.faultShim) {
        if (access(ZOLT_FAULT_SHIM, R_OK) != 0)
            throw std::runtime_error("fault shim not built: " ZOLT_FAULT_SHIM);
        set("LD_PRELOAD", ZOLT_FAULT_SHIM);
        // AddressSanitizer refuses to start when a preloaded library comes before its runtime;
        // this option turns that check off. It is added to the inherited options: "detect_leaks=0"
        // becomes "detect_leaks=0:verify_asan_link_order=0".
        const char* asan = std::getenv("ASAN_OPTIONS");
        set("ASAN_OPTIONS", std::string(asan && *asan ? std::string(asan) + ":" : "") +
                                "verify_asan_link_order=0");
    }
    // The test's own variables come after all defaults and so override them, an ASAN_OPTIONS given
    // here replacing the whole value built above. Names to unset come last: one that is in both
    // lists ends up absent.
    for (const auto& [name, value] : o.env) set(name, value);
    for (const std::string& name : o.unsetEnv)
        std::erase_if(vars, [&](const auto& var) { return var.first == name; });

    plan.runAs = o.runAs;
    // argv[0] is the name as the test gave it, while plan.path holds the file that execve opens.
    plan.args.push_back(o.program);
    plan.args.insert(plan.args.end(), o.args.begin(), o.args.end());
    for (const auto& [name, value] : vars) plan.env.push_back(name + "=" + value);
    return plan;
}

// dup2 that also works when fd already has the number (dup2 would then keep
// its close-on-exec flag).
void moveTo(int fd, int target) {
    if (fd == target)
        fcntl(fd, F_SETFD, 0);
    else
        dup2(fd, target);
}

// In the child: default signal handling (ignored signals survive exec), then
// exec; a failure goes back through the close-on-exec pipe.
[[noreturn]] void execChild(const ExecPlan& plan, int errorPipe) {
    // Only 0, 1 and 2 reach the program, whatever the test process inherited.
    if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        for (int fd = 3; fd < 1024; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
    // The signal mask survives exec just as ignored signals do, so a signal blocked in the test
    // process would stay blocked in the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // The system refuses this for SIGKILL and SIGSTOP; the results are not looked at, as those two
    // have their default action anyway.
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    if (plan.runAs) {
        const auto& a = *plan.runAs;
        umask(a.umask);
        // The order matters: groups first, then the group ids, the user ids last, because without
        // root's user id the process may no longer change the other two. Setting the real,
        // effective and saved ids together leaves no way back to the old account.
        if (setgroups(a.groups.size(), a.groups.data()) != 0 || setresgid(a.gid, a.gid, a.gid) != 0 ||
            setresuid(a.uid, a.uid, a.uid) != 0) {
            const int e = errno;
            [[maybe_unused]] ssize_t n = write(errorPipe, &e, sizeof e);
            _exit(127);
        }
    }
    // On success this does not return, and the close-on-exec flag shuts the error pipe. The parent
    // sees end of file there and knows that the program has started.
    execve(plan.path.c_str(), plan.argv.data(), plan.envp.data());
    const int e = errno;
    [[maybe_unused]] ssize_t n = write(errorPipe, &e, sizeof e);
    // _exit, not exit: the child is a copy of the test process and must not run its exit handlers
    // or flush its copied stdio buffers a second time.
    _exit(127);
}

// In the parent: 0 when the child got to exec, else its errno.
int execError(int readEnd) {
    // The read blocks until the child either execs or reports a failure. The caller must have
    // closed its own copy of the write end first, or end of file would never come.
    int e = 0;
    ssize_t n;
    do n = read(readEnd, &e, sizeof e);
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof e) ? e : 0;
}

// Waits for a child to end, at most until the deadline; true when reaped.
bool waitChild(pid_t pid, int pidfd, Clock::time_point deadline, int& status) {
    // The child is looked at before the clock, so even a deadline already passed gets one check
    // and an ended child is still reaped.
    for (;;) {
        int st = 0;
        const pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) {
            status = decodeStatus(st);
            return true;
        }
        // In this case status keeps whatever value the caller put there.
        if (r < 0 && errno != EINTR) return true;  // reaped elsewhere
        const int left = msUntil(deadline);
        if (left == 0) return false;
        // With a pidfd, poll wakes as soon as the child ends. Without one, poll on no descriptors
        // is just a short sleep before the next look.
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            poll(&p, 1, left);
        } else {
            poll(nullptr, 0, std::min(left, 10));
        }
    }
}

}  // namespace

std::string programPath(std::string_view program) {
    // A name with a slash is taken as a path; a bare name is looked up in the build's program
    // directory and not in PATH, so an installed copy is not tested by mistake.
    std::string path = program.find('/') != std::string_view::npos
                           ? std::string(program)
                           : std::string(ZOLT_BIN_DIR) + "/" + std::string(program);
    if (access(path.c_str(), X_OK) != 0)
        throw std::runtime_error("program not found (not built yet?): " + path);
    return path;
}

// ---- libvterm callbacks

struct VtermCallbacks {
    // libvterm takes plain C functions, so these are static and get the Session back through the
    // user pointer registered in the constructor. Returning 1 tells libvterm that the property was
    // handled.
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        auto* s = static_cast<Session*>(user);
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE: s->cursorVisible_ = value->boolean; break;
        case VTERM_PROP_ALTSCREEN: s->altScreen_ = value->boolean; break;
        case VTERM_PROP_CURSORSHAPE:
            s->cursorShape_ = value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? TerminalCursor::underline
                              : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? TerminalCursor::bar
                                                                                 : TerminalCursor::block;
            break;
        default: break;
        }
        return 1;
    }
    static int bell(void* user) {
        ++static_cast<Session*>(user)->bells_;
        return 1;
    }
    // Answers to the program's queries, such as a cursor position report, are only gathered here.
    // sendReplies writes them to the terminal once libvterm is done with the bytes.
    static void output(const char* bytes, std::size_t length, void* user) {
        static_cast<Session*>(user)->replies_.append(bytes, length);
    }
    // What libvterm leaves alone: the xterm window operation that sets the text area.
    static int csi(const char* leader, const long args[], int argcount, const char* intermed, char command,
                   void* user) {
        // Matches a sequence like ESC [ 8 ; 30 ; 100 t, which asks for 30 rows and 100 columns.
        // Returning 0 leaves anything else unhandled.
        if (command != 't' || leader != nullptr || intermed != nullptr || argcount != 3 || CSI_ARG(args[0]) != 8)
            return 0;
        if (CSI_ARG_IS_MISSING(args[1]) || CSI_ARG_IS_MISSING(args[2])) return 0;
        // Only noted here: a resize from inside the callback would change the screen while
        // libvterm is still parsing. applySizeRequests carries it out afterwards.
        static_cast<Session*>(user)->sizeRequests_.push_back(
            Position{static_cast<int>(CSI_ARG(args[1])), static_cast<int>(CSI_ARG(args[2]))});
        return 1;
    }
};

// ---- Session lifecycle

Session::Session(Options options)
    : rows_(options.rows), cols_(options.cols), latin1Screen_(options.latin1Screen) {
    // A constructor that throws does not get its destructor run, so the emulator, the descriptors
    // and the temporary file are released by the handler below.
    try {
        vt_ = vterm_new(rows_, cols_);
        vterm_set_utf8(vt_, 1);
        vterm_output_set_callback(vt_, &VtermCallbacks::output, this);
        screen_ = vterm_obtain_screen(vt_);
        // Static because libvterm keeps the pointer and not a copy; the table must outlive the
        // screen. The same goes for the fallbacks below.
        static const VTermScreenCallbacks callbacks = {
            .damage = nullptr,
            .moverect = nullptr,
            .movecursor = nullptr,
            .settermprop = &VtermCallbacks::settermprop,
            .bell = &VtermCallbacks::bell,
            .resize = nullptr,
            .sb_pushline = nullptr,
            .sb_popline = nullptr,
        };
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        static const VTermParserCallbacks fallbacks = {.csi = &VtermCallbacks::csi};
        vterm_screen_set_unrecognised_fallbacks(screen_, &fallbacks, this);
        vterm_screen_enable_altscreen(screen_, 1);
        // Follows the registration of the callbacks, so that the properties libvterm sets during a
        // reset reach this session's fields.
        vterm_screen_reset(screen_, 1);
        state_ = vterm_obtain_state(vt_);
        honoursSizeRequest_ = options.honoursSizeRequest;
        // Goes straight to the emulator, before the program starts: the text is on the screen but
        // not in raw_, and it is not converted when the screen is Latin-1.
        if (!options.shownBefore.empty())
            vterm_input_write(vt_, options.shownBefore.data(), options.shownBefore.size());
        start(options);
    } catch (...) {
        releaseResources();
        throw;
    }
}

Session::~Session() { releaseResources(); }

void Session::start(const Options& o) {
    // Done before any descriptor is opened, so a program that is not there needs no cleanup in
    // this method.
    ExecPlan plan = planExec(o);
    plan.finish();

    int inFd = -1, outFd = -1, slave = -1;
    int errorPipe[2] = {-1, -1};
    auto closeAll = [&] {
        closeFd(inFd);
        closeFd(outFd);
        closeFd(slave);
        closeFd(errorPipe[0]);
        closeFd(errorPipe[1]);
    };
    try {
        // The size is set as the terminal is created, so the program finds the right one even if
        // it asks at once.
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows_);
        ws.ws_col = static_cast<unsigned short>(cols_);
        if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) fail("openpty");
        // openpty has no flag for close-on-exec, so it is set here. A master left open in the
        // program would keep the terminal alive after hangup closes ours.
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        // readAvailable and send count on EAGAIN from the master where a blocking call would get
        // stuck.
        setNonBlocking(master_);
        if (o.lineSpeed != 0) {
            termios line{};
            if (tcgetattr(slave, &line) != 0) fail("tcgetattr");
            cfsetspeed(&line, o.lineSpeed);
            if (tcsetattr(slave, TCSANOW, &line) != 0) fail("tcsetattr");
        }
        // Taken after the line speed is set and before the program runs, so it holds the modes the
        // program finds at its start.
        if (tcgetattr(slave, &termiosBefore_) != 0) fail("tcgetattr");

        if (!o.stdinFile.empty()) {
            inFd = open(o.stdinFile.c_str(), O_RDONLY | O_CLOEXEC);
            if (inFd < 0) fail("cannot open " + o.stdinFile);
        }
        if (o.stdoutToFile) {
            const char* tmp = std::getenv("TMPDIR");
            std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/zolt-stdout-XXXXXX";
            // mkostemp replaces the X's in name itself, which is why the path is stored only
            // afterwards. releaseResources deletes the file.
            outFd = mkostemp(name.data(), O_CLOEXEC);
            if (outFd < 0) fail("mkostemp");
            stdoutPath_ = name;
        }
        if (pipe2(errorPipe, O_CLOEXEC) != 0) fail("pipe2");

        pid_ = fork();
        if (pid_ < 0) fail("fork");
        if (pid_ == 0) {
            // Makes the child leader of a new session and process group. Only a session leader can
            // take the slave as its controlling terminal in the next step, and releaseResources
            // can then kill the whole group by the child's number.
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            // Input and output may each be a file instead of the terminal; standard error is the
            // terminal in every case.
            moveTo(inFd >= 0 ? inFd : slave, 0);
            moveTo(outFd >= 0 ? outFd : slave, 1);
            moveTo(slave, 2);
            execChild(plan, errorPipe[1]);
        }
        // Must come before execError, whose read ends only when no write end is left open.
        closeFd(errorPipe[1]);
        if (const int e = execError(errorPipe[0])) {
            // The child exits right after reporting, so a blocking wait is short. errno is put
            // back after it because fail builds its message from errno.
            reap(true);
            errno = e;
            fail("cannot start " + plan.path);
        }
        pidfd_ = openPidfd(pid_);
        // This also closes our copy of the slave. While the parent held it, the master would never
        // report that the program's side is closed, and ptyClosed_ would not be set.
        closeAll();
    } catch (...) {
        closeAll();
        throw;
    }
}

void Session::releaseResources() {
    // Only while the child is not reaped: until then its number stays taken, so the kills cannot
    // reach an unrelated process that got the same one.
    if (pid_ > 0 && !reaped_) {
        // The whole process group: a shell's children go too.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        reap(true);
    }
    closeFd(master_);
    closeFd(pidfd_);
    if (!stdoutPath_.empty()) unlink(stdoutPath_.c_str());
    stdoutPath_.clear();
    // The fields are cleared as they are released, so a second call finds nothing left to do.
    if (vt_) vterm_free(vt_);
    vt_ = nullptr;
}

void Session::reap(bool block) {
    if (reaped_ || pid_ <= 0) return;
    int st = 0;
    pid_t r;
    // Without blocking, waitpid returns 0 for a child that still runs; neither branch below
    // applies then and nothing changes.
    do r = waitpid(pid_, &st, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == pid_) {
        reaped_ = true;
        status_ = decodeStatus(st);
    } else if (r < 0) {
        reaped_ = true;  // not our child any more (SIGCHLD ignored by the test?)
    }
}

bool Session::running() {
    reap(false);
    return !reaped_;
}

// ---- output

void Session::feed(const char* bytes, std::size_t length) {
    // raw_ keeps the bytes just as the program wrote them, before the Latin-1 conversion below.
    raw_.append(bytes, length);
    if (!latin1Screen_) {
        vterm_input_write(vt_, bytes, length);
        applySizeRequests();
        return;
    }
    std::string utf8;
    for (std::size_t i = 0; i < length; ++i) {
        // A Latin-1 byte is its own Unicode code point, so two UTF-8 bytes are enough: 0xE9 gives
        // 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9. The cast to unsigned matters, as a negative char
        // would shift its sign bits into the first byte.
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            utf8 += static_cast<char>(b);
        } else {
            utf8 += static_cast<char>(0xC0 | (b >> 6));
            utf8 += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    vterm_input_write(vt_, utf8.data(), utf8.size());
    applySizeRequests();
}

// Resized once libvterm is done with the bytes, as the terminal would.
void Session::applySizeRequests() {
    // The counter makes each request take effect once while the list itself stays whole. Requests
    // that are not honoured are counted as dealt with too.
    for (; sizeRequestsApplied_ < sizeRequests_.size(); ++sizeRequestsApplied_)
        if (honoursSizeRequest_)
            setSize(sizeRequests_[sizeRequestsApplied_].row, sizeRequests_[sizeRequestsApplied_].column);
}

// Text from another source than the program: it changes the screen but is not added to raw_.
// Replies or size requests it causes wait until the next output is read.
void Session::otherOutput(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

void Session::sendReplies() {
    while (!replies_.empty() && master_ >= 0) {
        const ssize_t n = write(master_, replies_.data(), replies_.size());
        if (n <= 0) break;  // best effort, as a terminal that is not read
        // What the terminal did not take stays queued and is tried again at the next
        // readAvailable.
        replies_.erase(0, static_cast<std::size_t>(n));
    }
}

bool Session::readAvailable() {
    // Everything there is read before libvterm takes any of it, so that its
    // work on the first bytes delays neither the reading of the rest nor
    // the time they are seen to arrive. Each read is still fed on its own.
    std::string bytes;
    // Where each read ended within bytes: reads of 100 and 50 bytes give 100 and 150, fed as 0 to
    // 100 and 100 to 150.
    std::vector<std::size_t> readEnds;
    // With the 64 rounds below, one call takes in at most 1 MiB.
    char buffer[16384];
    // Bounded, so that a program writing without pause cannot hold a wait past its deadline.
    for (int i = 0; i < 64 && master_ >= 0 && !ptyClosed_; ++i) {
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) {
            lastArrival_ = Clock::now();
            bytes.append(buffer, static_cast<std::size_t>(n));
            readEnds.push_back(bytes.size());
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        ptyClosed_ = true;  // EIO (or 0): every program end of the terminal is closed
    }
    std::size_t start = 0;
    for (const std::size_t end : readEnds) {
        feed(bytes.data() + start, end - start);
        start = end;
    }
    sendReplies();
    // True only when bytes came; finding the terminal closed gives false and sets ptyClosed_.
    return !readEnds.empty();
}

// True also when the other side has closed and there is nothing to read, since poll reports the
// hangup. The readAvailable that follows then finds the end and sets ptyClosed_, which stops the
// callers' loops.
bool Session::waitReadable(int timeoutMs) {
    if (master_ < 0 || ptyClosed_) return false;
    const auto deadline = after(timeoutMs);
    for (;;) {
        pollfd p{master_, POLLIN, 0};
        const int r = poll(&p, 1, msUntil(deadline));
        if (r > 0) return true;
        if (r == 0 || errno != EINTR) return false;
    }
}

void Session::pump() { readAvailable(); }

bool Session::waitOutput(int timeoutMs) { return waitReadable(timeoutMs) && readAvailable(); }

testing::AssertionResult Session::failure(std::string_view what) const {
    return testing::AssertionFailure() << what << "\n" << dump();
}

testing::AssertionResult Session::settle(int quietMs, int timeoutMs) {
    const auto deadline = after(timeoutMs);
    readAvailable();
    for (;;) {
        if (ptyClosed_) return testing::AssertionSuccess();
        const int left = msUntil(deadline);
        if (left == 0) {
            std::ostringstream what;
            what << "output did not stay quiet for " << quietMs << " ms within " << timeoutMs << " ms";
            return failure(what.str());
        }
        // Near the deadline the wait is cut short, and silence during a shortened wait does not
        // count. With quietMs 100 and 40 ms left, 40 silent ms lead to the timeout, not to
        // success.
        const int wait = std::min(quietMs, left);
        if (waitReadable(wait))
            readAvailable();
        else if (wait == quietMs)
            return testing::AssertionSuccess();
    }
}

testing::AssertionResult Session::waitFor(const std::function<bool()>& condition, int timeoutMs,
                                          std::string_view what) {
    const auto deadline = after(timeoutMs);
    readAvailable();
    for (;;) {
        // Checked before the closed terminal and before the deadline, so output that arrives at
        // the last moment still counts. It is evaluated again only after new output, a close or
        // the deadline: a condition on something else, such as a file, may be noticed late.
        if (condition()) return testing::AssertionSuccess();
        if (ptyClosed_) return failure("the terminal closed before " + std::string(what));
        const int left = msUntil(deadline);
        if (left == 0) {
            std::ostringstream message;
            message << "timed out after " << timeoutMs << " ms waiting for " << what;
            return failure(message.str());
        }
        if (waitReadable(left)) readAvailable();
    }
}

testing::AssertionResult Session::waitForText(std::string_view cp437Text, int timeoutMs) {
    return waitFor([&] { return contains(cp437Text); }, timeoutMs, "the text \"" + utf8(cp437Text) + "\"");
}

testing::AssertionResult Session::waitForRow(int r, std::string_view cp437Prefix, int timeoutMs) {
    checkPosition(r, 1);
    return waitFor([&] { return row(r).starts_with(cp437Prefix); }, timeoutMs,
                   "row " + std::to_string(r) + " to start with \"" + utf8(cp437Prefix) + "\"");
}

int Session::waitExit(int timeoutMs) {
    const auto deadline = after(timeoutMs);
    auto lastNews = Clock::now();
    for (;;) {
        // Output is read all through the wait: a program stuck writing to a full terminal would
        // never get to its exit.
        if (readAvailable()) lastNews = Clock::now();
        const bool wasReaped = reaped_;
        reap(false);
        // The end itself counts as news, so the quiet time is measured from then even if the last
        // output is much older.
        if (reaped_ && !wasReaped) lastNews = Clock::now();
        if (reaped_) {
            const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastNews);
            if (ptyClosed_ || quiet.count() >= kLeftoverQuietMs) return status_;
        }
        const int left = msUntil(deadline);
        // A program that has ended gives its status even if the terminal has not gone quiet by the
        // deadline; -1 means it was still running.
        if (left == 0) return reaped_ ? status_ : -1;

        pollfd fds[2];
        nfds_t n = 0;
        if (master_ >= 0 && !ptyClosed_) fds[n++] = pollfd{master_, POLLIN, 0};
        if (!reaped_ && pidfd_ >= 0) fds[n++] = pollfd{pidfd_, POLLIN, 0};
        int wait = left;
        if (reaped_) wait = std::min(wait, kLeftoverQuietMs);
        if (!reaped_ && pidfd_ < 0) wait = std::min(wait, 10);  // no pidfd: look again soon
        poll(fds, n, wait);
    }
}

int Session::pressUntilExit(std::string_view keyName, int timeoutMs) {
    constexpr int kRetryMs = 50;
    const auto deadline = after(timeoutMs);
    for (;;) {
        // The key is sent again every 50 ms while the program runs. Once sending fails, repeating
        // is pointless and the rest of the time goes into a single wait.
        const bool sent = key(keyName);
        const int left = msUntil(deadline);
        // This short wait can return a status before all output is in. The second waitExit below
        // gets at least 1000 ms for that, twice the quiet time it needs.
        const int status = waitExit(sent ? std::min(kRetryMs, left) : left);
        // Ended: take in the rest of its output as waitExit does.
        if (status != -1) return waitExit(std::max(msUntil(deadline), kLeftoverQuietMs * 2));
        if (!sent || msUntil(deadline) == 0) return -1;
    }
}

// ---- input

bool Session::send(std::string_view bytes) {
    // One limit of 15 s for the whole text, not for each write. On false, part of the bytes may
    // already have been sent.
    const auto deadline = after(15000);
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (master_ < 0 || ptyClosed_) return false;
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        // The program is not reading; take in its output meanwhile so that
        // neither side blocks the other.
        pollfd p{master_, POLLIN | POLLOUT, 0};
        if (poll(&p, 1, msUntil(deadline)) == 0) return false;
        // Reading may find the terminal closed; the check at the top of the loop then ends the
        // sending.
        if (p.revents & (POLLIN | POLLHUP)) readAvailable();
    }
    return true;
}

bool Session::key(std::string_view name) { return send(keyBytes(name)); }

bool Session::type(std::string_view cp437Text) {
    std::string bytes;
    for (const char ch : cp437Text) {
        // Bytes below 128 go out unchanged, control characters included, so the carriage return
        // that typeLine adds arrives as the Enter key. Higher ones are sent as the UTF-8 of their
        // code page 437 character.
        const auto code = static_cast<uint8_t>(ch);
        if (code < 128)
            bytes += ch;
        else
            bytes += utf8(std::string_view(&ch, 1));
    }
    return send(bytes);
}

bool Session::typeLine(std::string_view cp437Text) { return type(std::string(cp437Text) + "\r"); }

// ---- terminal and process control

termios Session::termiosNow() const {
    if (master_ < 0) throw std::runtime_error("termiosNow: the terminal was hung up");
    termios t{};
    // On the master, Linux reports the modes of the program's (slave) side.
    if (tcgetattr(master_, &t) != 0) fail("tcgetattr");
    return t;
}

void Session::signal(int sig) {
    // Once reaped, the number may belong to another process. Only the program itself gets the
    // signal, not its process group.
    if (!reaped_) kill(pid_, sig);
}

void Session::hangup() {
    // Whatever is still unread would be lost with the master. Closing it makes the kernel send
    // SIGHUP to the program, and ptyClosed_ is set by hand so that later waits do not expect more
    // output.
    readAvailable();
    closeFd(master_);
    ptyClosed_ = true;
}

void Session::resize(int rows, int cols) {
    readAvailable();  // output so far belongs to the old size
    setSize(rows, cols);
}

Position Session::windowSize() const {
    winsize ws{};
    // The size is asked of the kernel and not taken from rows_ and cols_, so a change made by the
    // program shows as well. After a hangup the result is a default Position.
    if (master_ < 0 || ioctl(master_, TIOCGWINSZ, &ws) != 0) return {};
    return {ws.ws_row, ws.ws_col};
}

void Session::setSize(int rows, int cols) {
    // The kernel's size comes first: a change sends SIGWINCH to the foreground process group, and
    // if the call fails, the emulator and rows_ and cols_ still agree on the old size. After a
    // hangup only the emulator is resized.
    if (master_ >= 0) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        if (ioctl(master_, TIOCSWINSZ, &ws) != 0) fail("TIOCSWINSZ");
    }
    vterm_set_size(vt_, rows, cols);
    rows_ = rows;
    cols_ = cols;
}

std::string Session::capturedStdout() const {
    if (stdoutPath_.empty()) throw std::runtime_error("capturedStdout: the session was not started with stdoutToFile");
    std::ifstream in(stdoutPath_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A reaped process has no entry of its own in /proc, and its number may have passed to another
// one.
double Session::cpuSeconds() const { return reaped_ ? -1 : zolt::test::cpuSeconds(pid_); }

// ---- terminal modes

std::string modeDifferences(const termios& a, const termios& b) {
    std::ostringstream out;
    out << std::hex;
    auto flag = [&out](const char* name, tcflag_t x, tcflag_t y) {
        // The exclusive or leaves just the differing bits: 8a3b vs 8a31 gives bits a.
        if (x != y) out << name << " " << x << " vs " << y << " (bits " << (x ^ y) << "); ";
    };
    flag("c_iflag", a.c_iflag, b.c_iflag);
    flag("c_oflag", a.c_oflag, b.c_oflag);
    flag("c_cflag", a.c_cflag, b.c_cflag);
    flag("c_lflag", a.c_lflag, b.c_lflag);
    out << std::dec;
    // The control characters are printed as numbers; without the int casts they would go into the
    // message as raw characters.
    for (int i = 0; i < NCCS; ++i)
        if (a.c_cc[i] != b.c_cc[i])
            out << "c_cc[" << i << "] " << int(a.c_cc[i]) << " vs " << int(b.c_cc[i]) << "; ";
    return out.str();
}

bool sameModes(const termios& a, const termios& b) { return modeDifferences(a, b).empty(); }

// ---- batch runs

namespace {

// A write that gets EPIPE instead of a SIGPIPE for the whole test process.
ssize_t writeWithoutSigpipe(int fd, const char* data, std::size_t length) {
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    // Blocked for this thread only. A write to a pipe without a reader then leaves SIGPIPE pending
    // instead of ending the test process.
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    const ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EPIPE) {
        const int e = errno;
        const timespec zero{0, 0};
        // Takes the pending signal away, without waiting; otherwise it would be delivered as soon
        // as the old mask is back. errno is restored because the caller decides by it.
        sigtimedwait(&pipeSet, nullptr, &zero);
        errno = e;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return n;
}

}  // namespace

BatchResult runBatch(const Session::Options& options, std::string_view stdinBytes, int timeoutMs) {
    ExecPlan plan = planExec(options);
    plan.finish();
    const auto deadline = after(timeoutMs);

    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, exec[2] = {-1, -1};
    int pidfd = -1;
    auto closeAll = [&] {
        for (int* p : {in, out, err, exec}) {
            closeFd(p[0]);
            closeFd(p[1]);
        }
        closeFd(pidfd);
    };
    BatchResult result;
    try {
        for (int* p : {in, out, err, exec})
            if (pipe2(p, O_CLOEXEC) != 0) fail("pipe2");
        const pid_t pid = fork();
        if (pid < 0) fail("fork");
        if (pid == 0) {
            // The new process group is also what the kill after a timeout is aimed at.
            setsid();  // no controlling terminal
            moveTo(in[0], 0);
            moveTo(out[1], 1);
            moveTo(err[1], 2);
            execChild(plan, exec[1]);
        }
        // The parent must give up the child's ends: while it held a write end of out or err,
        // reading them would never reach end of file.
        closeFd(in[0]);
        closeFd(out[1]);
        closeFd(err[1]);
        closeFd(exec[1]);
        // The only reading end gone: every write to standard output fails (EPIPE).
        if (options.stdoutUnread) closeFd(out[0]);
        if (const int e = execError(exec[0])) {
            int ignored;
            waitChild(pid, -1, after(timeoutMs), ignored);
            errno = e;
            fail("cannot start " + plan.path);
        }
        pidfd = openPidfd(pid);
        // The loop below tries every open pipe after each poll without looking at which one is
        // ready, so none of them may block.
        for (int fd : {in[1], out[0], err[0]}) setNonBlocking(fd);

        std::size_t written = 0;
        // With nothing to send, the program sees end of file on its input right away.
        if (stdinBytes.empty()) closeFd(in[1]);
        bool timedOut = false;
        // Runs until both outputs reach end of file, not until the program ends. A process it left
        // behind that holds a pipe open keeps the loop going up to the deadline.
        while (out[0] >= 0 || err[0] >= 0) {
            pollfd fds[3];
            nfds_t n = 0;
            if (in[1] >= 0) fds[n++] = pollfd{in[1], POLLOUT, 0};
            if (out[0] >= 0) fds[n++] = pollfd{out[0], POLLIN, 0};
            if (err[0] >= 0) fds[n++] = pollfd{err[0], POLLIN, 0};
            const int left = msUntil(deadline);
            if (left == 0) {
                timedOut = true;
                break;
            }
            if (poll(fds, n, left) < 0 && errno != EINTR) fail("poll");
            if (in[1] >= 0) {
                const ssize_t w = writeWithoutSigpipe(in[1], stdinBytes.data() + written, stdinBytes.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                // Closing after the last byte gives the program its end of file. A write error
                // closes the pipe too and is not a failure of the run, since a program may end
                // without reading all its input.
                if (written == stdinBytes.size() || (w < 0 && errno != EAGAIN && errno != EINTR)) closeFd(in[1]);
            }
            for (auto [fd, text] : {std::pair{&out[0], &result.out}, std::pair{&err[0], &result.err}}) {
                if (*fd < 0) continue;
                char buffer[16384];
                const ssize_t r = read(*fd, buffer, sizeof buffer);
                if (r > 0)
                    text->append(buffer, static_cast<std::size_t>(r));
                else if (r == 0 || (errno != EAGAIN && errno != EINTR))
                    closeFd(*fd);
            }
        }
        closeFd(in[1]);
        // The outputs may close before the program ends, so the time left is spent waiting for it.
        // On a timeout the result keeps the output gathered so far, with status -1.
        if (timedOut || !waitChild(pid, pidfd, deadline, result.status)) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            int ignored;
            waitChild(pid, pidfd, after(60000), ignored);
            result.status = -1;
        }
        closeAll();
    } catch (...) {
        closeAll();
        throw;
    }
    return result;
}

BatchResult runBatch(std::string_view program, std::string_view drive, std::string_view stdinBytes,
                     const std::vector<std::pair<std::string, std::string>>& env) {
    Session::Options options;
    options.program = std::string(program);
    options.drive = std::string(drive);
    options.env = env;
    return runBatch(options, stdinBytes);
}

// ---- CPU time

double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return -1;
    // The command name may hold blanks and parentheses: fields start after the last ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    // After the last parenthesis comes field 3, the process state, which is why the count below
    // starts at 3.
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    long long utime = -1, stime = -1;
    for (int i = 3; i <= 15 && fields >> field; ++i) {  // fields 14 and 15: utime, stime
        if (i == 14) utime = std::stoll(field);
        if (i == 15) stime = std::stoll(field);
    }
    // Still -1 when the line was too short to hold both fields.
    if (utime < 0 || stime < 0) return -1;
    // The kernel counts in clock ticks: with 100 a second, 150 user and 50 system ticks give 2.0
    // seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace zolt::test
