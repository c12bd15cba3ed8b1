// Random-access record files: one positioned read or write per transfer,
// nothing cached, so a record is on the file as soon as write returns.
#include "storage/record_file.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "storage/failure.h"
#include "storage/file_table.h"
#include "storage/host_calls.h"
#include "storage/host_errors.h"
#include "storage/open_file.h"
#include "storage/path_walk.h"
#include "storage/raise.h"

namespace zolt {

static_assert(sizeof(off_t) >= 8, "slot positions reach 4 GiB: build with 64-bit file offsets");

using detail::Access;
using detail::FileKind;
using detail::OpenFile;
namespace failure = detail::failure;

namespace {

// Opens never wait (a FIFO, a serial line) and never take a terminal.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY;

// A missing file is created empty, then opened like an existing one. A
// dangling symbolic link that the link rule follows gets its target created,
// as a text file's open does. The folder is never created: its absence is
// "Percorso di ricerca non trovato". The new name is synced into its folder
// before anything is written to the file, so a record saved there survives
// a power cut with it.
void createEmpty(const std::string& path, std::source_location where) {
    detail::Walk walk;
    const int fd = detail::openWalked(path, O_WRONLY | O_CREAT | kOpenFlags, 0666, walk);
    if (fd < 0) {
        const int err = errno;
        walk.folder = detail::FolderHandle();
        if (walk.refused) detail::failRefusedLink(*walk.refused, where);
        if (err != EEXIST) detail::failCreate(err, path, where);
        return;
    }
    ::close(fd);
    // The folder that holds the file now: that of a followed link's target.
    detail::Walk holder = detail::walkPath(path);
    const int err = holder.reached() ? syncFolderAt(holder.folder.fd()) : 0;
    holder.folder = detail::FolderHandle();
    if (err != 0) storageFailure(hostError::onTransfer(err), where, path);
}

struct Granted {
    int fd;
    Access access;
    int refusedAccessError;
    unsigned mode = 0;
};

// Only a disk file holds records: a device (/dev/zero, /dev/null), a FIFO
// or a socket would take a save and keep nothing, so it is refused like a
// folder. Once accepted, the handle blocks as usual.
Granted diskFileOnly(Granted granted, const std::string& path, std::source_location where) {
    struct stat st;
    if (::fstat(granted.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(granted.fd);
        storageFailure(failure::pathAccessError, where, path);
    }
    granted.mode = st.st_mode & 07777;
    const int flags = ::fcntl(granted.fd, F_GETFL);
    if (flags >= 0) ::fcntl(granted.fd, F_SETFL, flags & ~O_NONBLOCK);
    return granted;
}

// One open of the file by the link rule: a link it refuses ends the program.
int openByRule(const std::string& path, int flags, std::source_location where) {
    detail::Walk walk;
    const int fd = detail::openWalked(path, flags, 0, walk);
    if (walk.refused) detail::failRefusedLink(*walk.refused, where);
    return fd;
}

// Reading and writing, else writing alone, else reading alone: the first
// access granted is kept, and the refusal of the other direction is what a
// transfer in that direction raises later.
Granted openGranted(const std::string& path, std::source_location where) {
    int fd = openByRule(path, O_RDWR | kOpenFlags, where);
    if (fd < 0 && errno == ENOENT) {
        createEmpty(path, where);
        fd = openByRule(path, O_RDWR | kOpenFlags, where);
    }
    if (fd >= 0) return {fd, Access::readWrite, 0};
    if (!hostError::refusesAccess(errno)) detail::failOpen(errno, path, where);
    int readRefused = hostError::onTransfer(errno);

    fd = openByRule(path, O_WRONLY | kOpenFlags, where);
    if (fd >= 0) return {fd, Access::writeOnly, readRefused};
    if (!hostError::refusesAccess(errno)) detail::failOpen(errno, path, where);
    int writeRefused = hostError::onTransfer(errno);

    fd = openByRule(path, O_RDONLY | kOpenFlags, where);
    if (fd >= 0) return {fd, Access::readOnly, writeRefused};
    detail::failOpen(errno, path, where);
}

// The checks of a transfer, in their order: slot number, file number, mode,
// record length, then the position.
OpenFile& transferFile(int fileNumber, int64_t slot, std::size_t length,
                       std::source_location where) {
    if (slot < 1) storageFailure(failure::badRecordNumber, where);
    OpenFile* file = detail::findFile(fileNumber);
    if (file == nullptr) storageFailure(failure::badFileNumber, where);
    if (file->kind != FileKind::record) storageFailure(failure::badAccessMode, where);
    if (length < 1 || length > static_cast<std::size_t>(RecordFile::kSlotSize)) {
        storageFailure(failure::badRecordLength, where);
    }
    // Slot starts must fit 32 bits unsigned: 33,554,432 is the last slot.
    if (slot > RecordFile::kMaxSlot) storageFailure(failure::badRecordNumber, where);
    return *file;
}

off_t slotStart(int64_t slot) { return static_cast<off_t>((slot - 1) * RecordFile::kSlotSize); }

}  // namespace

void RecordFile::open(std::string_view path, int fileNumber, std::source_location where) {
    std::string hostPath = detail::checkedOpenPath(path, fileNumber, where);
    Granted granted = diskFileOnly(openGranted(hostPath, where), hostPath, where);
    OpenFile& file = detail::enterFile(fileNumber, granted.fd, FileKind::record,
                                       std::move(hostPath), where);
    file.access = granted.access;
    file.refusedAccessError = granted.refusedAccessError;
    file.mode = granted.mode;
}

void RecordFile::read(int fileNumber, int64_t slot, std::span<uint8_t> record,
                      std::source_location where) {
    OpenFile& file = transferFile(fileNumber, slot, record.size(), where);
    if (file.access == Access::writeOnly) storageFailure(file.refusedAccessError, where, file.path);
    const off_t start = slotStart(slot);
    std::size_t done = 0;
    while (done < record.size()) {
        const ssize_t r = retried([&] {
            return ::pread(file.fd, record.data() + done, record.size() - done, start + static_cast<off_t>(done));
        });
        if (r < 0) storageFailure(hostError::onTransfer(errno), where, file.path);
        if (r == 0) break;  // the end of the file
        done += static_cast<std::size_t>(r);
    }
    // A slot wholly or partly beyond the end reads as zeros.
    std::fill(record.begin() + static_cast<std::ptrdiff_t>(done), record.end(), uint8_t{0});
}

void RecordFile::write(int fileNumber, int64_t slot, std::span<const uint8_t> record,
                       std::source_location where) {
    OpenFile& file = transferFile(fileNumber, slot, record.size(), where);
    if (file.access == Access::readOnly) storageFailure(file.refusedAccessError, where, file.path);
    const off_t start = slotStart(slot);
    std::size_t done = 0;
    while (done < record.size()) {
        const ssize_t r = retried([&] {
            return ::pwrite(file.fd, record.data() + done, record.size() - done, start + static_cast<off_t>(done));
        });
        // No progress on a full disk: the file is closed before the report.
        if (r == 0 || (r < 0 && hostError::meansDiskFull(errno))) {
            detail::failDiskFull(fileNumber, where);
        }
        if (r < 0) storageFailure(hostError::onTransfer(errno), where, file.path);
        done += static_cast<std::size_t>(r);
    }
    file.unsynced = true;
}

void RecordFile::sync(int fileNumber, std::source_location where) {
    OpenFile* file = detail::findFile(fileNumber);
    if (file == nullptr) storageFailure(failure::badFileNumber, where);
    if (file->kind != FileKind::record) storageFailure(failure::badAccessMode, where);
    // EINVAL: a file that cannot be synced (not a disk file).
    if (retried([&] { return ::fdatasync(file->fd); }) < 0 && errno != EINVAL) {
        if (hostError::meansDiskFull(errno)) detail::failDiskFull(fileNumber, where);
        storageFailure(hostError::onTransfer(errno), where, file->path);
    }
    file->unsynced = false;
}

namespace {

// Waits for a write lock on the range: true when taken, false when the file
// system has no locks (ENOLCK), where the work goes on unlocked as before.
// Held by someone else for longer than kSaveLockWaitMs: "Permesso negato".
bool lockForWriting(OpenFile& file, off_t start, off_t length, std::source_location where) {
    constexpr int kPollMs = 5;
    for (int waited = 0;; waited += kPollMs) {
        const int err = lockRange(file.fd, F_WRLCK, start, length);
        if (err == 0) return true;
        if (err != EAGAIN && err != EACCES) return false;
        if (waited >= RecordFile::kSaveLockWaitMs) storageFailure(failure::permissionDenied, where, file.path);
        detail::waitAMoment(kPollMs);
    }
}

}  // namespace

void RecordFile::save(int fileNumber, int64_t slot, std::span<const uint8_t> record,
                      std::source_location where) {
    OpenFile& file = transferFile(fileNumber, slot, record.size(), where);
    const bool locked = lockForWriting(file, slotStart(slot), kSlotSize, where);
    write(fileNumber, slot, record, where);
    sync(fileNumber, where);
    if (locked) lockRange(file.fd, F_UNLCK, slotStart(slot), kSlotSize);
}

void RecordFile::lockWhole(int fileNumber, std::source_location where) {
    OpenFile* file = detail::findFile(fileNumber);
    if (file == nullptr) storageFailure(failure::badFileNumber, where);
    if (file->kind != FileKind::record) storageFailure(failure::badAccessMode, where);
    lockForWriting(*file, 0, 0, where);
}

void RecordFile::close(int fileNumber) { detail::closeFile(fileNumber, std::source_location::current()); }

OpenRecordFile::OpenRecordFile(std::string_view path, std::source_location where)
    : number_(nextFreeFileNumber()), unwinding_(std::uncaught_exceptions()) {
    RecordFile::open(path, number_, where);
}

OpenRecordFile::~OpenRecordFile() {
    if (std::uncaught_exceptions() == unwinding_) close();
}

void OpenRecordFile::close() {
    if (number_ == 0) return;
    RecordFile::close(number_);
    number_ = 0;
}

}  // namespace zolt
