#pragma once
// What the reliability tests (faults, crashes, signals, hostile data, odd
// files) share on top of the harness and the manager fixture: test data
// from zoltdata, file changes as they happen, process states from /proc,
// the fatal end, the escape sequences that reached the terminal, and the
// manager's edits the crash and signal tests make.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "storage/records.h"
#include "tests/support/escape_check.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/manager_fixture.h"
#include "tests/support/record_fixtures.h"

namespace zolt::test {

// Runs build/tools/zoltdata ARGUMENTS DRIVE-relative (e.g. "books", "3"):
// zoltdata(drive, "books 3") writes biblio.004 with books 1..3.
inline void zoltdata(const TempDrive& drive, std::string_view arguments) {
    std::string words(arguments);
    const std::size_t blank = words.find(' ');
    const std::string command = blank == std::string::npos ? words : words.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : words.substr(blank);
    const std::string line = ZOLT_TOOLS_DIR "/zoltdata " + command + " " + drive.root() + rest;
    if (std::system(line.c_str()) != 0) throw std::runtime_error("failed: " + line);
}

// Watches the zolt/ folder of a drive (inotify) so that a test can act the
// moment the files reach a state: a kill right after the n-th write of a
// run, or once a file has grown so far. Writes that come faster than they
// are taken in may be reported as one, so a count reached means at least
// that many writes.
class DriveWatch {
public:
    explicit DriveWatch(const TempDrive& drive) {
        fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (fd_ < 0 || inotify_add_watch(fd_, (drive.root() + "/zolt").c_str(), IN_MODIFY) < 0)
            throw std::runtime_error("inotify");
    }
    ~DriveWatch() { close(fd_); }
    DriveWatch(const DriveWatch&) = delete;
    DriveWatch& operator=(const DriveWatch&) = delete;

    // Waits until `condition` holds (looked at after every change the
    // kernel reports), the program ended, or the timeout passed; the
    // program's output is taken in meanwhile so that it never blocks on the
    // terminal. True when the condition came to hold.
    bool waitUntil(const std::function<bool()>& condition, Session& s, int timeoutMs = 60000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            take();
            if (condition()) return true;
            if (!s.running() || std::chrono::steady_clock::now() >= deadline) return false;
            pollfd p{fd_, POLLIN, 0};
            poll(&p, 1, 5);
            s.pump();
        }
    }
    // The writes to zolt/name reported so far.
    int writes(const std::string& name) {
        take();
        return counts_[name];
    }

private:
    void take() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) return;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) ++counts_[event->name];
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int fd_ = -1;
    std::map<std::string, int> counts_;
};

// The temporary files of exports in the making (".biblio.txt.zolt-tmp.XXXXXXXXXXXX"), sorted.
inline std::vector<std::string> temporaries(const TempDrive& drive) {
    std::vector<std::string> found;
    for (const std::string& name : drive.names())
        if (name.find(".zolt-tmp.") != std::string::npos) found.push_back(name);
    return found;
}

// What an export has written so far of the text that replaces `name`:
// the temporary file while it is written, the file once renamed; -1 for none.
inline long long exportedSoFar(const TempDrive& drive, std::string_view name) {
    for (const std::string& entry : drive.names())
        if (entry.starts_with("." + std::string(name) + ".zolt-tmp.")) return drive.size(entry);
    return -1;
}

// Waits for a state of a process that shows only in /proc (stopped, blocked
// in a system call): looks again every few milliseconds, until the condition
// holds or the timeout passed. The output is taken in meanwhile, unless the
// test plays a terminal that has stopped reading.
enum class Output { takenIn, leftUnread };
inline testing::AssertionResult waitForProcess(const std::function<bool()>& condition, Session& s,
                                               std::string_view what, int timeoutMs = 15000,
                                               Output output = Output::takenIn) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return testing::AssertionFailure() << "timed out waiting for " << what << "\n" << s.dump();
        poll(nullptr, 0, 5);
        if (output == Output::takenIn) s.pump();
    }
    return testing::AssertionSuccess();
}

// The first line of /proc/PID/FILE, empty when there is none.
inline std::string procLine(pid_t pid, std::string_view file) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + std::string(file));
    std::string line;
    std::getline(in, line);
    return line;
}

