#pragma once
// Private to storage: host calls retried while a signal interrupts them, in
// one place. A signal that arrives during a call (the terminal resized, a
// key trap's alarm) makes it fail with EINTR before it did anything; the
// call is then made again. close(2) is never retried: Linux has released
// the descriptor even when it reports EINTR.
#include <cerrno>

#include <unistd.h>

namespace zolt::detail {

// The result of the first try that a signal did not interrupt; errno as
// that try left it.
template <class Call>
auto retried(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

// fsync(2) of a file or folder: 0, or the errno of a sync the host refused.
// EINVAL (a file or file system that cannot be synced) is no failure.
inline int syncedOrError(int fd) {
    if (retried([fd] { return ::fsync(fd); }) == 0 || errno == EINVAL) return 0;
    return errno;
}

}  // namespace zolt::detail
