// The process-wide table of open files: entries made, found, closed, and
// every one of them closed at the end of a program.
#include "storage/file_table.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "storage/data_folder.h"
#include "storage/failure.h"
#include "storage/host_errors.h"
#include "storage/host_calls.h"
#include "storage/open_file.h"
#include "storage/path_walk.h"
#include "storage/raise.h"
#include "storage/replacement.h"

namespace zolt {
namespace {

// Plain pointers, constant-initialised: the table is usable from any static
// initialiser and from the fatal path, whatever the order of start-up.
constinit std::array<detail::OpenFile*, detail::kMaxFileNumber + 1> openFiles{};
// How long the end of a program waits for a FIFO that takes no more.
constexpr int kLastWriteWaitMs = 1000;

void closeHandleQuietly(int fd) {
    // Linux releases the descriptor even when close reports EINTR: never retry.
    ::close(fd);
}

void syncHandle(int fd) { retried([fd] { return ::fsync(fd); }); }

// Host paths of files closed with data written since their last sync: the
// disk may not hold that data yet, and closeAllFiles has it written out with
// the rest. Never freed, so the fatal path finds it whatever the exit order.
constinit std::vector<std::string>* closedUnsynced = nullptr;

// Without memory to remember the file, it is synced before it is closed.
void rememberUnsynced(const detail::OpenFile& file) {
    try {
        if (closedUnsynced == nullptr) closedUnsynced = new std::vector<std::string>;
        if (std::find(closedUnsynced->begin(), closedUnsynced->end(), file.path) == closedUnsynced->end()) {
            closedUnsynced->push_back(file.path);
        }
    } catch (const std::bad_alloc&) {
        syncHandle(file.fd);
    }
}

// Each file is opened again only to be synced: without blocking, without
// creating anything, and plain files alone.
void syncClosedFiles() {
    if (closedUnsynced == nullptr) return;
    for (const std::string& path : *closedUnsynced) {
        detail::Walk walk;
        int fd = detail::openWalked(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, walk);
        if (fd < 0 && walk.reached()) fd = detail::openWalked(path, O_WRONLY | O_NONBLOCK | O_NOCTTY, 0, walk);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) syncHandle(fd);
        closeHandleQuietly(fd);
    }
    closedUnsynced->clear();
}

}  // namespace

int FileTable::nextFreeFileNumber() {
    int n = 1;
    while (n <= detail::kMaxFileNumber && openFiles[n] != nullptr) ++n;
    return n;  // 256 when all are taken; opening it then fails with 52
}

// Safe on the fatal path and more than once: each entry leaves the table
// before anything is done with it, and nothing here raises a failure (there
// is no one left to report it to).
void FileTable::closeAllFiles() {
    for (int n = 1; n <= detail::kMaxFileNumber; ++n) {
        std::unique_ptr<detail::OpenFile> file(openFiles[n]);
        openFiles[n] = nullptr;
        if (!file) continue;
        const bool replacing = file->kind == detail::FileKind::text && !file->tempName.empty();
        if (replacing && (detail::failureRaised() || file->wholeOnly)) {
            detail::Replacement r = detail::replacementOf(*file);
            detail::abandonReplacement(r);
            continue;
        }
        if (file->kind == detail::FileKind::text && file->buffered > 0) {
            std::size_t done = 0;
            while (done < file->buffered) {
                const ssize_t r = retried(
                    [&] { return ::write(file->fd, file->buffer.data() + done, file->buffered - done); });
                // A FIFO's reader gets a moment to take the rest, no more: the program is ending.
                if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    struct pollfd out {file->fd, POLLOUT, 0};
                    if (::poll(&out, 1, kLastWriteWaitMs) > 0) continue;
                }
                if (r <= 0) break;
                done += static_cast<std::size_t>(r);
            }
            file->unsynced = true;
            // What could not be written leaves a text that is not whole: the old one stays.
            if (replacing && done < file->buffered) {
                detail::Replacement r = detail::replacementOf(*file);
                detail::abandonReplacement(r);
                continue;
            }
        }
        if (replacing) {
            // An emergency exit or an ending signal: the lines written so far take the old text's place.
            detail::Replacement r = detail::replacementOf(*file);
            detail::commitReplacement(r);
            continue;
        }
        if (file->unsynced) syncHandle(file->fd);
        closeHandleQuietly(file->fd);
        if (file->folderFd >= 0) closeHandleQuietly(file->folderFd);
    }
    syncClosedFiles();
}

