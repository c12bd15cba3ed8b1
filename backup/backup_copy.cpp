// The dated folder, its copies, and the removal of the oldest ones.
#include "backup/backup_copy.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/error_numbers.h"
#include "console/cp437.h"
#include "console/error_table.h"
#include "storage/data_folder.h"
#include "storage/host_calls.h"
#include "storage/host_errors.h"
#include "storage/snapshot.h"

namespace zolt::backup {
namespace {

// A save holds its lock for a write and a sync: a few milliseconds, more on
// a busy disk. Longer than this is someone else holding the file.
constexpr int kLockWaitMs = 30'000;
constexpr std::string_view kPrefix = "zolt-";

struct Source {
    std::string_view systemPath;
    std::string_view name;  // in the copy, as the programs create it
};
// Books before borrowers: a borrower a book's loan names was saved before
// that loan, so the later copy of the borrowers has it.
constexpr Source kSources[] = {
    {paths::books, "biblio.004"},
    {paths::users, "utenti.004"},
    {paths::legacyBooks, "biblio.dat"},
};

struct Failure {
    int errorNumber;
    std::string what;
};

Outcome failed(const Failure& f) {
    return {1, "copia04: " + cp437::utf8(errorText(f.errorNumber)) + ": " + f.what};
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // The close's own failure (a file system that reports a lost write there).
    int close() {
        const int r = ::close(fd_);
        fd_ = -1;
        return r == 0 ? 0 : errno;
    }

private:
    int fd_;
};

int openAt(int folder, const std::string& name, int flags, unsigned mode = 0) {
    return retried([&] { return ::openat(folder, name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode); });
}

// Written, synced, its pages dropped, then read back from the disk and
// compared byte for byte. 0, or the failure. A copy counts as made only once
// synced: a file system that cannot sync (EINVAL) fails it too.
std::optional<Failure> writeCopy(int folder, const std::string& shownPath, const std::string& name,
                                 const Snapshot& snapshot) {
    Descriptor out(openAt(folder, name, O_WRONLY | O_CREAT | O_EXCL, snapshot.mode & 0666));
    if (out.get() < 0) return Failure{hostError::onBackup(errno), shownPath};
    std::size_t done = 0;
    while (done < snapshot.bytes.size()) {
        const ssize_t r =
            retried([&] { return ::write(out.get(), snapshot.bytes.data() + done, snapshot.bytes.size() - done); });
        if (r < 0) return Failure{hostError::onBackup(errno), shownPath};
        if (r == 0) return Failure{error::diskFull, shownPath};
        done += static_cast<std::size_t>(r);
    }
    if (const int err = syncError(out.get())) return Failure{hostError::onBackup(err), shownPath};
    ::posix_fadvise(out.get(), 0, 0, POSIX_FADV_DONTNEED);
    if (const int err = out.close()) return Failure{hostError::onBackup(err), shownPath};

    Descriptor in(openAt(folder, name, O_RDONLY));
    if (in.get() < 0) return Failure{hostError::onBackup(errno), shownPath};
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_DONTNEED);
    std::vector<uint8_t> back(snapshot.bytes.size() + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == back.size()) break;  // longer than the original: already different
        const ssize_t r = retried([&] { return ::read(in.get(), back.data() + got, back.size() - got); });
        if (r < 0) return Failure{hostError::onBackup(errno), shownPath};
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    if (got != snapshot.bytes.size() || !std::equal(snapshot.bytes.begin(), snapshot.bytes.end(), back.begin())) {
        return Failure{error::deviceError, "la copia " + shownPath + " riletta dal disco non \u00e8 uguale all'originale"};
    }
    return std::nullopt;
}

// The folders this program made: the name's form, a real folder, nothing in
// it but the files it copies (so nothing else is ever removed).
bool isDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct Dated {
    std::string stamp;  // "YYYYMMDD-HHMMSS"
    int sequence = 1;
    std::string name;
};

std::optional<Dated> datedName(std::string_view name) {
    // zolt-YYYYMMDD-HHMMSS or zolt-YYYYMMDD-HHMMSS-N
    if (name.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    std::string_view rest = name.substr(kPrefix.size());
    if (rest.size() < 15 || !isDigits(rest.substr(0, 8)) || rest[8] != '-' || !isDigits(rest.substr(9, 6))) {
        return std::nullopt;
    }
    Dated dated{std::string(rest.substr(0, 15)), 1, std::string(name)};
    if (rest.size() > 15) {
        const std::string_view tail = rest.substr(15);
        if (tail.size() < 2 || tail.size() > 3 || tail[0] != '-' || !isDigits(tail.substr(1))) return std::nullopt;
        dated.sequence = std::stoi(std::string(tail.substr(1)));
    }
    return dated;
}

// The names under dest that have the form of a dated copy.
std::vector<Dated> datedEntries(int dest) {
    std::vector<Dated> found;
    // A descriptor of its own: a dup would share the reading position.
    const int fd = openAt(dest, ".", O_RDONLY | O_DIRECTORY);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (dir == nullptr) {
        if (fd >= 0) ::close(fd);
        return found;
    }
    while (dirent* entry = ::readdir(dir)) {
        if (std::optional<Dated> dated = datedName(entry->d_name)) found.push_back(*dated);
    }
    ::closedir(dir);
    return found;
}

// "zolt-YYYYMMDD-HHMMSS", local time, then "-2", "-3"... within one second,
// always after every name of that second already there (one removed by
// --keep included), so that the newest copy sorts last.
struct DatedName {
    std::string stamp;
    int sequence = 1;
    std::string name() const {
        const std::string base = std::string(kPrefix) + stamp;
        return sequence == 1 ? base : base + "-" + std::to_string(sequence);
    }
};

DatedName nextDatedName(int dest) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    DatedName next{stamp};
    for (const Dated& d : datedEntries(dest)) {
        if (d.stamp == next.stamp) next.sequence = std::max(next.sequence, d.sequence + 1);
    }
    return next;
}

// The copy is made in a hidden folder of its own, locked while it is filled,
// and takes its dated name only once every file in it is written, synced and
// compared: a run ended on the way (a signal, a power cut) leaves no folder
// that passes for a copy, nor one that --keep counts. A later run removes
// such a folder once nobody holds its lock.
constexpr std::string_view kWorkPrefix = ".zolt-in-corso.";
constexpr std::size_t kWorkRandom = 12;
constexpr std::string_view kWorkAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool isWorkName(std::string_view name) {
    return name.size() == kWorkPrefix.size() + kWorkRandom && name.starts_with(kWorkPrefix) &&
           name.substr(kWorkPrefix.size()).find_first_not_of(kWorkAlphabet) == std::string_view::npos;
}

// The hidden folder made and locked; its name, or nothing with err set.
std::optional<std::string> makeWorkFolder(int dest, Descriptor& folder, int& err) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[kWorkRandom];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            err = errno;
            return std::nullopt;
        }
        std::string name(kWorkPrefix);
        for (unsigned char r : random) name += kWorkAlphabet[r % kWorkAlphabet.size()];
        if (::mkdirat(dest, name.c_str(), 0777) != 0) {
            if (errno == EEXIST) continue;
            err = errno;
            return std::nullopt;
        }
        const int fd = openAt(dest, name, O_RDONLY | O_DIRECTORY);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            err = errno;
            if (fd >= 0) ::close(fd);
            ::unlinkat(dest, name.c_str(), AT_REMOVEDIR);
            return std::nullopt;
        }
        folder.reset(fd);
        return name;
    }
    err = EEXIST;
    return std::nullopt;
}

