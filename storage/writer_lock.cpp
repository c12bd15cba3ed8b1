// The writer lock of a data folder: an fcntl write lock on "\zolt\zolt.lck",
// held through a descriptor that stays open until the process ends.
#include "storage/writer_lock.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/data_folder.h"
#include "storage/host_calls.h"
#include "storage/host_errors.h"
#include "storage/path_walk.h"
#include "storage/raise.h"

namespace zolt {
namespace {

// Never closed: closing it would drop the lock.
int heldLock = -1;

flock wholeFile() {
    flock range{};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;  // to the end, however long
    range.l_pid = 0;  // open file description locks require 0
    return range;
}

enum class Outcome { taken, heldElsewhere, failed };

Outcome lockWhole(int fd, int& err) {
    err = lockWholeFile(fd);
    if (err == 0) return Outcome::taken;
    return (err == EAGAIN || err == EACCES) ? Outcome::heldElsewhere : Outcome::failed;
}

// The holder as the kernel tells it (a process record lock carries its
// pid; an open file description lock does not), else as its own line in
// the file says: "pid program host".
std::string describeHolder(int fd) {
    flock range = wholeFile();
    long pid = -1;
#ifdef F_OFD_GETLK
    if (::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK && range.l_pid > 0) pid = range.l_pid;
#else
    if (::fcntl(fd, F_GETLK, &range) == 0 && range.l_type != F_UNLCK && range.l_pid > 0) pid = range.l_pid;
#endif
    char line[160] = {};
    ssize_t n = retried([&] { return ::pread(fd, line, sizeof line - 1, 0); });
    long written = -1;
    char program[40] = {};
    char host[80] = {};
    if (n > 0) std::sscanf(line, "%ld %39s %79s", &written, program, host);
    if (pid <= 0) pid = written;
    if (pid <= 0) return {};
    // Every member of the folder may write this line: only plain characters of it are shown.
    std::string holder = " (";
    if (written == pid && program[0] != '\0') holder += detail::shownText(program) + ", ";
    holder += "processo " + std::to_string(pid);
    char ours[80] = {};
    if (written == pid && host[0] != '\0' && (::gethostname(ours, sizeof ours - 1) != 0 || std::string_view(ours) != host))
        holder += " su " + detail::shownText(host);
    return holder + ")";
}

// The line is written over the old one and the rest cut, so no start pays
// for emptying the file first when the new line is as long as the old.
void writeHolder(int fd, std::string_view programName) {
    char host[80] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') host[0] = '-';
    const std::string line = std::to_string(::getpid()) + " " + std::string(programName) + " " + host + "\n";
    // Only a help for the one who is refused: a failure here changes nothing.
    if (retried([&] { return ::pwrite(fd, line.data(), line.size(), 0); }) != static_cast<ssize_t>(line.size())) return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(line.size()))
        [[maybe_unused]] int ignored = ::ftruncate(fd, static_cast<off_t>(line.size()));
}

bool writable(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

// Without write access to the lock file, the program still runs where it
// could not write a database file either (a folder to look at only).
bool couldWriteData(const std::string& folder) {
    if (writable(folder)) return true;
    for (std::string_view data : {paths::books, paths::users}) {
        HostPath host = resolvePath(data);
        if (host.status == HostPath::Status::ok && host.exists && writable(host.path)) return true;
    }
    return false;
}

constexpr int kLockFlags = O_RDWR | O_NONBLOCK | O_NOCTTY;
// Opens raced by another program creating the same lock file.
constexpr int kOpenAttempts = 3;

// The lock file by the link rule, never a link itself at the end (O_NOFOLLOW).
// Everyone who may write into the folder must be able to take the lock: a new
// lock file gets the folder's write bits for its group and others, whatever
// the creator's umask (a desk of several librarians in one group).
int openLockFile(const std::string& path, detail::Walk& walk) {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        int fd = detail::openWalked(path, kLockFlags, 0, walk);
        if (fd >= 0 || errno != ENOENT || !walk.reached()) return fd;
        fd = retried([&] {
            return ::openat(walk.folder.fd(), walk.name.c_str(), kLockFlags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        });
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return fd;
        struct stat created, dir;
        if (::fstat(fd, &created) == 0 && ::fstat(walk.folder.fd(), &dir) == 0)
            ::fchmod(fd, (created.st_mode & 0777) | (dir.st_mode & 0022));
        return fd;
    }
    return -1;
}

WriterLockRefusal refusal(int errorNumber, std::string_view programName, std::string_view text) {
    return {errorNumber, std::string(programName) + ": " + std::string(text)};
}

}  // namespace

std::optional<WriterLockRefusal> takeWriterLock(std::string_view programName) {
    if (heldLock >= 0) return std::nullopt;
    HostPath host = resolvePath(paths::writerLock);
    // No folder: the first open of a file reports it, as always.
    if (host.status != HostPath::Status::ok) return std::nullopt;
    const std::string folder = detail::folderOf(host.path);

    detail::Walk walk;
    const int fd = openLockFile(host.path, walk);
    if (walk.refused) return WriterLockRefusal{detail::failure::pathAccessError,
                                               std::string(programName) + ": " + detail::refusedLinkNote(*walk.refused)};
    if (fd < 0) {
        const int err = errno;
        // The folder gone since it was found, or a read-only disk where nothing can be written.
        if (!walk.reached() && (err == ENOENT || err == ENOTDIR)) return std::nullopt;
        if (err == EROFS) return std::nullopt;
        if ((err == EACCES || err == EPERM) && !couldWriteData(folder)) return std::nullopt;
        const int number = (err == EACCES || err == EPERM) ? detail::failure::permissionDenied
                                                           : hostError::onOpen(err);
        return refusal(number, programName,
                       "il file di blocco " + detail::shownText(host.path) + " non si apre per la scrittura, e senza di esso" +
                           " un altro programma potrebbe scrivere negli stessi archivi");
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refusal(detail::failure::permissionDenied, programName,
                       detail::shownText(host.path) + " non è un file normale: la cartella non si può riservare");
    }

    int err = 0;
    switch (lockWhole(fd, err)) {
    case Outcome::taken:
        writeHolder(fd, programName);
        heldLock = fd;
        return std::nullopt;
    case Outcome::heldElsewhere: {
        std::string holder = describeHolder(fd);
        ::close(fd);
        return refusal(detail::failure::permissionDenied, programName,
                       "la cartella dei dati " + detail::shownText(folder) + " è già in uso da un altro programma che vi scrive" +
                           holder + "; riprovare quando avrà finito");
    }
    case Outcome::failed: break;
    }
    ::close(fd);
    // ENOLCK: no lock service (an NFS mount without one).
    return refusal(detail::failure::permissionDenied, programName,
                   "la cartella dei dati " + detail::shownText(folder) +
                       " non si può riservare: il sistema non concede il blocco di " + detail::shownText(host.path));
}

}  // namespace zolt
