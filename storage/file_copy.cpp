// A byte-for-byte copy of a file, replaced whole at its destination.
#include "storage/file_copy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/data_folder.h"
#include "storage/failure.h"
#include "storage/file_table.h"
#include "storage/host_calls.h"
#include "storage/host_errors.h"
#include "storage/open_file.h"
#include "storage/path_walk.h"
#include "storage/raise.h"
#include "storage/text_output.h"

namespace zolt {

bool copyFile(std::string_view from, std::string_view to, std::source_location where) {
    HostPath host = resolvePath(from);
    if (host.status != HostPath::Status::ok || !host.exists) return false;
    detail::Walk walk;
    const int fd = detail::openWalked(host.path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, walk);
    if (walk.refused) detail::failRefusedLink(*walk.refused, where);
    if (fd < 0 && errno == ENOENT && walk.reached()) return false;  // a dangling link of one's own: nothing to copy
    if (fd < 0) detail::failOpen(errno, host.path, where);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        ::close(fd);
        return false;
    }
    // In the table of open files, so that every way out closes it.
    const int in = nextFreeFileNumber();
    detail::OpenFile& source = detail::enterFile(in, fd, detail::FileKind::record, std::move(host.path), where);
    source.access = detail::Access::readOnly;
    // The copy may show no more than the file it copies.
    source.mode = st.st_mode & 07777;
    const int out = nextFreeFileNumber();
    // An end on the way (F8, a break, an ending signal) keeps the older copy,
    // and so does a folder that refuses the new one beside it.
    detail::openText(to, out, true, where);
    char chunk[64 * 1024];
    off_t at = 0;
    for (;;) {
        const ssize_t n = retried([&] { return ::pread(fd, chunk, sizeof chunk, at); });
        if (n < 0) storageFailure(hostError::onTransfer(errno), where, source.path);
        if (n == 0) break;
        // Each chunk in one write: a large file is not cut into buffer-sized pieces.
        detail::writeTextThrough(out, *detail::findFile(out), std::string_view(chunk, static_cast<std::size_t>(n)),
                                 where);
        at += n;
    }
    detail::dropFile(in);
    TextOutputFile::close(out, where);
    return true;
}

}  // namespace zolt
