#pragma once
// The file-system calls of a real run, recorded by strace(1): a program
// started in the terminal through strace, and its log read back as calls.
//
// strace runs with -xx, so every string argument (paths, the bytes written)
// comes as \xHH escapes only: no quote, comma or bracket can hide in one,
// and an argument list splits at its top-level commas. Calls that failed
// changed nothing and are left out; a call cut in two by another process
// ("<unfinished ...>", "<... resumed>") is joined again.
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/e2e/harness.h"

namespace zolt::test::trace {

// What strace records: the calls that make, name, fill, size, sync or hand
// on files, and those that move a descriptor's offset.
inline constexpr std::string_view kTracedCalls =
    "open,openat,openat2,creat,close,close_range,dup,dup2,dup3,fcntl,read,readv,write,writev,pwrite64,"
    "pwritev,pwritev2,lseek,ftruncate,truncate,fallocate,fsync,fdatasync,sync,syncfs,sync_file_range,"
    "rename,renameat,renameat2,unlink,unlinkat,link,linkat,symlink,symlinkat,mkdir,mkdirat,rmdir,mknod,"
    "mknodat,copy_file_range,sendfile,splice";

struct Call {
    pid_t pid = 0;
    std::string name;
    std::vector<std::string> args;  // as strace wrote them
    long long result = 0;
    std::string line;  // the whole line, for the reports
};

// The strace binary from PATH; empty when there is none.
inline std::string stracePath() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        const std::string candidate = (folder.empty() ? "." : folder) + "/strace";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Session options that run `program` through strace, its calls logged to `log`.
// Every close is made to take 25 ms, as on a slow disk or a network file
// system: the program's screen, drawn at most every 20 ms while it works,
// then goes out as soon as anything waits for a close, as it would there.
// The leak checker of a sanitized build cannot work under a tracer: it is off.
inline Session::Options traced(Session::Options options, const std::string& log) {
    const std::string strace = stracePath();
    if (strace.empty()) throw std::runtime_error("strace is missing: `make deps` installs it");
    std::vector<std::string> args = {"-f", "-q", "-xx", "-s", "16777216", "-e", "signal=none",
                                     "-e", "trace=" + std::string(kTracedCalls),
                                     "-e", "inject=close:delay_exit=25000", "-o", log, "--",
                                     programPath(options.program)};
    args.insert(args.end(), options.args.begin(), options.args.end());
    options.program = strace;
    options.args = std::move(args);
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env.emplace_back("ASAN_OPTIONS", std::string(asan && *asan ? std::string(asan) + ":" : "") +
                                                 "detect_leaks=0");
    return options;
}

// A string argument ("\x41\x42") as its bytes.
inline std::string bytesOf(std::string_view arg) {
    if (arg.size() < 2 || arg.front() != '"') throw std::runtime_error("not a string: " + std::string(arg));
    if (arg.ends_with("...")) throw std::runtime_error("a string cut short by strace: " + std::string(arg));
    std::string out;
    for (std::size_t i = 1; i + 1 < arg.size();) {
        if (arg.substr(i, 2) != "\\x" || i + 4 > arg.size())
            throw std::runtime_error("not a hex string: " + std::string(arg));
        out.push_back(static_cast<char>(std::stoi(std::string(arg.substr(i + 2, 2)), nullptr, 16)));
        i += 4;
    }
    return out;
}

// The top-level pieces of a list "a, [b, c], {d=e}" (without its brackets).
inline std::vector<std::string> splitArgs(std::string_view list) {
    std::vector<std::string> out;
    int depth = 0;
    std::string current;
    for (char c : list) {
        if (c == '[' || c == '{' || c == '(') ++depth;
        if (c == ']' || c == '}' || c == ')') --depth;
        if (c == ',' && depth == 0) {
            out.push_back(current);
            current.clear();
            continue;
        }
        if (c == ' ' && current.empty()) continue;
        current.push_back(c);
    }
    while (!current.empty() && current.back() == ' ') current.pop_back();
    if (!current.empty()) out.push_back(current);
    return out;
}

// The bytes of a writev/pwritev vector "[{iov_base="..", iov_len=3}, ...]".
inline std::string vectorBytes(std::string_view arg) {
    std::string out;
    if (arg.size() < 2) return out;
    for (const std::string& element : splitArgs(arg.substr(1, arg.size() - 2))) {
        const std::size_t at = element.find("iov_base=");
        if (at == std::string::npos) throw std::runtime_error("not an iovec: " + element);
        const std::size_t end = element.find('"', at + 10);
        out += bytesOf(std::string_view(element).substr(at + 9, end - at - 8));
    }
    return out;
}

// The calls of a log, in their order, failed ones left out.
inline std::vector<Call> readLog(const std::string& log) {
    std::ifstream in(log);
    if (!in) throw std::runtime_error("no trace at " + log);
    std::vector<Call> calls;
    std::map<pid_t, std::string> unfinished;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(line.substr(0, blank)));
        // The pid is padded to a width: blanks after it.
        const std::size_t start = line.find_first_not_of(' ', blank);
        if (start == std::string::npos) continue;
        std::string body = line.substr(start);
        if (body.starts_with("+++") || body.starts_with("---")) continue;
        if (body.ends_with("<unfinished ...>")) {
            unfinished[pid] = body.substr(0, body.size() - std::string_view("<unfinished ...>").size());
            continue;
        }
        if (body.starts_with("<... ")) {
            const std::size_t resumed = body.find("resumed>");
            if (resumed == std::string::npos) throw std::runtime_error("unreadable: " + line);
            body = unfinished[pid] + body.substr(resumed + 8);
            unfinished.erase(pid);
        }
        // "name(args) = result", strace padding short calls with blanks before the "=".
        const std::size_t open = body.find('(');
        const std::size_t equals = body.rfind(" = ");
        if (open == std::string::npos || equals == std::string::npos) continue;
        const std::size_t close = body.find_last_not_of(' ', equals);
        if (close == std::string::npos || body[close] != ')') continue;
        const std::string result = body.substr(equals + 3);
        if (result.empty() || result[0] == '?' || result[0] == '-') continue;  // failed: nothing changed
        Call call;
        call.pid = pid;
        call.name = body.substr(0, open);
        call.args = splitArgs(std::string_view(body).substr(open + 1, close - open - 1));
        call.result = std::stoll(result, nullptr, 0);
        call.line = line.size() > 200 ? line.substr(0, 200) + "..." : line;
        calls.push_back(std::move(call));
    }
    return calls;
}

}  // namespace zolt::test::trace
