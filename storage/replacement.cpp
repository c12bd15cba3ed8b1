// Whole-file replacement: a temporary file beside the final one, renamed over
// it once complete.
#include "storage/replacement.h"

#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/data_folder.h"
#include "storage/host_calls.h"
#include "storage/raise.h"

namespace zolt::detail {
namespace {

constexpr std::string_view kTempMark = ".zolt-tmp.";
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLength = 12;
// Names tried before the folder is taken to refuse new files for good.
constexpr int kNameAttempts = 100;

std::string temporaryName(const std::string& finalName) {
    unsigned char bytes[kRandomLength];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = retried([&] { return ::getrandom(bytes + got, sizeof bytes - got, 0); });
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Without the kernel's randomness (a very old kernel): the clock, never
    // the only guard, since the name is created with O_EXCL.
    uint64_t fallback = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                        (static_cast<uint64_t>(::getpid()) << 32);
    std::string name = "." + finalName + std::string(kTempMark);
    for (std::size_t i = 0; i < kRandomLength; ++i) {
        unsigned value = i < got ? bytes[i] : static_cast<unsigned>((fallback >> ((i * 5) % 60)) & 0xff);
        name += kAlphabet[value % kAlphabet.size()];
    }
    return name;
}

bool sameEntry(int fd, int folder, const std::string& name) {
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::fstatat(folder, name.c_str(), &b, AT_SYMLINK_NOFOLLOW) == 0 && sameObject(a, b);
}

void closeFolder(Replacement& r) {
    if (r.folder >= 0) ::close(r.folder);
    r.folder = -1;
}

// How often a FIFO is looked at again for a reader: the host tells no one
// when a reader comes.
constexpr int kReaderLookMs = 50;

int openWithoutWaiting(int folder, const std::string& name, unsigned mode) {
    return retried([&] {
        return ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC,
                        mode);
    });
}

bool isFifo(int folder, const std::string& name) {
    struct stat st;
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISFIFO(st.st_mode);
}

// The old file's bits where the new ones are no narrower: never wider than a new file would be.
void narrowTo(int fd, unsigned allowed) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777 & ~allowed) != 0)
        ::fchmod(fd, st.st_mode & allowed);
}

Replacement direct(Replacement r, unsigned mode) {
    r.tempName.clear();
    r.fd = openWithoutWaiting(r.folder, r.finalName, mode);
    r.error = errno;
    while (r.fd < 0 && r.error == ENXIO && isFifo(r.folder, r.finalName)) {
        // A FIFO nobody reads yet: the text goes to whoever opens it for
        // reading, so wait for them, the program's keys and signals served.
        waitAMoment(kReaderLookMs);
        r.fd = openWithoutWaiting(r.folder, r.finalName, mode);
        r.error = errno;
    }
    closeFolder(r);
    if (r.fd < 0) return r;
    r.error = 0;
    narrowTo(r.fd, mode);
    // The handle stays non-blocking: a write that a slow reader cannot take
    // yet waits in flushText, keys and signals served meanwhile.
    return r;
}

}  // namespace

bool isTemporaryName(std::string_view name, std::string_view finalName) {
    const std::size_t prefix = 1 + finalName.size() + kTempMark.size();
    if (name.size() != prefix + kRandomLength || !name.starts_with('.')) return false;
    if (name.substr(1, finalName.size()) != finalName) return false;
    if (name.substr(1 + finalName.size(), kTempMark.size()) != kTempMark) return false;
    return name.substr(prefix).find_first_not_of(kAlphabet) == std::string_view::npos;
}

