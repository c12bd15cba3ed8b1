// Whole-file replacement: a temporary file beside the final one, renamed over
// it once complete.
#include "storage/replacement.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/drive.h"
#include "storage/open_files.h"

namespace zolt::detail {
namespace {

constexpr std::string_view kTempMark = ".tmp-";
constexpr int kMaxLinks = 40;

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path leads to through its symbolic links (one that does not
// exist yet included: a dangling link's target is created).
std::string followLinks(std::string path) {
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) return path;
        std::string next(target, static_cast<std::size_t>(n));
        path = next.front() == '/' ? next : folderOf(path) + "/" + next;
    }
    return path;
}

bool sameFile(int fd, const std::string& path) {
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// How often a FIFO is looked at again for a reader: the host tells no one
// when a reader comes.
constexpr int kReaderLookMs = 50;

int openWithoutWaiting(const std::string& path) {
    return openHandle(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY, 0666);
}

bool isFifo(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

Replacement direct(const std::string& hostPath) {
    Replacement r;
    r.finalPath = hostPath;
    r.fd = openWithoutWaiting(hostPath);
    r.error = errno;
    while (r.fd < 0 && r.error == ENXIO && isFifo(hostPath)) {
        // A FIFO nobody reads yet: the text goes to whoever opens it for
        // reading, so wait for them, the program's keys and signals served.
        waitAMoment(kReaderLookMs);
        r.fd = openWithoutWaiting(hostPath);
        r.error = errno;
    }
    if (r.fd < 0) return r;
    r.error = 0;
    // The handle stays non-blocking: a write that a slow reader cannot take
    // yet waits in flushText, keys and signals served meanwhile.
    return r;
}

}  // namespace

Replacement openReplacement(const std::string& hostPath) {
    const std::string finalPath = followLinks(hostPath);
    struct stat old;
    const bool exists = ::stat(finalPath.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return direct(hostPath);

    Replacement r;
    r.finalPath = finalPath;
    r.tempPath = finalPath + std::string(kTempMark) + std::to_string(::getpid());
    for (int attempt = 0; attempt < 3; ++attempt) {
        ::unlink(r.tempPath.c_str());  // only ever one of our own, from a failed attempt
        r.fd = openHandle(r.tempPath, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (r.fd < 0) break;
        lockWholeFile(r.fd);
        // A leftover-cleaner that came between the create and the lock has
        // removed the file: start again.
        if (sameFile(r.fd, r.tempPath)) break;
        ::close(r.fd);
        r.fd = -1;
        errno = ENOENT;
    }
    if (r.fd < 0) {
        const int err = errno;
        // A folder that takes no new file: the file is written into as before.
        if (err == EACCES || err == EPERM) return direct(hostPath);
        r.error = err;
        r.tempPath.clear();
        return r;
    }
    if (exists) {
        // The new file keeps what the old one had: its rights and, where we may, its owner.
        [[maybe_unused]] int ignored = ::fchown(r.fd, old.st_uid, old.st_gid);
        ::fchmod(r.fd, old.st_mode & 07777);
    }
    return r;
}

bool commitReplacement(Replacement& r) {
    if (r.fd < 0) return true;
    const int fd = r.fd;
    r.fd = -1;
    if (r.tempPath.empty()) {
        ::close(fd);
        return true;
    }
    int err = 0;
    while (::fsync(fd) < 0) {
        if (errno == EINTR) continue;
        if (errno != EINVAL) err = errno;
        break;
    }
    ::close(fd);
    if (err == 0 && ::rename(r.tempPath.c_str(), r.finalPath.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(r.tempPath.c_str());
        r.tempPath.clear();
        errno = err;
        return false;
    }
    r.tempPath.clear();
    // The new name survives a power cut only once the folder is synced; a
    // refused sync is reported, the new file already in place.
    if (const int folderErr = syncFolder(folderOf(r.finalPath)); folderErr != 0) {
        errno = folderErr;
        return false;
    }
    return true;
}

void abandonReplacement(Replacement& r) {
    if (r.fd >= 0) ::close(r.fd);
    r.fd = -1;
    if (!r.tempPath.empty()) ::unlink(r.tempPath.c_str());
    r.tempPath.clear();
}

void removeLeftoverTemporaries(std::initializer_list<std::string_view> systemPaths) {
    for (std::string_view systemPath : systemPaths) {
        HostPath host = resolvePath(systemPath);
        if (host.status != HostPath::Status::ok) continue;
        const std::string finalPath = followLinks(host.path);
        const std::string folder = folderOf(finalPath);
        const std::string prefix = nameOf(finalPath) + std::string(kTempMark);
        DIR* listing = ::opendir(folder.c_str());
        if (listing == nullptr) continue;
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view name = entry->d_name;
            if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
            if (name.substr(prefix.size()).find_first_not_of("0123456789") != std::string_view::npos) continue;
            const std::string path = folder + "/" + std::string(name);
            const int fd = openHandle(path, O_WRONLY | O_NONBLOCK | O_NOFOLLOW);
            if (fd < 0) continue;
            struct stat st;
            // Unlocked: its writer is gone. Locked: still being written.
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lockWholeFile(fd) == 0 && sameFile(fd, path))
                ::unlink(path.c_str());
            ::close(fd);
        }
        ::closedir(listing);
    }
}

}  // namespace zolt::detail
