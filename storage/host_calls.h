#pragma once
// Host calls made the way storage makes them, for storage and for a program
// that calls the host itself (copia04). A signal that arrives during a call
// (the terminal resized, a key trap's alarm) makes it fail with EINTR before
// it did anything; the call is then made again. close(2) is never retried:
// Linux has released the descriptor even when it reports EINTR.
#include <cerrno>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace zolt {

// The result of the first try that a signal did not interrupt; errno as
// that try left it.
template <class Call>
auto retried(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

// fsync(2) of a file or folder: 0, or the errno of the refusal.
inline int syncError(int fd) { return retried([fd] { return ::fsync(fd); }) == 0 ? 0 : errno; }

// The same, with EINVAL (a file or file system that cannot be synced) no failure.
inline int syncedOrError(int fd) {
    const int err = syncError(fd);
    return err == EINVAL ? 0 : err;
}

// Has the entries of the folder (its descriptor; O_PATH will do) reach the
// disk: a file created or renamed there survives a power cut only once its
// folder is synced. 0, or the errno of a sync the file system refused; a
// folder that cannot be opened for it, or a file system that cannot sync
// folders, is not a failure (0).
int syncFolderAt(int folderFd);

// A lock of any range and kind (F_RDLCK, F_WRLCK, F_UNLCK) on fd, without
// waiting: an open file description lock, or a record lock of the process on
// a kernel without those; length 0 reaches to the end of the file, however
// long. 0, or the errno of the refusal (EAGAIN or EACCES: another holds it).
int lockRange(int fd, short type, off_t start, off_t length);
// A write lock on the whole of fd.
inline int lockWholeFile(int fd) { return lockRange(fd, F_WRLCK, 0, 0); }

}  // namespace zolt
