/*
 * Measures programs from outside: Driven times one screen update after another in a
 * pseudo-terminal, and runBatch times a whole run without a terminal. A Driven update starts by
 * noting the output size and the count of voluntary switches, then sends the input, and await
 * polls /proc until the program has blocked again and gone quiet. Both ways read their process
 * figures through procFile, where an unreadable file shows as an empty string. The percentile and
 * report functions then turn the samples into rows of the result table.
 */
#include "bench/support/bench.h"

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace zolt::bench {
namespace {

// After the program is seen waiting for input, output that it wrote just
// before may still be on its way through the pty layer.
constexpr int kQuietMs = 3;

// Reads to the end of the stream instead of asking for a size, because /proc files report none. A
// process that has gone gives an empty string, which the callers take as "not known".
std::string procFile(pid_t pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return text;
}

// The value of a "Name:  value" line of /proc/PID/status; -1 when absent.
long statusField(pid_t pid, std::string_view name) {
    std::istringstream lines(procFile(pid, "status"));
    std::string line;
    // The match is anchored at the start of the line, so voluntary_ctxt_switches does not pick up
    // the nonvoluntary_ctxt_switches line. strtol skips the blanks after the colon and stops
    // before a unit such as "kB".
    while (std::getline(lines, line))
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == ':')
            return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
    return -1;
}

// The calls under #ifdef do not exist on every architecture; the newer ones have only the ppoll,
// pselect6 and epoll_pwait forms.
bool isWaitCall(long number) {
    for (long call : {long(SYS_read), long(SYS_ppoll), long(SYS_pselect6), long(SYS_epoll_pwait)
#ifdef SYS_poll
                      , long(SYS_poll)
#endif
#ifdef SYS_select
                      , long(SYS_select)
#endif
#ifdef SYS_epoll_wait
                      , long(SYS_epoll_wait)
#endif
         })
        if (number == call) return true;
    return false;
}

}  // namespace

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

bool waitingForInput(pid_t pid) {
    std::string stat = procFile(pid, "stat");
    // The command name stands in parentheses and may itself hold spaces or parentheses, so the
    // last ')' is the one that ends it. In "12 (a) b) S 1" the state letter S is two places after
    // that.
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'S') return false;
    // The state S alone would also cover a sleep on a timer or a lock; the number of the system
    // call tells these apart from a wait for input.
    std::string call = procFile(pid, "syscall");
    if (call.empty() || call[0] < '0' || call[0] > '9') return false;  // "running"
    return isWaitCall(std::strtol(call.c_str(), nullptr, 10));
}

long voluntarySwitches(pid_t pid) { return statusField(pid, "voluntary_ctxt_switches"); }

double cpuSeconds(pid_t pid) {
    // The first field of schedstat is the time spent on the processor in nanoseconds. Kernels
    // without that file fall back on the harness's own reading.
    std::string schedstat = procFile(pid, "schedstat");
    if (schedstat.empty()) return test::cpuSeconds(pid);
    return std::strtod(schedstat.c_str(), nullptr) / 1e9;
}

Memory memoryOf(pid_t pid) { return {statusField(pid, "VmHWM"), statusField(pid, "RssAnon")}; }

// ---- Driven

Driven::Driven(test::Session::Options options, int timeoutMs) {
    Clock::time_point started = Clock::now();
    session_ = std::make_unique<test::Session>(std::move(options));
    // With -1 as the earlier count, a first reading of 0 switches already passes the test in
    // await, so the start needs no earlier sleep to compare with.
    start_ = await(started, 0, -1, timeoutMs);
}

Update Driven::press(std::string_view bytes, int timeoutMs) {
    if (const char* pause = std::getenv("ZOLT_BENCH_PAUSE_MS")) usleep(std::atoi(pause) * 1000);
    session_->pump();
    std::size_t from = session_->raw().size();
    // The count has to be read before the input goes out. A quick program could otherwise wake,
    // draw and block again before the reading, and await would look for a further switch that
    // never comes.
    long switches = voluntarySwitches(pid());
    Clock::time_point sent = Clock::now();
    if (!session_->send(bytes)) throw std::runtime_error("the terminal is gone");
    return await(sent, from, switches, timeoutMs);
}

// Each turn either takes in output, which cancels any waiting seen so far, or looks at the
// process. The loop ends when the program has exited or has stayed in its wait for kQuietMs
// without output; throwing is the way out when neither happens in time.
Update Driven::await(Clock::time_point sent, std::size_t fromByte, long switchesBefore, int timeoutMs) {
    test::Session& s = *session_;
    Clock::time_point lastByte = sent;
    Clock::time_point waitingSince{};
    bool waiting = false;
    bool output = false;
    for (;;) {
        if (s.waitOutput(1)) {
            lastByte = s.lastArrival();
            output = true;
            waiting = false;
            continue;
        }
        Clock::time_point now = Clock::now();
        if (!s.running()) break;
        if (!waiting) {
            // Just after the send the program may still sleep in its old read, not yet woken by
            // the input. Only a higher switch count shows that it has run since and gone back to
            // sleep.
            if (voluntarySwitches(pid()) > switchesBefore && waitingForInput(pid())) {
                waiting = true;
                waitingSince = now;
            }
        } else if (msBetween(waitingSince, now) >= kQuietMs) {
            break;
        }
        if (msBetween(sent, now) > timeoutMs) throw std::runtime_error("no complete update within the time limit");
    }
    Update u;
    u.bytes = s.raw().size() - fromByte;
    // With the last byte at 4 ms, the wait first seen at 5 ms and the loop left at 8 ms, the
    // update took 4 ms. An update without output is timed to the moment the wait was first seen, 5
    // ms here.
    u.ms = msBetween(sent, output ? lastByte : waitingSince);
    return u;
}

