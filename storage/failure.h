#pragma once
// How storage fails: every failure of a file operation is raised through the
// failure handler, which the programs wire to their fatal error path and
// which never returns; work that waits for someone else waits through the
// wait handler. Storage knows nothing of the screen.
#include <source_location>
#include <string_view>

namespace zolt {

// The note is one plain line for the person at the desk, empty when there is
// nothing more to say: for a missing folder the folder looked for (full path)
// and how to make it or choose another, for a refused file the file.
using StorageFailure = void (*)(int errorNumber, std::source_location where, std::string_view note);
void setStorageFailureHandler(StorageFailure handler);
// Work on a file that has to wait for someone else (a FIFO without a reader
// yet, or whose reader is slow) waits through this, so that the program goes
// on serving its keys and signals meanwhile; it may end the program. It
// returns once `fd` can be written (fd >= 0) or timeoutMs passed (-1: no
// limit). Without one set, the host is waited for plainly.
using StorageWait = void (*)(int fd, int timeoutMs);
void setStorageWaitHandler(StorageWait handler);

// Raises a failure through the handler (also used by the record field rules).
// hostPath: the file concerned, or the folder for a missing folder.
[[noreturn]] void storageFailure(int errorNumber, std::source_location where, std::string_view hostPath = {});

}  // namespace zolt
