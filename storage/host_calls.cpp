// Host calls as storage makes them: locks and folder syncs.
#include "storage/host_calls.h"

#include <fcntl.h>

namespace zolt {

int lockRange(int fd, short type, off_t start, off_t length) {
    flock range{};  // l_pid 0, as open file description locks require
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
#ifdef F_OFD_SETLK
    if (retried([&] { return ::fcntl(fd, F_OFD_SETLK, &range); }) == 0) return 0;
    // EINVAL: a kernel without open file description locks.
    if (errno != EINVAL) return errno;
#endif
    return retried([&] { return ::fcntl(fd, F_SETLK, &range); }) == 0 ? 0 : errno;
}

int syncFolderAt(int folderFd) {
    const int fd = retried([&] { return ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return 0;
    const int err = syncedOrError(fd);
    ::close(fd);
    return err;
}

}  // namespace zolt