bool sameScreen(const test::Session& peer, Frame wanted) {
    // Taking over the peer's own cursor shape makes that field equal, so it cannot count as a
    // difference.
    wanted.cursorShape = peer.frame().cursorShape;
    return peer.compareWithGrid(wanted).empty();
}

// ---- data and batch runs

void zoltdata(const test::TempDrive& drive, std::string_view command, std::string_view arguments) {
    std::string line = std::string(ZOLT_TOOLS_DIR) + "/zoltdata " + std::string(command) + " " + drive.root();
    // The shell splits the line into words, so one string can carry several arguments.
    if (!arguments.empty()) line += " " + std::string(arguments);
    if (std::system(line.c_str()) != 0) throw std::runtime_error("failed: " + line);
}

BatchRun runBatch(const std::string& program, const test::TempDrive& drive, std::string_view input,
                  const std::vector<std::string>& arguments, bool tracePeak) {
    std::string path = test::programPath(program);
    char inputName[] = "/tmp/zolt-bench-input-XXXXXX";
    int in = mkstemp(inputName);
    if (in < 0) throw std::runtime_error("mkstemp");
    if (write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        throw std::runtime_error("writing the input");
    // The write left the file offset at the end, and the child inherits that offset with the
    // descriptor; without the rewind it would read an empty input.
    lseek(in, 0, SEEK_SET);
    // The open descriptor keeps the file alive without its name, so nothing stays in /tmp however
    // the run ends.
    unlink(inputName);
    std::string driveVariable = "ZOLT_DRIVE=" + drive.root();
    std::string termVariable = "TERM=xterm-256color";
    std::vector<std::string> words = arguments;
    // argv and envp hold pointers into path, words and the two variable strings, which therefore
    // must not change or go away before the exec. They are built before the fork so that the child
    // has little left to do.
    std::vector<char*> argv{path.data()};
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    char* envp[] = {driveVariable.data(), termVariable.data(), nullptr};

    BatchRun run;
    Clock::time_point started = Clock::now();
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        setsid();  // no controlling terminal
        int null = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(null, 1);
        dup2(null, 2);
        // A traced child stops with SIGTRAP at its exec, which gives the parent a chance to set
        // its options before the program runs.
        if (tracePeak) ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execve(path.c_str(), argv.data(), envp);
        _exit(127);
    }
    close(in);
    int status = 0;
    for (;;) {
        // Without tracing, waitpid returns here only when the child has ended, so the loop runs
        // once apart from interrupted calls. With tracing it also returns at each stop, and the
        // child stands still until PTRACE_CONT.
        if (waitpid(pid, &status, 0) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("waitpid");
        }
        if (!WIFSTOPPED(status)) break;
        int signal = WSTOPSIG(status);
        // The kernel puts the event number above the low 16 bits of the status. At this stop the
        // process is on its way out but still has its address space, so its memory figures can be
        // read; after the exit they are gone.
        if (signal == SIGTRAP && (status >> 16) == PTRACE_EVENT_EXIT) {
            run.memory = memoryOf(pid);
            signal = 0;
        } else if (signal == SIGTRAP) {  // stopped at the exec
            ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
            signal = 0;
        }
        // Other signals are passed on, so the program meets them as it would untraced; the two
        // trap stops belong to the tracing and go on with 0.
        ptrace(PTRACE_CONT, pid, nullptr, signal);
    }
    run.ms = msBetween(started, Clock::now());
    // Follows the shell's convention: an end by signal 9 gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// ---- statistics and the table

double median(std::vector<double> samples) { return percentile(std::move(samples), 0.5); }

double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    // Nearest rank, counted from 1: the median of 5 samples is ceil(2.5) = the 3rd, and of 4
    // samples the 2nd, not the mean of the middle two. The clamp keeps a fraction of 0 on the
    // first sample.
    auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(samples.size())));
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void report(std::string_view number, std::string_view what, const std::string& figure, const std::string& goal,
            bool met) {
    std::cout << "@@\t" << number << "\t" << what << "\t" << figure << "\t" << goal << "\t" << (met ? "met" : "MISSED")
              << std::endl;
}

// Keeps the same five columns as report, with the reason in place of the figure and "-" in place
// of the verdict.
void reportMissing(std::string_view number, std::string_view what, const std::string& goal, std::string_view why) {
    std::cout << "@@\t" << number << "\t" << what << "\t(" << why << ")\t" << goal << "\t-" << std::endl;
}

}  // namespace zolt::bench
