#pragma once
// What a power cut can leave of a run, from its recorded file-system calls
// (fs_trace.h), under this model of the disk:
//
// - Data: each write reaches the disk whole or not at all within each 4 KiB
//   block of its file (a "piece"), every piece independently of the others,
//   files independently of each other. A file's sync (fsync, fdatasync)
//   makes the pieces written to it before certain; sync() and syncfs() make
//   everything certain. Nothing else is certain.
// - Names: creates, renames, removes and links in the data folder reach the
//   disk in the order they were made, but only a prefix of them is there:
//   those made before the folder's last sync (fsync of the folder itself),
//   and any number of the later ones. A file's own sync persists no name.
// - Nothing after the crash point reaches the disk.
//
// A crash point is the moment after any recorded event (a piece written,
// a sync, a name change, a text the screen showed); the states of a crash
// point are every prefix of its uncertain name changes, combined with what
// each file may hold. For the checks this is exact where it matters:
// - a slot of a database is looked at alone, over every subset of the
//   uncertain pieces that touch it (a slot never crosses a block);
// - a whole file (an export, the backup) is built for the uncertain pieces
//   up to each point in their order, and for all of them but any one;
// - files are independent, so checking each file over its own states is
//   checking every combination; the backup's rule, which looks at two
//   files, takes each state of the one with each of the other.
// Which files a program keeps, and the texts that acknowledge something,
// are given by the test; the lock file and temporary files are kept by no
// one and are only looked at by the next run.
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/fs_trace.h"

