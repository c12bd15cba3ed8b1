#pragma once
// Private to storage: a file replaced only by a whole new one. The new bytes
// go to a temporary file beside the file they replace; once complete it is
// synced and renamed over it, so the file is at every moment either the old
// one or the new one, whole. The temporary file's name is unpredictable and
// of a shape no one gives a file, ".NAME.zolt-tmp.XXXXXXXXXXXX" (twelve
// letters and digits), created with O_EXCL (a new name when one is taken),
// and locked while it is written, so that a later run can tell one left by a
// killed program (no lock) from one still being written (locked), and remove
// only the first.
//
// Everything is done relative to a descriptor of the folder that holds the
// file, reached by the link rule (see path_walk.h): nothing that a member of
// a shared folder swaps in on the way is followed.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "storage/path_walk.h"

namespace zolt::detail {

struct Replacement {
    int fd = -1;
    int folder = -1;          // the final file's folder (O_PATH), owned; -1 when written directly
    std::string finalName;    // in `folder`: a symbolic link's target, the link stays
    std::string finalPath;    // as walked, for notes
    std::string tempName;     // empty: written into directly (not a regular file)
    int error = 0;            // errno when fd < 0
    std::optional<RefusedLink> refused;  // fd < 0: a link the rule does not follow
};

// Where a folder refuses a new file beside the one replaced (EACCES, EPERM).
enum class InPlace {
    whenRefused,  // written into directly, as before (an export: the lines so far replace it)
    never,        // refused with that error (a backup: the older one stays until a whole new one is in place)
};

// Opens the writing side of a replacement of hostPath; the new file gets at
// most the permission bits modeLimit (then the umask or the folder's default
// ACL), and a file replaced passes on its own only where they are no wider.
// A FIFO, a device or anything else that is not a regular file is opened and
// written directly; a file whose folder refuses a new file beside it as
// `inPlace` says.
Replacement openReplacement(const std::string& hostPath, unsigned modeLimit, InPlace inPlace = InPlace::whenRefused);

// The temporary file synced and renamed over the final one, the folder
// synced. False with errno set when that failed: before the rename the
// temporary file is then removed and the old file stays; a folder sync
// refused after it leaves the new file in place. Closes the descriptors
// either way.
bool commitReplacement(Replacement& r);

// Closes the descriptors and removes the temporary file: the old file stays.
void abandonReplacement(Replacement& r);

// Temporary files of earlier runs that were killed before they could finish,
// for the files that replace the given system paths ("\zolt\NAME"): only in
// the folder where each is written, only regular files of exactly the shape
// above and unlocked, never through a link, and in a folder outside the
// data folder only when every link leading there is the running user's own.
void removeLeftoverTemporaries(std::initializer_list<std::string_view> systemPaths);

// Whether a name has the shape of a temporary file that replaces finalName.
bool isTemporaryName(std::string_view name, std::string_view finalName);

}  // namespace zolt::detail
