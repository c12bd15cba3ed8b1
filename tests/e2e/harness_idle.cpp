// The barrier of the harness: the program has taken in every key sent and
// waits for the next one. Nothing is timed: the kernel says both halves.
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <sstream>
#include <string>

namespace zolt::test {

namespace {

// Bytes sent that the program has not read yet. A poll of the terminal's own
// side first moves what is still on its way into the queue it looks at.
bool inputUnread(int master) {
    char name[PATH_MAX];
    if (ptsname_r(master, name, sizeof name) != 0) return true;
    const int slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) return true;
    pollfd p{slave, POLLIN, 0};
    const bool unread = poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
    close(slave);
    return unread;
}

}  // namespace

namespace {

// The program's system call now: poll or ppoll, and whether with no timeout.
struct PollState {
    bool inPoll = false;
    bool forever = false;
};

PollState pollState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line);
    long number = -1;
    std::string args[3];
    if (!(fields >> number >> args[0] >> args[1] >> args[2])) return {};
#ifdef SYS_poll
    // The timeout is an int: -1 shows as its 32 bits.
    if (number == SYS_poll) return {true, args[2] == "0xffffffff" || args[2] == "0xffffffffffffffff"};
#endif
    if (number == SYS_ppoll) return {true, args[2] == "0x0"};
    return {};
}

}  // namespace

bool blockedInPollForever(pid_t pid) { return pollState(pid).forever; }

bool Session::inputAllRead() const { return !inputUnread(master_); }

testing::AssertionResult Session::inputTaken(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (!running()) return failure("the program ended instead of reading its input");
        if (!inputUnread(master_) && pollState(pid_).inPoll) break;
        if (std::chrono::steady_clock::now() >= deadline)
            return failure("the program never waited with every byte read");
        if (waitReadable(2)) readAvailable();
    }
    readAvailable();
    return testing::AssertionSuccess();
}

testing::AssertionResult Session::idle(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // In this order: once nothing is unread, a program blocked with no
        // timeout has carried out all it read (a pending Esc or a frame
        // still due would give its poll a timeout).
        if (!running()) return failure("the program ended instead of waiting for input");
        if (!inputUnread(master_) && blockedInPollForever(pid_)) break;
        if (std::chrono::steady_clock::now() >= deadline)
            return failure("the program never waited for input with every key taken in");
        // Its state shows only in /proc: look again shortly, taking in its output meanwhile.
        if (waitReadable(2)) readAvailable();
    }
    // Its writes were done before it waited; take in all of them.
    readAvailable();
    return testing::AssertionSuccess();
}

}  // namespace zolt::test