// The state letter of /proc/PID/stat: R running, S sleeping, T stopped...
inline char processState(pid_t pid) {
    const std::string line = procLine(pid, "stat");
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// The process's screen takes no more bytes now: nobody reads the terminal
// and its buffer is full.
inline bool outputBackedUp(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/fd/1";
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    pollfd p{fd, POLLOUT, 0};
    const bool full = poll(&p, 1, 0) == 0;
    close(fd);
    return full;
}

// The number of the system call the process is in, -1 when it runs.
inline long currentSyscall(pid_t pid) {
    std::istringstream fields(procLine(pid, "syscall"));
    long number = -1;
    return fields >> number ? number : -1;
}

// A program on the drive with the fault shim's rules for one file.
inline Session::Options withFaults(std::string program, const TempDrive& drive, std::string rules, std::string file) {
    Session::Options options = faultOptions(std::move(rules), std::move(file));
    options.program = std::move(program);
    options.drive = drive.root();
    return options;
}

// A program on the drive whose every fsync or fdatasync of a file whose
// path holds `file` leaves one byte in the plain file `mark`; with input at
// its end (a batch run) nothing is held up.
inline Session::Options countingSyncs(std::string program, const TempDrive& drive, std::string file,
                                      const std::string& mark) {
    Session::Options options = withFaults(std::move(program), drive, "fsync:hold,fdatasync:hold", std::move(file));
    options.env.emplace_back("ZOLT_FAULT_HOLD_MARK", mark);
    return options;
}

// The syncs counted in the mark: 0 when there was none.
inline std::uintmax_t syncsCounted(const std::string& mark) {
    std::error_code missing;
    const std::uintmax_t size = std::filesystem::file_size(mark, missing);
    return missing ? 0 : size;
}

// After the end: the terminal's modes as before the start (what `stty -a`
// shows), the cursor shown.
inline void expectTerminalGivenBack(Session& s) {
    EXPECT_TRUE(sameModes(s.termiosBefore(), s.termiosNow())) << modeDifferences(s.termiosBefore(), s.termiosNow());
    EXPECT_TRUE(s.cursorVisible());
}

// The report is up: the program holds none of the data files any more, and
// a key that answers the exit request ends it with status 1, the terminal
// given back.
inline void expectFatalEnd(Session& s, const TempDrive& drive, std::string_view text, std::string_view programField,
                           int reportRow) {
    expectFatalReport(s, text, programField, reportRow);
    EXPECT_EQ(openDataFiles(s.pid(), drive.root()), std::vector<std::string>{});
    EXPECT_TRUE(s.running());
    EXPECT_EQ(s.pressUntilExit(), 1);
    expectTerminalGivenBack(s);
}

// Every escape sequence in the raw output is one that the renderer writes
// (see escape_check.h).
inline testing::AssertionResult onlyOurEscapes(std::string_view raw) {
    const std::optional<ForeignByte> foreign = foreignEscape(raw);
    if (!foreign) return testing::AssertionSuccess();
    return testing::AssertionFailure() << foreign->what << " at byte " << foreign->at << " of " << raw.size()
                                       << ": " << testing::PrintToString(std::string(raw.substr(foreign->at, 24)));
}

// The prompts of M after its question (also of the M that N hands over
// to): the code, a title, the other three fields kept.
inline testing::AssertionResult bookPrompts(Session& s, std::string_view code, std::string_view title) {
    if (auto ok = answerAll(s, {{kAskRecordCode, code},
                                {kAskTitle, title},
                                {kAskAuthor, ""},
                                {kAskClassification, ""},
                                {kAskPublisher, ""}});
        !ok)
        return ok;
    return s.waitForText(kPressSToSave);
}

// M on the shown book: the code kept, a new title, the other fields kept.
inline testing::AssertionResult retitle(Session& s, std::string_view title) {
    s.type("m");
    if (auto ok = answer(s, kAskModify, "s"); !ok) return ok;
    return bookPrompts(s, "", title);
}

// M on the shown borrower: a new surname, the other fields kept.
inline testing::AssertionResult resurname(Session& s, std::string_view surname) {
    s.type("m");
    if (auto ok = answerAll(s, {{kAskModify, "s"},
                                {kAskSurname, surname},
                                {kAskName, ""},
                                {kAskAddress, ""},
                                {kAskPhone, ""}});
        !ok)
        return ok;
    return s.waitForText(kPressSToSave);
}

// S answered s; the caller waits for what comes of it.
inline testing::AssertionResult confirmSave(Session& s) {
    s.type("S");
    return answer(s, kAskSave, "s");
}

// N with a code and a title (the other fields as the book shown), then S:
// saved once the message says so.
inline testing::AssertionResult addBook(Session& s, std::string_view code, std::string_view title) {
    s.type("n");
    if (auto ok = answer(s, kAskNew, "s"); !ok) return ok;
    if (auto ok = bookPrompts(s, code, title); !ok) return ok;
    if (auto ok = confirmSave(s); !ok) return ok;
    return s.waitForText(kSaved);
}

}  // namespace zolt::test