// The filled folder renamed to the first free dated name from `dated` on.
// 0, or the failure.
int placeCopy(int dest, const std::string& work, DatedName& dated) {
    for (; dated.sequence <= 99; ++dated.sequence) {
        const std::string name = dated.name();
        int r = ::renameat2(dest, work.c_str(), dest, name.c_str(), RENAME_NOREPLACE);
        if (r != 0 && errno == EINVAL) {
            // A file system without RENAME_NOREPLACE: a name taken is left alone.
            struct stat st;
            if (::fstatat(dest, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
            r = ::renameat(dest, work.c_str(), dest, name.c_str());
        }
        if (r == 0) return 0;
        if (errno != EEXIST && errno != ENOTEMPTY) return errno;
    }
    return EEXIST;
}

bool onlyCopies(int dest, const std::string& name) {
    struct stat st;
    if (::fstatat(dest, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return false;
    const int fd = openAt(dest, name, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    bool ours = true;
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view entryName = entry->d_name;
        if (entryName == "." || entryName == "..") continue;
        const bool known = std::any_of(std::begin(kSources), std::end(kSources),
                                       [&](const Source& s) { return s.name == entryName; });
        struct stat file;
        if (!known || ::fstatat(::dirfd(dir), entry->d_name, &file, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(file.st_mode)) {
            ours = false;
            break;
        }
    }
    ::closedir(dir);
    return ours;
}

// Removes one copy: its known files, then the folder, which is empty then.
int removeCopy(int dest, const std::string& name) {
    const int fd = openAt(dest, name, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return errno;
    int err = 0;
    for (const Source& s : kSources) {
        if (::unlinkat(fd, std::string(s.name).c_str(), 0) != 0 && errno != ENOENT && err == 0) err = errno;
    }
    ::close(fd);
    if (::unlinkat(dest, name.c_str(), AT_REMOVEDIR) != 0 && err == 0) err = errno;
    return err;
}

// The hidden folders of runs that ended before their copy was whole.
void removeLeftovers(int dest) {
    std::vector<std::string> found;
    {
        const int fd = openAt(dest, ".", O_RDONLY | O_DIRECTORY);
        DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
        if (dir == nullptr) {
            if (fd >= 0) ::close(fd);
            return;
        }
        while (dirent* entry = ::readdir(dir)) {
            if (isWorkName(entry->d_name)) found.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    for (const std::string& name : found) {
        Descriptor folder(openAt(dest, name, O_RDONLY | O_DIRECTORY));
        // Locked: another copia04 is filling it now.
        if (folder.get() < 0 || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (onlyCopies(dest, name)) removeCopy(dest, name);
    }
}

// The oldest copies beyond the newest `keep`; a count of those removed, or the failure.
struct Pruned {
    int removed = 0;
    std::optional<Failure> failure;
};

Pruned pruneOld(int dest, const std::string& destShown, int keep, const std::string& made) {
    Pruned pruned;
    std::vector<Dated> copies = datedEntries(dest);
    std::sort(copies.begin(), copies.end(), [](const Dated& a, const Dated& b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.sequence < b.sequence;
    });
    // The copy just made is always one of those kept.
    std::vector<Dated> ours;
    for (const Dated& d : copies) {
        if (d.name != made && onlyCopies(dest, d.name)) ours.push_back(d);
    }
    if (static_cast<int>(ours.size()) <= keep - 1) return pruned;
    const std::size_t excess = ours.size() - static_cast<std::size_t>(keep - 1);
    for (std::size_t i = 0; i < excess; ++i) {
        if (const int err = removeCopy(dest, ours[i].name)) {
            pruned.failure = Failure{hostError::onBackup(err), "la copia vecchia " + destShown + "/" + ours[i].name +
                                                       " non si \u00e8 potuta togliere"};
            return pruned;
        }
        ++pruned.removed;
    }
    syncError(dest);
    return pruned;
}

std::string trimmedFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

Outcome makeBackup(const std::string& destination, int keep) {
    const std::string destShown = trimmedFolder(destination);
    Descriptor dest(retried([&] { return ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (dest.get() < 0) {
        const int err = errno;
        if (err == ENOENT) return failed({error::pathNotFound, "la cartella " + destShown + " non esiste: crearla, o indicarne un'altra"});
        if (err == ENOTDIR) return failed({error::pathNotFound, destShown + " non \u00e8 una cartella"});
        return failed({hostError::onBackup(err), "la cartella " + destShown});
    }

    // Every file read first, one after another: each as one moment saw it.
    std::vector<std::pair<const Source*, Snapshot>> taken;
    for (const Source& source : kSources) {
        Snapshot snapshot = takeSnapshot(source.systemPath, kLockWaitMs);
        switch (snapshot.status) {
        case Snapshot::Status::taken:
            taken.emplace_back(&source, std::move(snapshot));
            break;
        case Snapshot::Status::missing:
            break;
        case Snapshot::Status::busy:
            return failed({error::permissionDenied, snapshot.hostPath + " \u00e8 bloccato da un altro programma da oltre " +
                                                        std::to_string(kLockWaitMs / 1000) + " secondi; nessuna copia fatta"});
        case Snapshot::Status::failed:
            if (snapshot.errorNumber == error::pathNotFound) {
                return failed({error::pathNotFound, "cartella dei dati " + snapshot.hostPath +
                                                        " non trovata (i dati stanno in $ZOLT_DRIVE/zolt/)"});
            }
            return failed({snapshot.errorNumber, snapshot.note.empty() ? snapshot.hostPath : snapshot.note});
        }
    }
    const bool anyDatabase = std::any_of(taken.begin(), taken.end(), [](const auto& t) {
        return t.first->systemPath != paths::legacyBooks;
    });
    if (!anyDatabase) {
        HostPath folder = resolvePath(paths::books);
        const std::string where = folder.path.substr(0, folder.path.rfind('/') + 1);
        return failed({error::fileNotFound, "nessun archivio (biblio.004, utenti.004) in " + where + "; nessuna copia fatta"});
    }

    removeLeftovers(dest.get());
    int err = 0;
    Descriptor folder;
    const std::optional<std::string> work = makeWorkFolder(dest.get(), folder, err);
    if (!work) return failed({hostError::onBackup(err), "la cartella nuova in " + destShown});
    // Named in a failure as the copy it was to become.
    DatedName dated = nextDatedName(dest.get());
    const std::string folderShown = destShown + "/" + dated.name();

    std::optional<Failure> failure;
    std::vector<std::string> made;
    std::string summary;
    for (const auto& [source, snapshot] : taken) {
        if (failure) break;
        const std::string fileName(source->name);
        failure = writeCopy(folder.get(), folderShown + "/" + fileName, fileName, snapshot);
        made.push_back(fileName);
        summary += (summary.empty() ? "" : ", ") + fileName + " " + std::to_string(snapshot.bytes.size()) + " byte";
    }
    if (!failure) {
        if (const int e = syncError(folder.get())) failure = Failure{hostError::onBackup(e), folderShown};
    }
    if (!failure) {
        if (const int e = placeCopy(dest.get(), *work, dated)) failure = Failure{hostError::onBackup(e), folderShown};
    }
    if (failure) {
        // No half copy stays behind to be taken for a whole one.
        for (const std::string& file : made) ::unlinkat(folder.get(), file.c_str(), 0);
        ::unlinkat(dest.get(), work->c_str(), AT_REMOVEDIR);
        syncError(dest.get());
        failure->what += "; nessuna copia fatta";
        return failed(*failure);
    }
    const std::string name = dated.name();
    if (const int e = syncError(dest.get())) {
        // The copy may not survive a power cut under its name: none made.
        for (const std::string& file : made) ::unlinkat(folder.get(), file.c_str(), 0);
        ::unlinkat(dest.get(), name.c_str(), AT_REMOVEDIR);
        syncError(dest.get());
        return failed({hostError::onBackup(e), destShown + "; nessuna copia fatta"});
    }

    std::string line = "copia04: copia fatta in " + destShown + "/" + name + " (" + summary + ")";
    if (keep > 0) {
        const Pruned pruned = pruneOld(dest.get(), destShown, keep, name);
        if (pruned.removed == 1) line += "; tolta la copia pi\u00f9 vecchia";
        if (pruned.removed > 1) line += "; tolte le " + std::to_string(pruned.removed) + " copie pi\u00f9 vecchie";
        if (pruned.failure) {
            return {1, line + "; ma " + cp437::utf8(errorText(pruned.failure->errorNumber)) + ": " + pruned.failure->what};
        }
    }
    return {0, line};
}

}  // namespace zolt::backup
