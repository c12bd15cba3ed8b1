// The process-wide table of open files, the failure path of storage, and the
// host errors mapped onto the system's error numbers.
#include "storage/open_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "storage/data_folder.h"
#include "storage/host_calls.h"
#include "storage/path_walk.h"
#include "storage/record_file.h"
#include "storage/replacement.h"

namespace zolt {
namespace {

// Plain pointers, constant-initialised: the table is usable from any static
// initialiser and from the fatal path, whatever the order of start-up.
constinit std::array<detail::OpenFile*, detail::kMaxFileNumber + 1> openFiles{};
constinit StorageFailure failureHandler = nullptr;
// Set once a storage failure is raised: the program ends on it, and a text
// file half written is then removed rather than put in place of the old one.
constinit bool failureRaised = false;
constinit StorageWait waitHandler = nullptr;
// How long the end of a program waits for a FIFO that takes no more.
constexpr int kLastWriteWaitMs = 1000;

void closeHandleQuietly(int fd) {
    // Linux releases the descriptor even when close reports EINTR: never retry.
    ::close(fd);
}

void syncHandle(int fd) { detail::retried([fd] { return ::fsync(fd); }); }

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

void setStorageFailureHandler(StorageFailure handler) { failureHandler = handler; }

void setStorageWaitHandler(StorageWait handler) { waitHandler = handler; }

void detail::waitAMoment(int timeoutMs) {
    if (StorageWait handler = waitHandler) {
        handler(-1, timeoutMs);
        return;
    }
    ::poll(nullptr, 0, timeoutMs);
}

void detail::waitWritable(int fd) {
    if (StorageWait handler = waitHandler) {
        handler(fd, -1);
        return;
    }
    struct pollfd out {fd, POLLOUT, 0};
    ::poll(&out, 1, -1);
}

namespace {

[[noreturn]] void raiseFailure(int errorNumber, std::source_location where, const std::string& note) {
    failureRaised = true;
    if (StorageFailure handler = failureHandler) handler(errorNumber, where, note);
    // No handler (or one that came back): end here, files closed first.
    FileTable::closeAllFiles();
    char line[48];
    int length = std::snprintf(line, sizeof line, "zolt: errore %d\n", errorNumber);
    if (length > 0) {
        [[maybe_unused]] ssize_t ignored = ::write(2, line, static_cast<size_t>(length));
    }
    _exit(1);
}

}  // namespace

void storageFailure(int errorNumber, std::source_location where, std::string_view hostPath) {
    raiseFailure(errorNumber, where, detail::failureNote(errorNumber, hostPath));
}

void detail::failRefusedLink(const RefusedLink& link, std::source_location where) {
    std::string note;
    try {
        note = refusedLinkNote(link);
    } catch (...) {
        // No memory for the note: the report alone.
    }
    raiseFailure(failure::pathAccessError, where, note);
}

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
        if (replacing && (failureRaised || file->wholeOnly)) {
            detail::Replacement r = detail::replacementOf(*file);
            detail::abandonReplacement(r);
            continue;
        }
        if (file->kind == detail::FileKind::text && file->buffered > 0) {
            std::size_t done = 0;
            while (done < file->buffered) {
                const ssize_t r = detail::retried(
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

void failDiskFull(int fileNumber, std::source_location where) {
    dropFile(fileNumber);
    storageFailure(failure::diskFull, where);
}

// Writes all the bytes to a text file; a FIFO or device that takes no more
// for now is waited for (see replacement.cpp). A full disk closes the file
// and raises "Disco pieno"; another failure returns its errno, `done`
// telling how many bytes went out.
static int writeWhole(int fileNumber, OpenFile& file, const uint8_t* data, std::size_t size,
                      std::size_t& done, std::source_location where) {
    done = 0;
    while (done < size) {
        const ssize_t r = retried([&] { return ::write(file.fd, data + done, size - done); });
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waitWritable(file.fd);
            continue;
        }
        if (r == 0 || (r < 0 && hostError::meansDiskFull(errno))) failDiskFull(fileNumber, where);
        if (r < 0) return errno;
        done += static_cast<std::size_t>(r);
    }
    return 0;
}

void flushText(int fileNumber, OpenFile& file, std::source_location where) {
    std::size_t done = 0;
    if (const int err = writeWhole(fileNumber, file, file.buffer.data(), file.buffered, done, where)) {
        const std::string path = file.path;
        // The file stays open for the fatal path to write out: only the
        // bytes that have not reached it yet, or a part would go twice.
        std::copy(file.buffer.begin() + static_cast<std::ptrdiff_t>(done),
                  file.buffer.begin() + static_cast<std::ptrdiff_t>(file.buffered), file.buffer.begin());
        file.buffered -= done;
        storageFailure(hostError::onTransfer(err), where, path);
    }
    file.buffered = 0;
    file.unsynced = true;
}

void writeTextThrough(int fileNumber, OpenFile& file, std::string_view bytes, std::source_location where) {
    flushText(fileNumber, file, where);
    std::size_t done = 0;
    if (const int err = writeWhole(fileNumber, file, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                   done, where)) {
        const std::string path = file.path;
        storageFailure(hostError::onTransfer(err), where, path);
    }
    file.unsynced = true;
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

int lockWholeFile(int fd) { return lockRange(fd, F_WRLCK, 0, 0); }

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

std::string folderOf(std::string_view hostPath) {
    const std::size_t slash = hostPath.rfind('/');
    if (slash == std::string_view::npos) return ".";
    return slash == 0 ? std::string("/") : std::string(hostPath.substr(0, slash));
}

int syncFolderAt(int folderFd) {
    const int fd = retried([&] { return ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return 0;
    const int err = syncedOrError(fd);
    closeHandleQuietly(fd);
    return err;
}

int openHandle(const std::string& path, int flags, unsigned mode) {
    return retried([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
}

void failOpen(int err, const std::string& hostPath, std::source_location where) {
    const int number = hostError::onOpen(err);
    // A folder that went away, or a part of the path that is not a folder.
    if (number == failure::pathNotFound) storageFailure(number, where, folderOf(hostPath));
    storageFailure(number, where, hostPath);
}

void failCreate(int err, const std::string& hostPath, std::source_location where) {
    if (hostError::onCreate(err) == failure::tooManyFiles) storageFailure(failure::tooManyFiles, where, hostPath);
    failOpen(err, hostPath, where);
}

namespace hostError {
namespace {

// What each host error becomes when a file is opened, when one is created,
// and on a transfer (read, write, sync), with the reason beside it. An error
// not listed is 75, "Errore di accesso al percorso di ricerca del file",
// whatever the operation.
struct HostErrorCase {
    int err;
    int onOpen;
    int onCreate;
    int onTransfer;
    bool refusesAccess;  // open tries the next access direction before it fails
};

using namespace ::zolt::error;
constexpr int kOther = pathAccessError;

constexpr HostErrorCase kHostErrors[] = {
    // A part of the path is missing or not a folder: opening, the folder is
    // missing; on a transfer the file was there, so it is an access failure.
    {ENOENT, pathNotFound, pathNotFound, kOther, false},
    {ENOTDIR, pathNotFound, pathNotFound, kOther, false},
    // Refused by the permissions: open tries writing alone, then reading alone.
    {EACCES, kOther, kOther, kOther, true},
    {EPERM, kOther, kOther, kOther, true},
    // A write-protected disk.
    {EROFS, permissionDenied, permissionDenied, permissionDenied, true},
    // Another program holds the file (sharing or a lock).
    {EAGAIN, permissionDenied, permissionDenied, permissionDenied, false},
    {EWOULDBLOCK, permissionDenied, permissionDenied, permissionDenied, false},
    {ETXTBSY, permissionDenied, permissionDenied, permissionDenied, false},
    {EBUSY, permissionDenied, permissionDenied, permissionDenied, false},
    // No handle left, for the process or the system.
    {EMFILE, tooManyFiles, tooManyFiles, kOther, false},
    {ENFILE, tooManyFiles, tooManyFiles, kOther, false},
    // No room: creating, no room for one more file; writing, the disk is
    // full (the file is closed first).
    {ENOSPC, kOther, tooManyFiles, diskFull, false},
    {EDQUOT, kOther, tooManyFiles, diskFull, false},
    // The file may grow no larger: as good as full.
    {EFBIG, kOther, kOther, diskFull, false},
    // Opening, a name the host refuses; on a transfer, a position it refuses.
    {ENAMETOOLONG, badFileName, badFileName, kOther, false},
    {EINVAL, badFileName, badFileName, badRecordNumber, false},
    {EOVERFLOW, kOther, kOther, badRecordNumber, false},
    // The device itself failed.
    {EIO, deviceError, deviceError, deviceError, false},
    {ENOMEM, outOfMemory, outOfMemory, outOfMemory, false},
};

constexpr HostErrorCase kOtherError{0, kOther, kOther, kOther, false};

const HostErrorCase& caseOf(int err) {
    for (const HostErrorCase& c : kHostErrors)
        if (c.err == err) return c;
    return kOtherError;
}

}  // namespace

bool refusesAccess(int err) { return caseOf(err).refusesAccess; }
int onOpen(int err) { return caseOf(err).onOpen; }
int onCreate(int err) { return caseOf(err).onCreate; }
int onTransfer(int err) { return caseOf(err).onTransfer; }
bool meansDiskFull(int err) { return caseOf(err).onTransfer == diskFull; }

}  // namespace hostError
}  // namespace detail
}  // namespace zolt