namespace detail {

Replacement replacementOf(OpenFile& file) {
    Replacement r;
    r.fd = file.fd;
    r.folder = file.folderFd;
    r.finalName = std::move(file.finalName);
    r.finalPath = file.finalPath;
    r.tempName = std::move(file.tempName);
    file.fd = -1;
    file.folderFd = -1;
    file.tempName.clear();
    return r;
}

unsigned sourceModeLimit() {
    unsigned limit = 0666;
    bool fromOpenFiles = false;
    for (const OpenFile* file : openFiles)
        if (file != nullptr && file->kind == FileKind::record) {
            limit &= file->mode;
            fromOpenFiles = true;
        }
    if (fromOpenFiles) return limit;
    // Made after its record files were closed (a workbook built in memory
    // first): it may show no more than the two databases.
    for (std::string_view database : {paths::books, paths::users}) {
        const HostPath host = resolvePath(database);
        if (host.status != HostPath::Status::ok || !host.exists) continue;
        Walk walk;
        const int fd = openWalked(host.path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, walk);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) limit &= st.st_mode & 0777;
        closeHandleQuietly(fd);
    }
    return limit;
}

OpenFile* findFile(int fileNumber) {
    if (fileNumber < 1 || fileNumber > kMaxFileNumber) return nullptr;
    return openFiles[fileNumber];
}

std::string checkedOpenPath(std::string_view path, int fileNumber, std::source_location where) {
    if (fileNumber < 1 || fileNumber > kMaxFileNumber) storageFailure(failure::badFileNumber, where);
    if (openFiles[fileNumber] != nullptr) storageFailure(failure::alreadyOpen, where);
    if (path.empty()) storageFailure(failure::badFileNumber, where);
    HostPath host;
    try {
        host = resolvePath(path);
    } catch (const std::bad_alloc&) {
        storageFailure(failure::outOfMemory, where);
    }
    switch (host.status) {
    case HostPath::Status::badName: storageFailure(failure::badFileName, where);
    case HostPath::Status::folderMissing: storageFailure(failure::pathNotFound, where, host.path);
    case HostPath::Status::ok: break;
    }
    return std::move(host.path);
}

OpenFile& enterFile(int fileNumber, int fd, FileKind kind, std::string path,
                    std::source_location where) {
    auto* file = new (std::nothrow) OpenFile;
    if (file == nullptr) {
        closeHandleQuietly(fd);
        storageFailure(failure::outOfMemory, where);
    }
    file->fd = fd;
    file->kind = kind;
    file->path = std::move(path);
    openFiles[fileNumber] = file;
    return *file;
}

void dropFile(int fileNumber) {
    std::unique_ptr<OpenFile> file(findFile(fileNumber));
    if (!file) return;
    openFiles[fileNumber] = nullptr;
    if (!file->tempName.empty()) {
        Replacement r = replacementOf(*file);
        abandonReplacement(r);
        return;
    }
    if (file->unsynced) rememberUnsynced(*file);
    closeHandleQuietly(file->fd);
    if (file->folderFd >= 0) closeHandleQuietly(file->folderFd);
}

void closeFile(int fileNumber, std::source_location where) {
    OpenFile* file = findFile(fileNumber);
    if (file == nullptr) return;
    if (file->kind == FileKind::text) flushText(fileNumber, *file, where);
    if (!file->tempName.empty()) {
        // Complete: synced and renamed over the old file.
        Replacement r = replacementOf(*file);
        const bool committed = commitReplacement(r);
        const int err = errno;
        file->unsynced = false;
        std::unique_ptr<OpenFile> entry(file);
        openFiles[fileNumber] = nullptr;
        if (!committed) storageFailure(hostError::onTransfer(err), where, r.finalPath);
        return;
    }
    dropFile(fileNumber);
}

}  // namespace detail
}  // namespace zolt
