// The failure path of storage: the handler a failure is raised through,
// and the wait handler for work that waits for someone else.
#include "storage/failure.h"

#include <cstdio>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "storage/file_table.h"
#include "storage/host_errors.h"
#include "storage/open_file.h"
#include "storage/path_walk.h"
#include "storage/raise.h"

namespace zolt {
namespace {

constinit StorageFailure failureHandler = nullptr;
// Set once a storage failure is raised: the program ends on it, and a text
// file half written is then removed rather than put in place of the old one.
constinit bool raised = false;
constinit StorageWait waitHandler = nullptr;

}  // namespace

void setStorageFailureHandler(StorageFailure handler) { failureHandler = handler; }

void setStorageWaitHandler(StorageWait handler) { waitHandler = handler; }

bool detail::failureRaised() { return raised; }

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
    raised = true;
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

void detail::failDiskFull(int fileNumber, std::source_location where) {
    dropFile(fileNumber);
    storageFailure(failure::diskFull, where);
}

void detail::failOpen(int err, const std::string& hostPath, std::source_location where) {
    const int number = hostError::onOpen(err);
    // A folder that went away, or a part of the path that is not a folder.
    if (number == failure::pathNotFound) storageFailure(number, where, folderOf(hostPath));
    storageFailure(number, where, hostPath);
}

void detail::failCreate(int err, const std::string& hostPath, std::source_location where) {
    if (hostError::onCreate(err) == failure::tooManyFiles) storageFailure(failure::tooManyFiles, where, hostPath);
    failOpen(err, hostPath, where);
}

}  // namespace zolt
