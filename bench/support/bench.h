#pragma once
// What the benchmarks share: a program in a pseudo-terminal whose screen
// updates are counted and timed one at a time, data folders filled by
// zoltdata, a few statistics, and the figure line that run.sh gathers into
// its table.
//
// An update is over when the program sleeps waiting for input again (read
// from /proc: sleeping in poll, select or read, and blocked at least once
// since the input was sent) and no more output has come for a short quiet
// time after that. Its time runs from the input to the last byte of output,
// so the quiet time is not part of it.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/harness.h"

namespace zolt::bench {

using Clock = std::chrono::steady_clock;
double msBetween(Clock::time_point from, Clock::time_point to);

struct Update {
    std::size_t bytes = 0;  // written to the terminal
    double ms = 0;          // input (or exec) to the last byte
};

// A program in an 80x25 pty, driven one update at a time. The first
// update is the start: from before the exec to the first screen complete.
class Driven {
public:
    explicit Driven(test::Session::Options options, int timeoutMs = 60000);
    test::Session& session() { return *session_; }
    pid_t pid() const { return session_->pid(); }
    const Update& start() const { return start_; }
    // Sends the bytes and waits for the update they cause.
    Update press(std::string_view bytes, int timeoutMs = 60000);

private:
    Update await(Clock::time_point sent, std::size_t fromByte, long switchesBefore, int timeoutMs);
    std::unique_ptr<test::Session> session_;
    Update start_;
};

// The process sleeps in a call that waits for input.
bool waitingForInput(pid_t pid);
// Times the process gave up the processor of its own accord; -1 when gone.
long voluntarySwitches(pid_t pid);
// Processor time used so far, in seconds, to the nanosecond (schedstat).
double cpuSeconds(pid_t pid);
// Memory in KiB (-1 when unknown): the peak resident so far (VmHWM, shared
// library pages included), and the private memory now (heap, stack).
struct Memory {
    long peakKiB = -1;
    long privateKiB = -1;
};
Memory memoryOf(pid_t pid);

// What a peer shows is `wanted` cell for cell, colours exact (the
// terminal's default colours are wrong), and the cursor while it is shown;
// ncurses knows no cursor shapes.
bool sameScreen(const test::Session& peer, Frame wanted);

// zoltdata COMMAND DRIVE ARGS... into the drive; throws on failure.
void zoltdata(const test::TempDrive& drive, std::string_view command, std::string_view arguments = {});

// A program run with input from a file and output to /dev/null, without a
// terminal, as a batch job: its wall time, and with tracePeak its peak
// memory (read as it ends, under ptrace: the peak that wait4 reports would
// count the forked copy of the caller before the exec too).
struct BatchRun {
    int status = -1;
    double ms = 0;
    Memory memory;  // as it ends
};
BatchRun runBatch(const std::string& program, const test::TempDrive& drive, std::string_view input,
                  const std::vector<std::string>& arguments = {}, bool tracePeak = false);

// Statistics over samples (copied, sorted).
double median(std::vector<double> samples);
double percentile(std::vector<double> samples, double fraction);  // nearest rank, 0.99 for p99

std::string fixed(double value, int decimals);

// One row of the table: run.sh picks out the lines that start with "@@".
void report(std::string_view number, std::string_view what, const std::string& figure, const std::string& goal,
            bool met);
// A row whose program or command is not there yet.
void reportMissing(std::string_view number, std::string_view what, const std::string& goal, std::string_view why);

}  // namespace zolt::bench
