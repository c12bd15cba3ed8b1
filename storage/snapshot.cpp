// The whole of a database file, read under a read lock on all of it.
#include "storage/snapshot.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/data_folder.h"
#include "storage/host_calls.h"
#include "storage/host_errors.h"
#include "storage/path_walk.h"
#include "storage/raise.h"

namespace zolt {
namespace {

constexpr int kPollMs = 5;

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);  // drops the lock too
    }
};

// 0, or the lock could not be had in time (EAGAIN). A file system without
// locks (ENOLCK) is read unlocked: its saves take no lock either.
int lockForReading(int fd, int waitMs) {
    for (int waited = 0;; waited += kPollMs) {
        const int err = lockRange(fd, F_RDLCK, 0, 0);
        if (err == 0) return 0;
        if (err != EAGAIN && err != EACCES) return 0;
        if (waited >= waitMs) return EAGAIN;
        detail::waitAMoment(kPollMs);
    }
}

Snapshot failed(Snapshot snapshot, int errorNumber, std::string note = {}) {
    snapshot.status = Snapshot::Status::failed;
    snapshot.errorNumber = errorNumber;
    snapshot.note = std::move(note);
    snapshot.bytes.clear();
    return snapshot;
}

}  // namespace

Snapshot takeSnapshot(std::string_view systemPath, int lockWaitMs) {
    Snapshot snapshot;
    HostPath host = resolvePath(systemPath);
    snapshot.hostPath = host.path;
    if (host.status == HostPath::Status::folderMissing) return failed(snapshot, error::pathNotFound);
    if (host.status != HostPath::Status::ok) return failed(snapshot, error::badFileName);
    if (!host.exists) {
        snapshot.status = Snapshot::Status::missing;
        return snapshot;
    }

    Descriptor file;
    detail::Walk walk;
    file.fd = detail::openWalked(host.path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, walk);
    if (walk.refused) return failed(snapshot, error::pathAccessError, detail::refusedLinkNote(*walk.refused));
    if (file.fd < 0) {
        const int err = errno;
        if (err == ENOENT && walk.reached()) {
            snapshot.status = Snapshot::Status::missing;
            return snapshot;
        }
        return failed(snapshot, hostError::onOpen(err));
    }
    struct stat st;
    if (::fstat(file.fd, &st) != 0) return failed(snapshot, hostError::onTransfer(errno));
    if (!S_ISREG(st.st_mode)) return failed(snapshot, error::pathAccessError, host.path + " non è un file normale");
    if (lockForReading(file.fd, lockWaitMs) != 0) {
        snapshot.status = Snapshot::Status::busy;
        return snapshot;
    }

    // Under the lock the length holds still; a file that grew all the same
    // (a writer that takes no lock) is read to its end.
    if (::fstat(file.fd, &st) != 0) return failed(snapshot, hostError::onTransfer(errno));
    try {
        snapshot.bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        for (;;) {
            if (done == snapshot.bytes.size()) snapshot.bytes.resize(done + 64 * 1024);
            const ssize_t r = retried([&] {
                return ::pread(file.fd, snapshot.bytes.data() + done, snapshot.bytes.size() - done,
                               static_cast<off_t>(done));
            });
            if (r < 0) return failed(snapshot, hostError::onTransfer(errno));
            if (r == 0) break;
            done += static_cast<std::size_t>(r);
        }
        snapshot.bytes.resize(done);
    } catch (const std::bad_alloc&) {
        return failed(snapshot, error::outOfMemory);
    }
    snapshot.mode = st.st_mode & 07777;
    snapshot.status = Snapshot::Status::taken;
    return snapshot;
}

}  // namespace zolt
