#pragma once
// Private to storage: a file replaced only by a whole new one. The new bytes
// go to a temporary file beside the file they replace, "NAME.tmp-PID"; once
// complete it is synced and renamed over NAME, so NAME is at every moment
// either the old file or the new one, whole. The temporary file is locked
// while it is written, so that a later run can tell one left by a killed
// program (no lock) from one still being written (locked), and remove only
// the first.
#include <initializer_list>
#include <string>
#include <string_view>

namespace zolt::detail {

struct Replacement {
    int fd = -1;
    std::string finalPath;  // the file replaced: a symbolic link's target, the link stays
    std::string tempPath;   // empty: written into directly (not a regular file)
    int error = 0;          // errno when fd < 0
};

// Opens the writing side of a replacement of hostPath. A FIFO, a device or
// anything else that is not a regular file is opened and written directly,
// as is a file whose folder refuses a new file beside it.
Replacement openReplacement(const std::string& hostPath);

// The temporary file synced and renamed over the final one, the folder
// synced. False with errno set when that failed: before the rename the
// temporary file is then removed and the old file stays; a folder sync
// refused after it leaves the new file in place. Closes the descriptor
// either way.
bool commitReplacement(Replacement& r);

// Closes the descriptor and removes the temporary file: the old file stays.
void abandonReplacement(Replacement& r);

// Temporary files of earlier runs that were killed before they could finish,
// for the files that replace the given system paths ("\zolt\NAME").
void removeLeftoverTemporaries(std::initializer_list<std::string_view> systemPaths);

}  // namespace zolt::detail
