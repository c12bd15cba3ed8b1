#pragma once
// One writer per data folder. zolt04 and trav0304 write the database files;
// each holds a write lock on the lock file "\zolt\zolt.lck" for its whole
// run, so a second writer on the same folder is refused before it shows or
// touches anything. tabulo04 only reads and takes no lock.
//
// The lock is an fcntl record lock (open file description lock where the
// kernel has it, a process record lock otherwise): the kernel drops it when
// the process ends however it ends, SIGKILL included, and the NFS client
// passes it on to the server, so it holds between machines too. The lock
// file is never removed; it is empty but for one line naming the holder, and
// its presence means nothing: only a lock held on it does. The folder itself
// cannot carry the lock (a write lock needs a descriptor open for writing,
// which a directory never gives), and a database file cannot either (a
// process record lock goes with the first close of any descriptor of that
// file, and the programs open and close their files all the time).
#include <optional>
#include <string>
#include <string_view>

namespace zolt {

struct WriterLockRefusal {
    int errorNumber = 70;  // "Permesso negato" for a lock held elsewhere
    std::string note;      // one plain line: the folder, and the holder when known
};

// Takes the lock for the rest of the run. Nothing comes back when it is
// held, or when no lock is needed: no data folder (the first open of a file
// reports that, as always), or a folder that this user cannot write into at
// all (nothing can be written, so nothing can be overwritten).
std::optional<WriterLockRefusal> takeWriterLock(std::string_view programName);

}  // namespace zolt
