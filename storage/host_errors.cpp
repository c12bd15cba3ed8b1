// The one table of host errors and what each becomes.
#include "storage/host_errors.h"

#include <cerrno>

#include "common/error_numbers.h"

namespace zolt::hostError {
namespace {

// What each host error becomes when a file is opened, when one is created,
// on a transfer (read, write, sync), and on copia04's destination, with the
// reason beside it. copia04 reports its own files and folders as a person
// at the desk mends them: a refusal by the permissions is "Permesso negato",
// no room is "Disco pieno" whatever the call.
struct HostErrorCase {
    int err;
    int onOpen;
    int onCreate;
    int onTransfer;
    int onBackup;
    bool refusesAccess;  // open tries the next access direction before it fails
};

using namespace ::zolt::error;
constexpr int kOther = pathAccessError;

constexpr HostErrorCase kHostErrors[] = {
    // A part of the path is missing or not a folder: opening, the folder is
    // missing; on a transfer the file was there, so it is an access failure.
    {ENOENT, pathNotFound, pathNotFound, kOther, pathNotFound, false},
    {ENOTDIR, pathNotFound, pathNotFound, kOther, pathNotFound, false},
    // Refused by the permissions: open tries writing alone, then reading alone.
    {EACCES, kOther, kOther, kOther, permissionDenied, true},
    {EPERM, kOther, kOther, kOther, permissionDenied, true},
    // A write-protected disk.
    {EROFS, permissionDenied, permissionDenied, permissionDenied, permissionDenied, true},
    // Another program holds the file (sharing or a lock); copia04 takes no
    // lock at its destination, so there it is no such conflict.
    {EAGAIN, permissionDenied, permissionDenied, permissionDenied, kOther, false},
    {EWOULDBLOCK, permissionDenied, permissionDenied, permissionDenied, kOther, false},
    {ETXTBSY, permissionDenied, permissionDenied, permissionDenied, kOther, false},
    {EBUSY, permissionDenied, permissionDenied, permissionDenied, kOther, false},
    // No handle left, for the process or the system.
    {EMFILE, tooManyFiles, tooManyFiles, kOther, tooManyFiles, false},
    {ENFILE, tooManyFiles, tooManyFiles, kOther, tooManyFiles, false},
    // No room: creating, no room for one more file; writing, the disk is
    // full (the file is closed first).
    {ENOSPC, kOther, tooManyFiles, diskFull, diskFull, false},
    {EDQUOT, kOther, tooManyFiles, diskFull, diskFull, false},
    // The file may grow no larger: as good as full.
    {EFBIG, kOther, kOther, diskFull, diskFull, false},
    // Opening, a name the host refuses; on a transfer, a position it refuses.
    {ENAMETOOLONG, badFileName, badFileName, kOther, kOther, false},
    {EINVAL, badFileName, badFileName, badRecordNumber, kOther, false},
    {EOVERFLOW, kOther, kOther, badRecordNumber, kOther, false},
    // The device itself failed.
    {EIO, deviceError, deviceError, deviceError, deviceError, false},
    {ENOMEM, outOfMemory, outOfMemory, outOfMemory, outOfMemory, false},
};

constexpr HostErrorCase kOtherError{0, kOther, kOther, kOther, kOther, false};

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
int onBackup(int err) { return caseOf(err).onBackup; }

}  // namespace zolt::hostError