Replacement openReplacement(const std::string& hostPath, unsigned modeLimit, InPlace inPlace) {
    Replacement r;
    Walk walk = walkPath(hostPath);
    r.finalPath = walk.path;
    if (walk.refused) {
        r.refused = walk.refused;
        r.error = EACCES;
        return r;
    }
    if (walk.error != 0) {
        r.error = walk.error;
        return r;
    }
    r.folder = walk.folder.release();
    r.finalName = walk.name;
    const unsigned mode = modeLimit & 0666;
    struct stat old;
    const bool exists = ::fstatat(r.folder, r.finalName.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !S_ISREG(old.st_mode)) return direct(std::move(r), mode);

    int err = 0;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        r.tempName = temporaryName(r.finalName);
        r.fd = retried([&] {
            return ::openat(r.folder, r.tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                            mode);
        });
        if (r.fd < 0) {
            err = errno;
            if (err == EEXIST) continue;  // taken, whatever it is: another name
            break;
        }
        lockWholeFile(r.fd);
        // A leftover-cleaner that came between the create and the lock has
        // removed the file: start again.
        if (sameEntry(r.fd, r.folder, r.tempName)) break;
        ::close(r.fd);
        r.fd = -1;
        err = ENOENT;
    }
    if (r.fd < 0) {
        // A folder that takes no new file: the file is written into as before,
        // where cutting it short loses nothing the caller must keep.
        if ((err == EACCES || err == EPERM) && inPlace == InPlace::whenRefused) return direct(std::move(r), mode);
        r.error = err;
        r.tempName.clear();
        closeFolder(r);
        return r;
    }
    if (exists) {
        // The new file keeps what the old one had, its owner where we may
        // and its rights where they are no wider than a new file's.
        struct stat created;
        const unsigned allowed = ::fstat(r.fd, &created) == 0 ? created.st_mode & 0777 : mode;
        [[maybe_unused]] int ignored = ::fchown(r.fd, old.st_uid, old.st_gid);
        ::fchmod(r.fd, old.st_mode & 0777 & allowed);
    }
    return r;
}

bool commitReplacement(Replacement& r) {
    if (r.fd < 0) {
        closeFolder(r);
        return true;
    }
    const int fd = r.fd;
    r.fd = -1;
    if (r.tempName.empty()) {
        ::close(fd);
        closeFolder(r);
        return true;
    }
    int err = syncedOrError(fd);
    ::close(fd);
    if (err == 0 && ::renameat(r.folder, r.tempName.c_str(), r.folder, r.finalName.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlinkat(r.folder, r.tempName.c_str(), 0);
        r.tempName.clear();
        closeFolder(r);
        errno = err;
        return false;
    }
    r.tempName.clear();
    // The new name survives a power cut only once the folder is synced; a
    // refused sync is reported, the new file already in place.
    const int folderErr = syncFolderAt(r.folder);
    closeFolder(r);
    if (folderErr != 0) {
        errno = folderErr;
        return false;
    }
    return true;
}

void abandonReplacement(Replacement& r) {
    if (r.fd >= 0) ::close(r.fd);
    r.fd = -1;
    if (!r.tempName.empty() && r.folder >= 0) ::unlinkat(r.folder, r.tempName.c_str(), 0);
    r.tempName.clear();
    closeFolder(r);
}

namespace {

// Unlocked: its writer is gone. Locked: still being written. A read lock
// tells, and needs no more than the right to read the file.
bool leftByKilledRun(int folder, const std::string& name) {
    const int fd = retried([&] { return ::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) return false;
    struct stat st;
    bool unlocked = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        flock range{};
        range.l_type = F_RDLCK;
        range.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
        unlocked = ::fcntl(fd, F_OFD_SETLK, &range) == 0 || (errno == EINVAL && ::fcntl(fd, F_SETLK, &range) == 0);
#else
        unlocked = ::fcntl(fd, F_SETLK, &range) == 0;
#endif
    }
    const bool gone = unlocked && sameEntry(fd, folder, name);
    ::close(fd);
    return gone;
}

}  // namespace

void removeLeftoverTemporaries(std::initializer_list<std::string_view> systemPaths) {
    for (std::string_view systemPath : systemPaths) {
        HostPath host = resolvePath(systemPath);
        if (host.status != HostPath::Status::ok) continue;
        Walk walk = walkPath(host.path);
        if (!walk.reached()) continue;
        if (walk.othersLink) {
            // Led elsewhere by someone else's link: only the data folder itself is ours to tidy.
            Walk data = walkPath(folderOf(host.path) + "/.");
            struct stat a, b;
            if (!data.reached() || ::fstat(walk.folder.fd(), &a) != 0 || ::fstat(data.folder.fd(), &b) != 0 ||
                !sameObject(a, b))
                continue;
        }
        const int listed = ::openat(walk.folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listed < 0) continue;
        DIR* listing = ::fdopendir(listed);
        if (listing == nullptr) {
            ::close(listed);
            continue;
        }
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            if (!isTemporaryName(name, walk.name)) continue;
            if (leftByKilledRun(walk.folder.fd(), name)) ::unlinkat(walk.folder.fd(), name.c_str(), 0);
        }
        ::closedir(listing);
    }
}

}  // namespace zolt::detail
