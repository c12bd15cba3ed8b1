#include "export/batch_export.h"

#include <csignal>
#include <new>
#include <source_location>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "console/cp437.h"
#include "console/error_table.h"
#include "console/plain_output.h"
#include "export/export_files.h"
#include "storage/data_folder.h"
#include "storage/failure.h"
#include "storage/file_table.h"

namespace zolt::exporter::batch {
namespace {

std::string_view runName;
std::string_view writing;
std::string_view failNote;  // the note of a failure raised here, not by storage
// Standard error as it was at the start: a library may have its own lines
// sent elsewhere meanwhile, not ours.
int reportFd = STDERR_FILENO;

[[noreturn]] void report(int errorNumber, std::string_view note) {
    std::string line = "tabulo04 " + std::string(runName) + ": " + cp437::utf8(errorText(errorNumber));
    if (!note.empty()) {
        line += ": " + std::string(note);
    } else if (!writing.empty()) {
        HostPath host = resolvePath(writing);
        line += " durante l'esportazione in " + shownPath(host.path.empty() ? writing : std::string_view(host.path));
    }
    writePlainTo(reportFd, line + "\n");
    // After a failure closing drops the temporary file of a replacement not yet complete.
    closeAllFiles();
    _exit(kFailureStatus);
}

void storageFailed(int errorNumber, std::source_location, std::string_view note) {
    report(errorNumber, note.empty() ? failNote : note);
}

}  // namespace

void begin(std::string_view option) {
    // A write past the file-size limit then fails with EFBIG, reported as a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    runName = option;
    if (const int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3); fd >= 0) reportFd = fd;
    setStorageFailureHandler(&storageFailed);
    try {
        removeLeftovers();
    } catch (const std::bad_alloc&) {
        fail(error::outOfMemory);
    }
}

void nowWriting(std::string_view systemPath) { writing = systemPath; }

// Raised as storage raises its own, so that storage knows a failure ends the
// run: a file half replaced is dropped, not put in place.
void fail(int errorNumber, std::string_view note) {
    failNote = note;
    storageFailure(errorNumber, std::source_location::current());
}

int finish() {
    closeAllFiles();
    return 0;
}

}  // namespace zolt::exporter::batch
