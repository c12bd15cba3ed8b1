// The walk of a host path with the link rule of shared folders.
#include "storage/path_walk.h"
#include "storage/host_calls.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace zolt::detail {
namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;
// Walks made again when a link took the place of what the last walk found.
constexpr int kMaxWalks = 4;

// O_PATH asks for no read permission on the folder and still serves fstat and the *at calls.
// O_DIRECTORY with O_NOFOLLOW makes a link in the folder's place fail the open instead of being
// followed.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int openFolderAt(int at, const char* name) {
    return retried([&] { return ::openat(at, name, kFolderFlags); });
}

// Joins for notes only, without doubling the slash at the root: "" and "a" give "a", "/" and "a"
// give "/a", "d" and "a" give "d/a".
std::string joined(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (folder.back() == '/') return folder + std::string(name);
    return folder + "/" + std::string(name);
}

// Others may write into the folder: someone else's link there is not ours to follow.
bool followable(int folder, const struct stat& link) {
    struct stat dir;
    // A folder that cannot be examined counts as shared, so the link is refused.
    if (::fstat(folder, &dir) != 0) return false;
    // Mode 0755 passes whoever owns the link; 01777 goes on to the owner test. The sticky bit
    // itself is not consulted.
    if ((dir.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
    return link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

// Splits path into names placed ahead of those still to walk, dropping empty parts and ".":
// "a//./b" gives a, b, and "a/" gives a, ".". At least one name is always added, so "/" gives ".".
void pushFront(std::deque<std::string>& names, std::string_view path) {
    std::deque<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t cut = path.find('/', at);
        if (cut == std::string_view::npos) cut = path.size();
        std::string_view part = path.substr(at, cut - at);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        at = cut + 1;
    }
    // A path that ends in a folder ("a/", "."): its last name is that folder itself.
    if (parts.empty() || path.ends_with('/') || path.ends_with("/.") || path == ".") parts.emplace_back(".");
    names.insert(names.begin(), parts.begin(), parts.end());
}

}  // namespace

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its stale number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

FolderHandle::~FolderHandle() {
    if (fd_ >= 0) ::close(fd_);
}

// Inode numbers are unique only within one device, so both must match.
bool sameObject(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Keeps a queue of names and a descriptor of the folder reached so far. Each turn examines the
// front name: a link is replaced by its target's names, a folder is entered, and the last name
// ends the walk unopened.
Walk walkPath(const std::string& hostPath) {
    Walk walk;
    const bool fromRoot = hostPath.starts_with('/');
    walk.folder = FolderHandle(openFolderAt(AT_FDCWD, fromRoot ? "/" : "."));
    walk.path = fromRoot ? "/" : "";
    if (walk.folder.fd() < 0) {
        walk.error = errno;
        return walk;
    }
    std::deque<std::string> names;
    pushFront(names, hostPath);
    int links = 0;
    int retries = 0;
    while (!names.empty()) {
        // A copy, because pop_front destroys the queue's string while the name is still needed.
        const std::string name = names.front();
        const bool last = names.size() == 1;
        struct stat st;
        if (::fstatat(walk.folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            walk.error = errno;
            // Only the last name may be missing. For "new/" the queue is new, ".", so a missing
            // "new" is not last and stays an ENOENT error.
            if (last && walk.error == ENOENT) {
                // A file to be created: the walk has reached its folder.
                walk.error = 0;
                walk.name = name;
                walk.path = joined(walk.path, name);
            } else {
                walk.path = joined(walk.path, name);
            }
            return walk;
        }
        if (S_ISLNK(st.st_mode)) {
            const std::string linkPath = joined(walk.path, name);
            if (!followable(walk.folder.fd(), st)) {
                walk.refused = RefusedLink{linkPath, st.st_uid};
                walk.path = linkPath;
                return walk;
            }
            // The count covers the whole walk, nested links included: the 40th is still followed,
            // the 41st ends in ELOOP, which also stops links that form a cycle.
            if (++links > kMaxLinks) {
                walk.error = ELOOP;
                walk.path = linkPath;
                return walk;
            }
            char target[PATH_MAX];
            const ssize_t n = ::readlinkat(walk.folder.fd(), name.c_str(), target, sizeof target);
            // readlinkat cuts a long target silently, so a completely filled buffer may be a
            // truncated one and is rejected.
            if (n <= 0 || n >= static_cast<ssize_t>(sizeof target)) {
                walk.error = n < 0 ? errno : ENAMETOOLONG;
                walk.path = linkPath;
                return walk;
            }
            if (st.st_uid != ::geteuid()) walk.othersLink = true;
            names.pop_front();
            const std::string_view to(target, static_cast<std::size_t>(n));
            // A relative target continues from the folder that holds the link, which is already
            // open; an absolute one restarts at the root.
            if (to.starts_with('/')) {
                walk.folder = FolderHandle(openFolderAt(AT_FDCWD, "/"));
                walk.path = "/";
                if (walk.folder.fd() < 0) {
                    walk.error = errno;
                    return walk;
                }
            }
            // The target's last name stands in for the link's.
            std::deque<std::string> rest;
            rest.swap(names);
            pushFront(names, to);
            // With names still to follow, the "." of a target such as "dir/" is superfluous. When
            // the link was the last name it stays, so the walk ends on the folder itself.
            if (!last && names.back() == ".") names.pop_back();
            names.insert(names.end(), rest.begin(), rest.end());
            continue;
        }
        if (last) {
            walk.name = name;
            walk.exists = true;
            walk.path = joined(walk.path, name);
            return walk;
        }
        // Opened relative to the current folder, so renaming a folder already passed cannot divert
        // the walk.
        const int next = openFolderAt(walk.folder.fd(), name.c_str());
        if (next < 0) {
            // A link that came in its place since fstatat: look again.
            if ((errno == ELOOP || errno == ENOTDIR) && S_ISDIR(st.st_mode) && ++retries <= kMaxLinks) continue;
            walk.error = errno;
            walk.path = joined(walk.path, name);
            return walk;
        }
        // The assignment closes the previous folder, which was needed until now to open the next
        // one.
        walk.folder = FolderHandle(next);
        walk.path = joined(walk.path, name);
        names.pop_front();
    }
    walk.error = ENOENT;
    return walk;
}

int openWalked(const std::string& hostPath, int flags, unsigned mode, Walk& walk) {
    for (int attempt = 0;; ++attempt) {
        walk = walkPath(hostPath);
        if (!walk.reached()) {
            // Released before errno is set, since closing may change errno. A refused link has no
            // errno of its own and is reported as EACCES; callers tell it apart by walk.refused.
            walk.folder = FolderHandle();
            errno = walk.refused ? EACCES : walk.error;
            return -1;
        }
        const int fd = retried(
            [&] { return ::openat(walk.folder.fd(), walk.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode); });
        // ELOOP here means a link now sits where the walk found none. The fourth such result is
        // returned to the caller.
        if (fd >= 0 || errno != ELOOP || attempt + 1 >= kMaxWalks) {
            // Only a file still to be created needs its folder: a fatal end leaves nothing else open.
            const int err = errno;
            if (fd >= 0 || err != ENOENT) walk.folder = FolderHandle();
            errno = err;
            return fd;
        }
    }
}

// Works on the text alone, following no link: "a/b" gives "a", "/x" gives "/", "x" gives ".".
std::string folderOf(std::string_view hostPath) {
    const std::size_t slash = hostPath.rfind('/');
    if (slash == std::string_view::npos) return ".";
    return slash == 0 ? std::string("/") : std::string(hostPath.substr(0, slash));
}

}  // namespace zolt::detail
