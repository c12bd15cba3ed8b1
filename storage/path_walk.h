#pragma once
// Private to storage: a host path walked one name at a time, the way the
// kernel walks it, but with the kernel's rule for sticky folders applied to
// every folder that others may write into (group- or world-writable): a
// symbolic link there is followed only when it belongs to the running user
// or to the folder's owner. Anyone who may write into a shared data folder
// may put a link there; followed blindly, it would make another user's run
// write, create or read that user's own files.
//
// The walk ends in a descriptor of the folder that holds the last name, and
// the file is then opened relative to that descriptor with O_NOFOLLOW: a
// link put in its place after the check is not followed, and the walk is
// made again.
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace zolt::detail {

// A descriptor closed with the object (O_PATH: the folder is only walked
// through, never read).
class FolderHandle {
public:
    FolderHandle() = default;
    explicit FolderHandle(int fd) : fd_(fd) {}
    FolderHandle(FolderHandle&& other) noexcept : fd_(other.release()) {}
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    ~FolderHandle();

    int fd() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// A link the rule does not follow: where it is, and whose it is.
struct RefusedLink {
    std::string path;
    uid_t owner = 0;
};

struct Walk {
    FolderHandle folder;       // the folder that holds `name`
    std::string name;          // the last name: not a symbolic link, maybe missing
    std::string path;          // the path as it was walked, for notes
    bool exists = false;       // `name` was there when the walk ended
    bool othersLink = false;   // a link of someone other than the running user was followed
    int error = 0;             // errno of a walk that stopped on the way (ENOENT: a folder missing)
    std::optional<RefusedLink> refused;

    bool reached() const { return error == 0 && !refused; }
};

Walk walkPath(const std::string& hostPath);

// openat(folder, name, flags | O_NOFOLLOW | O_CLOEXEC, mode) at the end of
// the walk of hostPath, retried on EINTR; walked again when a link took the
// file's place meanwhile. -1 with errno set when the open failed, or when
// the walk did not reach the file (walk says why). walk.folder stays open
// only for a missing file (ENOENT), to be created there.
int openWalked(const std::string& hostPath, int flags, unsigned mode, Walk& walk);

// The folder of a host path: "." for a bare name, "/" for one at the root.
std::string folderOf(std::string_view hostPath);

// The same file or folder (device and inode).
bool sameObject(const struct stat& a, const struct stat& b);

}  // namespace zolt::detail
