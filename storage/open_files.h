#pragma once
// Private to storage: the table of open files shared by record files and
// text output files, and the mapping of host errors onto error numbers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "common/error_numbers.h"

namespace zolt::detail {

enum class FileKind { record, text };
// What the host granted at open: reading and writing, or one of them alone.
enum class Access { readWrite, writeOnly, readOnly };

struct OpenFile {
    int fd = -1;
    FileKind kind = FileKind::record;
    Access access = Access::readWrite;
    int refusedAccessError = error::pathAccessError;  // raised by a transfer in the direction not granted
    bool unsynced = false;        // written since the last sync
    unsigned mode = 0;            // record files: the permission bits the file had at open
    std::string path;
    // Text files: written as tempName (empty: directly) in the folder of
    // folderFd and renamed over finalName once complete (see replacement.h).
    int folderFd = -1;
    std::string tempName;
    std::string finalName;
    std::string finalPath;        // finalName as walked, for notes
    // A copy that stands for its file only whole (a backup): any end before
    // its close removes it, the old file stays.
    bool wholeOnly = false;
    std::size_t buffered = 0;     // text files: bytes waiting in buffer
    std::array<uint8_t, 512> buffer;
};

inline constexpr int kMaxFileNumber = 255;

// A text file's replacement taken out of its entry, to commit or abandon.
struct Replacement;
Replacement replacementOf(OpenFile& file);

namespace failure = ::zolt::error;

// The open file under a number, nullptr when the number is not open
// (numbers outside 1..255 included).
OpenFile* findFile(int fileNumber);

// The checks every open makes before it touches the host: the number is
// 1..255 and free, the path not empty and a valid name whose folder exists.
// Returns the host path to open.
std::string checkedOpenPath(std::string_view path, int fileNumber, std::source_location where);

// Enters an opened handle in the table; on failure the handle is closed.
OpenFile& enterFile(int fileNumber, int fd, FileKind kind, std::string path,
                    std::source_location where);

// Takes the entry out of the table and closes its handle (no flush; a file
// written since its last sync is synced by closeAllFiles). A text file not
// yet renamed over the file it replaces is removed: the old file stays.
void dropFile(int fileNumber);

// The file is closed and out of the table before "Disco pieno" is raised.
[[noreturn]] void failDiskFull(int fileNumber, std::source_location where);

// Closes a file of either kind, text files flushed first.
void closeFile(int fileNumber, std::source_location where);

// Writes out a text file's buffer; failures raised as any transfer's.
void flushText(int fileNumber, OpenFile& file, std::source_location where);

// Writes the bytes to a text file at once, after its buffer: a copy in whole
// chunks rather than buffer-sized pieces. Failures raised as flushText's.
void writeTextThrough(int fileNumber, OpenFile& file, std::string_view bytes, std::source_location where);

struct RefusedLink;
// A symbolic link that the link rule does not follow (see path_walk.h):
// "Errore di accesso al percorso di ricerca del file", and a note naming the
// link and its owner.
[[noreturn]] void failRefusedLink(const RefusedLink& link, std::source_location where);
std::string refusedLinkNote(const RefusedLink& link);

// The permission bits a text file written now may have at most: those that
// every record file open at this moment has (what it is made from); with
// none open, those of both databases.
unsigned sourceModeLimit();

// File-derived text for a line outside the screen: printable ASCII as it
// is, every other byte (controls, C1 in either form, any UTF-8) as '?'.
std::string shownText(std::string_view text);

// The failure of an open, reported with the file (the folder for a missing one).
[[noreturn]] void failOpen(int err, const std::string& hostPath, std::source_location where);
[[noreturn]] void failCreate(int err, const std::string& hostPath, std::source_location where);

// The note handed up with a failure: the full path and what to do, for the
// failures a person can mend at the desk; empty for the others.
std::string failureNote(int errorNumber, std::string_view hostPath);

// Waits for someone else (see StorageWait): a moment, or until fd is writable.
void waitAMoment(int timeoutMs);
void waitWritable(int fd);

// open(2) retried on EINTR.
int openHandle(const std::string& path, int flags, unsigned mode = 0);

// A write lock on the whole of fd, without waiting: an open file description
// lock, or a record lock of the process on a kernel without those. 0, or the
// errno of the refusal (EAGAIN or EACCES: another holds it).
int lockWholeFile(int fd);
// The same for any range and kind of lock (F_RDLCK, F_WRLCK, F_UNLCK);
// length 0 reaches to the end of the file, however long.
int lockRange(int fd, short type, off_t start, off_t length);

// The folder of a host path: "." for a bare name, "/" for one at the root.
std::string folderOf(std::string_view hostPath);

// Has the entries of the folder (its descriptor; O_PATH will do) reach the
// disk: a file created or renamed there survives a power cut only once its
// folder is synced. 0, or the errno of a sync the file system refused; a
// folder that cannot be opened for it, or a file system that cannot sync
// folders, is not a failure (0).
int syncFolderAt(int folderFd);

namespace hostError {
// Refusals of one access direction that make open try the next one.
bool refusesAccess(int err);
int onOpen(int err);
int onCreate(int err);
int onTransfer(int err);
bool meansDiskFull(int err);
}  // namespace hostError

}  // namespace zolt::detail
