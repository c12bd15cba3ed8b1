#pragma once
// A copy of the data files into a new dated folder under a destination,
// made while zolt04 may be running: each file is read whole under a read
// lock (storage/snapshot.h), written, synced, read back from the disk and
// compared; the folders are synced too. The new folder takes its dated name
// only then, and on a failure it is taken away again, so every dated folder
// left holds a whole copy, whatever ended a run.
#include <string>

namespace zolt::backup {

struct Outcome {
    int status = 0;    // 0 the copy is made, 1 it is not (or an older one could not be removed)
    std::string line;  // the one line of result, without its line end
};

// keep: how many copies to leave under destination, the new one included
// (0: all). Only folders this program makes are ever removed: a name of
// its form holding nothing but the files it copies.
Outcome makeBackup(const std::string& destination, int keep);

}  // namespace zolt::backup
