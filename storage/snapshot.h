#pragma once
// A database file as one moment saw it, for a copy made while zolt04 runs.
// The file is read whole under a read lock on all of it: every save's
// record lock (RecordFile::save) waits for it, and it waits for a save under
// way, so each slot of the bytes is whole, as some save left it. The lock is
// held only while the file is read into memory, never while the bytes go
// anywhere else, so a save waits at most the time of that read.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolt {

struct Snapshot {
    enum class Status { taken, missing, busy, failed };
    Status status = Status::failed;
    std::string hostPath;        // the file looked for in the data folder
    std::vector<uint8_t> bytes;  // taken: the whole file
    unsigned mode = 0;           // taken: its permission bits
    int errorNumber = 0;         // failed: the system's error number
    std::string note;            // failed, at times: one plain line saying more
};

// "\zolt\NAME", never created, never written. Only a regular file is read;
// a symbolic link is followed by storage's rule for links (path_walk.h),
// and one the rule refuses fails with a note that names it. busy: someone
// held a write lock for longer than lockWaitMs.
Snapshot takeSnapshot(std::string_view systemPath, int lockWaitMs);

}  // namespace zolt