namespace zolt::test::powercut {

inline constexpr std::uint64_t kBlock = 4096;
inline constexpr std::uint64_t kSlot = 128;

using Content = std::optional<std::string>;  // nullopt: no file of that name
using Files = std::map<std::string, Content>;

struct Piece {
    std::size_t event = 0;
    std::uint64_t offset = 0;
    std::string bytes;
    bool resize = false;  // a size change to `offset` (truncate) instead of bytes
};

enum class NameChange { create, rename, remove, link };

struct NameOp {
    std::size_t event = 0;
    NameChange kind = NameChange::create;
    std::string name, target;  // rename and link: name -> target
    int inode = -1;            // create: the new file
};

// A text the screen showed, or the end with status 0: what the kept files
// held then is what it acknowledged, for every crash point from appliesFrom.
struct Ack {
    std::size_t appliesFrom = 0;
    std::string what;
    Files files;
};

// The slot image of a database name just after one of the run's writes.
struct SlotWrite {
    std::size_t event = 0;
    std::uint64_t slot = 0;
    std::string image;
};

struct Recording {
    std::size_t events = 0;
    std::vector<std::string> described;  // per event: the call behind it
    std::map<std::string, int> initialNames;
    std::vector<std::string> initialData;  // per file (inode): before the run; "" for new ones
    std::vector<std::vector<Piece>> pieces;
    std::vector<std::vector<std::size_t>> syncs;
    std::vector<std::size_t> folderSyncs;
    std::vector<std::size_t> wholeSyncs;
    std::vector<NameOp> nameOps;
    std::vector<Ack> acks;
    std::map<std::string, std::vector<SlotWrite>> slotWrites;  // per database name
    Files finalFiles;
};

// The 128 bytes of a slot of a file's content, zeros past its end.
inline std::string slotImage(const Content& content, std::uint64_t slot) {
    std::string image(kSlot, '\0');
    if (!content) return image;
    const std::uint64_t start = slot * kSlot;
    if (start < content->size()) content->copy(image.data(), std::min<std::uint64_t>(kSlot, content->size() - start), start);
    return image;
}

inline void layPiece(std::string& content, const Piece& piece) {
    if (piece.resize) {
        content.resize(piece.offset, '\0');
        return;
    }
    if (content.size() < piece.offset + piece.bytes.size()) content.resize(piece.offset + piece.bytes.size(), '\0');
    content.replace(piece.offset, piece.bytes.size(), piece.bytes);
}

// Builds the recording from the calls of a run over the folder `folder`
// (the drive's zolt/), whose regular files before the run were `before`.
class Recorder {
public:
    Recorder(std::string folder, const std::map<std::string, std::string>& before, std::set<std::string> databases,
             std::set<std::string> wholeFiles, std::vector<std::string> ackTexts)
        : folder_(std::move(folder)), databases_(std::move(databases)), wholeFiles_(std::move(wholeFiles)),
          ackTexts_(std::move(ackTexts)), shown_(ackTexts_.size(), false) {
        for (const auto& [name, bytes] : before) {
            const int inode = newInode(bytes);
            rec_.initialNames[name] = inode;
        }
        names_ = rec_.initialNames;
        vt_ = vterm_new(25, 80);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Recorder() { vterm_free(vt_); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void take(const trace::Call& call) {
        const std::string& n = call.name;
        const auto& a = call.args;
        auto arg = [&](std::size_t i) -> const std::string& {
            if (i >= a.size()) throw std::runtime_error("too few arguments: " + call.line);
            return a[i];
        };
        auto fdArg = [&](std::size_t i) { return std::stoi(arg(i)); };
        if (n == "open") return opened(call, "AT_FDCWD", arg(0), arg(1));
        if (n == "openat") return opened(call, arg(0), arg(1), arg(2));
        if (n == "creat") return opened(call, "AT_FDCWD", arg(0), "O_CREAT|O_WRONLY|O_TRUNC");
        if (n == "openat2") {
            const std::size_t at = arg(2).find("flags=");
            return opened(call, arg(0), arg(1), arg(2).substr(at + 6, arg(2).find(',', at) - at - 6));
        }
        if (n == "close") return (void)fds(call).erase(fdArg(0));
        if (n == "close_range") {
            if (arg(2).find("CLOEXEC") != std::string::npos) return;
            const long last = std::min(std::stol(arg(1), nullptr, 0), 65535L);
            for (long fd = std::stol(arg(0)); fd <= last; ++fd) fds(call).erase(static_cast<int>(fd));
            return;
        }
        if (n == "dup") return copyFd(call, fdArg(0), static_cast<int>(call.result));
        if (n == "dup2" || n == "dup3") return copyFd(call, fdArg(0), static_cast<int>(call.result));
        if (n == "fcntl") {
            if (arg(1).starts_with("F_DUPFD")) copyFd(call, fdArg(0), static_cast<int>(call.result));
            return;
        }
        if (n == "read" || n == "readv") {
            if (Fd* fd = find(call, fdArg(0)); fd && fd->kind == Kind::file) *fd->offset += call.result;
            return;
        }
        if (n == "lseek") {
            if (Fd* fd = find(call, fdArg(0)); fd && fd->kind == Kind::file) *fd->offset = call.result;
            return;
        }
        if (n == "write" || n == "writev") {
            std::string bytes = n == "write" ? trace::bytesOf(arg(1)) : trace::vectorBytes(arg(1));
            bytes.resize(static_cast<std::size_t>(call.result));
            return written(call, fdArg(0), bytes, std::nullopt);
        }
        if (n == "pwrite64" || n == "pwritev" || n == "pwritev2") {
            std::string bytes = n == "pwrite64" ? trace::bytesOf(arg(1)) : trace::vectorBytes(arg(1));
            bytes.resize(static_cast<std::size_t>(call.result));
            return written(call, fdArg(0), bytes, std::stoull(arg(3)));
        }
        if (n == "ftruncate") {
            if (Fd* fd = find(call, fdArg(0)); fd && fd->kind == Kind::file) resized(call, fd->inode, std::stoull(arg(1)));
            return;
        }
        if (n == "truncate") {
            if (auto name = folderName(resolve(call, "AT_FDCWD", arg(0)))) resized(call, inodeOf(*name, call), std::stoull(arg(1)));
            return;
        }
        if (n == "fsync" || n == "fdatasync") {
            Fd* fd = find(call, fdArg(0));
            if (fd && fd->kind == Kind::file) rec_.syncs[static_cast<std::size_t>(fd->inode)].push_back(event(call));
            if (fd && fd->kind == Kind::folder) rec_.folderSyncs.push_back(event(call));
            return;
        }
        if (n == "sync" || n == "syncfs") return (void)rec_.wholeSyncs.push_back(event(call));
        if (n == "sync_file_range") return;  // persists no metadata: the model counts it as nothing
        if (n == "rename" || n == "renameat" || n == "renameat2") {
            const bool at = n != "rename";
            if (n == "renameat2" && arg(4).find("EXCHANGE") != std::string::npos) unmodelled(call);
            const auto from = folderName(at ? resolve(call, arg(0), arg(1)) : resolve(call, "AT_FDCWD", arg(0)));
            const auto to = folderName(at ? resolve(call, arg(2), arg(3)) : resolve(call, "AT_FDCWD", arg(1)));
            if (!from && !to) return;
            if (!from || !to) unmodelled(call);
            inodeOf(*from, call);
            names_[*to] = names_[*from];
            names_.erase(*from);
            return nameOp(call, NameChange::rename, *from, *to);
        }
        if (n == "unlink" || n == "unlinkat") {
            const auto name = folderName(n == "unlink" ? resolve(call, "AT_FDCWD", arg(0)) : resolve(call, arg(0), arg(1)));
            if (!name) return;
            if (n == "unlinkat" && arg(2).find("REMOVEDIR") != std::string::npos) unmodelled(call);
            inodeOf(*name, call);
            names_.erase(*name);
            return nameOp(call, NameChange::remove, *name, "");
        }
        if (n == "link" || n == "linkat") {
            const bool at = n == "linkat";
            const auto from = folderName(at ? resolve(call, arg(0), arg(1)) : resolve(call, "AT_FDCWD", arg(0)));
            const auto to = folderName(at ? resolve(call, arg(2), arg(3)) : resolve(call, "AT_FDCWD", arg(1)));
            if (!from && !to) return;
            if (!from || !to) unmodelled(call);
            names_[*to] = inodeOf(*from, call);
            return nameOp(call, NameChange::link, *from, *to);
        }
        if (n == "symlink" || n == "symlinkat" || n == "mkdir" || n == "mkdirat" || n == "rmdir" || n == "mknod" ||
            n == "mknodat") {
            const std::string& path = n == "symlink" ? arg(1) : n == "symlinkat" ? arg(2) : n.ends_with("at") ? arg(1) : arg(0);
            const std::string dir = n == "symlinkat" ? arg(1) : n.ends_with("at") ? arg(0) : "AT_FDCWD";
            if (folderName(resolve(call, dir, path))) unmodelled(call);
            return;
        }
        if (n == "copy_file_range" || n == "sendfile" || n == "splice") {
            for (std::size_t i : {std::size_t{0}, n == "sendfile" ? std::size_t{1} : std::size_t{2}}) {
                if (Fd* fd = find(call, fdArg(i)); fd && fd->kind != Kind::outside && fd->kind != Kind::terminal) unmodelled(call);
            }
            return;
        }
    }

    // The end of the run; status 0 acknowledges everything kept.
    Recording finish(int status) {
        rec_.finalFiles = keptFiles();
        if (status == 0) rec_.acks.push_back({rec_.events, "the end with status 0", rec_.finalFiles});
        return std::move(rec_);
    }

private:
    enum class Kind { terminal, outside, folder, file };
    struct Fd {
        Kind kind = Kind::outside;
        std::string path;
        int inode = -1;
        bool append = false;
        std::shared_ptr<long long> offset = std::make_shared<long long>(0);
    };

    [[noreturn]] static void unmodelled(const trace::Call& call) {
        throw std::runtime_error("a call the power-cut model does not cover: " + call.line);
    }

    int newInode(std::string bytes) {
        rec_.initialData.push_back(bytes);
        rec_.pieces.emplace_back();
        rec_.syncs.emplace_back();
        content_.push_back(std::move(bytes));
        return static_cast<int>(content_.size()) - 1;
    }

    std::size_t event(const trace::Call& call) {
        rec_.described.push_back(call.line);
        return rec_.events++;
    }

    std::map<int, Fd>& fds(const trace::Call& call) {
        auto [it, fresh] = tables_.try_emplace(call.pid);
        if (fresh) {
            for (int fd : {0, 1, 2}) it->second[fd].kind = Kind::terminal;
        }
        return it->second;
    }

    Fd* find(const trace::Call& call, int fd) {
        auto& table = fds(call);
        auto it = table.find(fd);
        return it == table.end() ? nullptr : &it->second;
    }

    void copyFd(const trace::Call& call, int from, int to) {
        Fd* source = find(call, from);
        if (source == nullptr) return;
        Fd copy = *source;
        fds(call)[to] = copy;
    }

    static std::string normal(std::string path) {
        for (std::size_t at; (at = path.find("//")) != std::string::npos;) path.erase(at, 1);
        for (std::size_t at; (at = path.find("/./")) != std::string::npos;) path.erase(at, 2);
        if (path.size() > 1 && path.back() == '/') path.pop_back();
        if (path.ends_with("/.")) path.resize(path.size() - 2);
        return path;
    }

    std::string resolve(const trace::Call& call, const std::string& dirArg, const std::string& pathArg) {
        const std::string path = trace::bytesOf(pathArg);
        if (path.starts_with("/")) return normal(path);
        std::string base;
        if (dirArg == "AT_FDCWD") {
            char cwd[4096];
            base = ::getcwd(cwd, sizeof cwd) ? cwd : "";
        } else if (Fd* dir = find(call, std::stoi(dirArg))) {
            base = dir->path;
        }
        return normal(base + "/" + path);
    }

    // The name within the data folder, or nothing for a path outside it.
    std::optional<std::string> folderName(const std::string& path) const {
        if (!path.starts_with(folder_ + "/")) return std::nullopt;
        std::string name = path.substr(folder_.size() + 1);
        if (name.empty() || name.find('/') != std::string::npos || name == "..")
            throw std::runtime_error("a path below the data folder the model does not cover: " + path);
        return name;
    }

    int inodeOf(const std::string& name, const trace::Call& call) {
        auto it = names_.find(name);
        if (it == names_.end()) throw std::runtime_error("a file the record does not know: " + name + " in " + call.line);
        return it->second;
    }

    void nameOp(const trace::Call& call, NameChange kind, std::string name, std::string target, int inode = -1) {
        rec_.nameOps.push_back({event(call), kind, std::move(name), std::move(target), inode});
    }

    void opened(const trace::Call& call, const std::string& dirArg, const std::string& pathArg, const std::string& flags) {
        Fd fd;
        fd.path = resolve(call, dirArg, pathArg);
        fd.append = flags.find("O_APPEND") != std::string::npos;
        if (fd.path == folder_) {
            fd.kind = Kind::folder;
        } else if (fd.path.starts_with("/dev/pts/") || fd.path == "/dev/tty") {
            fd.kind = Kind::terminal;  // the screen, opened again for writes of its own
        } else if (auto name = folderName(fd.path)) {
            fd.kind = Kind::file;
            if (names_.contains(*name)) {
                fd.inode = names_[*name];
                if (flags.find("O_TRUNC") != std::string::npos && !content_[static_cast<std::size_t>(fd.inode)].empty())
                    resized(call, fd.inode, 0);
            } else if (flags.find("O_CREAT") != std::string::npos) {
                fd.inode = newInode("");
                names_[*name] = fd.inode;
                nameOp(call, NameChange::create, *name, "", fd.inode);
            } else {
                throw std::runtime_error("opened a file the record does not know: " + call.line);
            }
        }
        fds(call)[static_cast<int>(call.result)] = fd;
    }

    Files keptFiles() const {
        Files files;
        for (const std::set<std::string>* set : {&databases_, &wholeFiles_}) {
            for (const std::string& name : *set) {
                auto it = names_.find(name);
                files[name] = it == names_.end() ? Content() : Content(content_[static_cast<std::size_t>(it->second)]);
            }
        }
        return files;
    }

    void resized(const trace::Call& call, int inode, std::uint64_t size) {
        Piece piece{event(call), size, "", true};
        layPiece(content_[static_cast<std::size_t>(inode)], piece);
        rec_.pieces[static_cast<std::size_t>(inode)].push_back(std::move(piece));
    }

    void written(const trace::Call& call, int fdNumber, const std::string& bytes, std::optional<std::uint64_t> at) {
        Fd* fd = find(call, fdNumber);
        if (fd == nullptr || fd->kind == Kind::outside) return;
        if (fd->kind == Kind::terminal) return shown(call, bytes);
        if (fd->kind == Kind::folder) unmodelled(call);
        std::string& content = content_[static_cast<std::size_t>(fd->inode)];
        std::uint64_t offset = at ? *at : fd->append ? content.size() : static_cast<std::uint64_t>(*fd->offset);
        if (!at) *fd->offset = static_cast<long long>(offset + bytes.size());
        if (bytes.empty()) return;
        const std::size_t e = event(call);
        for (std::uint64_t done = 0; done < bytes.size();) {
            const std::uint64_t start = offset + done;
            const std::uint64_t take = std::min<std::uint64_t>(bytes.size() - done, kBlock - start % kBlock);
            Piece piece{e, start, bytes.substr(done, take)};
            layPiece(content, piece);
            rec_.pieces[static_cast<std::size_t>(fd->inode)].push_back(std::move(piece));
            done += take;
        }
        for (const std::string& name : databases_) {
            auto it = names_.find(name);
            if (it == names_.end() || it->second != fd->inode) continue;
            for (std::uint64_t slot = offset / kSlot; slot * kSlot < offset + bytes.size(); ++slot)
                rec_.slotWrites[name].push_back({e, slot, slotImage(content, slot)});
        }
    }

    // Terminal output: an acknowledging text that comes into view is an event.
    void shown(const trace::Call& call, const std::string& bytes) {
        vterm_input_write(vt_, bytes.data(), bytes.size());
        const std::string screen = screenText();
        for (std::size_t i = 0; i < ackTexts_.size(); ++i) {
            const bool visible = screen.find(ackTexts_[i]) != std::string::npos;
            if (visible && !shown_[i]) {
                const std::size_t e = event(call);
                rec_.described.back() = "the screen shows \"" + ackTexts_[i] + "\"";
                rec_.acks.push_back({e + 1, "\"" + ackTexts_[i] + "\" on the screen", keptFiles()});
            }
            shown_[i] = visible;
        }
    }

    // The screen's rows, one line each; anything outside ASCII as '?'.
    std::string screenText() const {
        std::string text;
        for (int row = 0; row < 25; ++row) {
            for (int column = 0; column < 80; ++column) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
                const uint32_t c = cell.chars[0];
                text.push_back(c == 0 ? ' ' : c < 128 ? static_cast<char>(c) : '?');
            }
            text.push_back('\n');
        }
        return text;
    }

    std::string folder_;
    std::set<std::string> databases_, wholeFiles_;
    std::vector<std::string> ackTexts_;
    std::vector<bool> shown_;
    Recording rec_;
    std::map<std::string, int> names_;
    std::vector<std::string> content_;
    std::map<pid_t, std::map<int, Fd>> tables_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
};

// ---- the states of a crash point --------------------------------------

// The event of the last sync before c that covers the file, 0 for none:
// pieces with an event before it are certain.
inline std::size_t certainBefore(const Recording& r, int inode, std::size_t c) {
    std::size_t last = 0;
    for (std::size_t e : r.syncs[static_cast<std::size_t>(inode)])
        if (e < c) last = std::max(last, e + 1);
    for (std::size_t e : r.wholeSyncs)
        if (e < c) last = std::max(last, e + 1);
    return last;
}

// How many of the name changes before c are certain, and how many were made.
inline std::pair<std::size_t, std::size_t> nameChanges(const Recording& r, std::size_t c) {
    std::size_t synced = 0;
    for (std::size_t e : r.folderSyncs)
        if (e < c) synced = std::max(synced, e + 1);
    for (std::size_t e : r.wholeSyncs)
        if (e < c) synced = std::max(synced, e + 1);
    std::size_t certain = 0, made = 0;
    for (const NameOp& op : r.nameOps) {
        if (op.event < synced) ++certain;
        if (op.event < c) ++made;
    }
    return {certain, made};
}

// The names after the first `count` name changes.
inline std::map<std::string, int> namesAfter(const Recording& r, std::size_t count) {
    std::map<std::string, int> names = r.initialNames;
    for (std::size_t i = 0; i < count; ++i) {
        const NameOp& op = r.nameOps[i];
        switch (op.kind) {
        case NameChange::create: names[op.name] = op.inode; break;
        case NameChange::rename: names[op.target] = names.at(op.name); names.erase(op.name); break;
        case NameChange::remove: names.erase(op.name); break;
        case NameChange::link: names[op.target] = names.at(op.name); break;
        }
    }
    return names;
}

// What a file holds at crash point c: its certain pieces, and of the others
// those `chosen` picks (by their place among the uncertain ones).
inline std::string contentOf(const Recording& r, int inode, std::size_t c,
                             const std::function<bool(std::size_t)>& chosen) {
    const std::size_t certain = certainBefore(r, inode, c);
    std::string content = r.initialData[static_cast<std::size_t>(inode)];
    std::size_t uncertain = 0;
    for (const Piece& piece : r.pieces[static_cast<std::size_t>(inode)]) {
        if (piece.event >= c) break;
        if (piece.event < certain || chosen(uncertain++)) layPiece(content, piece);
    }
    return content;
}

inline std::size_t uncertainPieces(const Recording& r, int inode, std::size_t c) {
    const std::size_t certain = certainBefore(r, inode, c);
    std::size_t count = 0;
    for (const Piece& piece : r.pieces[static_cast<std::size_t>(inode)])
        if (piece.event >= certain && piece.event < c) ++count;
    return count;
}

// The whole-file states of a file at c: the uncertain pieces up to each
// point in their order, and all of them but any one.
inline std::vector<std::string> fileStates(const Recording& r, int inode, std::size_t c) {
    const std::size_t m = uncertainPieces(r, inode, c);
    std::vector<std::string> states;
    for (std::size_t j = 0; j <= m; ++j) states.push_back(contentOf(r, inode, c, [j](std::size_t i) { return i < j; }));
    for (std::size_t k = 0; k + 1 < m; ++k) states.push_back(contentOf(r, inode, c, [k](std::size_t i) { return i != k; }));
    std::sort(states.begin(), states.end());
    states.erase(std::unique(states.begin(), states.end()), states.end());
    return states;
}

// Every image a slot of the file can hold at c: its certain content with
// any subset of the uncertain pieces that touch the slot laid over it.
inline std::set<std::string> slotStates(const Recording& r, int inode, std::size_t c, std::uint64_t slot) {
    const std::size_t certain = certainBefore(r, inode, c);
    const std::uint64_t start = slot * kSlot, end = start + kSlot;
    std::string base = slotImage(r.initialData[static_cast<std::size_t>(inode)], slot);
    std::vector<const Piece*> uncertain;
    auto lay = [&](std::string& image, const Piece& piece) {
        if (piece.resize) {
            if (piece.offset < end) std::fill(image.begin() + static_cast<std::ptrdiff_t>(std::max(piece.offset, start) - start), image.end(), '\0');
            return;
        }
        const std::uint64_t from = std::max(start, piece.offset), to = std::min(end, piece.offset + piece.bytes.size());
        for (std::uint64_t at = from; at < to; ++at) image[at - start] = piece.bytes[at - piece.offset];
    };
    for (const Piece& piece : r.pieces[static_cast<std::size_t>(inode)]) {
        if (piece.event >= c) break;
        const bool touches = piece.resize ? piece.offset < end : piece.offset < end && piece.offset + piece.bytes.size() > start;
        if (!touches) continue;
        if (piece.event < certain) lay(base, piece);
        else uncertain.push_back(&piece);
    }
    if (uncertain.size() > 12) throw std::runtime_error("too many unsynced writes to one slot for the model");
    std::set<std::string> images;
    for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << uncertain.size()); ++mask) {
        std::string image = base;
        for (std::size_t i = 0; i < uncertain.size(); ++i)
            if (mask & (std::uint64_t{1} << i)) lay(image, *uncertain[i]);
        images.insert(image);
    }
    return images;
}

// The last acknowledgement in force at c, nullptr for none.
inline const Ack* ackAt(const Recording& r, std::size_t c) {
    const Ack* last = nullptr;
    for (const Ack& ack : r.acks)
        if (ack.appliesFrom <= c) last = &ack;
    return last;
}

}  // namespace zolt::test::powercut
