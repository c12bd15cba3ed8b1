#pragma once
// Random-access files of 128-byte slots, addressed by slot number from 1, and
// the process-wide table of open files by file number (1-255).
//
// One positioned read or write per transfer, no cache, no buffering: a record
// is in the file when write returns. A transfer of slot n moves the L bytes of
// the record type from byte (n - 1) * 128; the slot tail is never touched.
//
// Failures are reported through the failure handler (the programs wire it to
// their fatal error path); it never returns. Storage knows nothing of the screen.
#include <cstdint>
#include <initializer_list>
#include <source_location>
#include <span>
#include <string_view>

namespace zolt {

// The note is one plain line for the person at the desk, empty when there is
// nothing more to say: for a missing folder the folder looked for (full path)
// and how to make it or choose another, for a refused file the file.
using StorageFailure = void (*)(int errorNumber, std::source_location where, std::string_view note);
void setStorageFailureHandler(StorageFailure handler);
// Work on a file that has to wait for someone else (a FIFO without a reader
// yet, or whose reader is slow) waits through this, so that the program goes
// on serving its keys and signals meanwhile; it may end the program. It
// returns once `fd` can be written (fd >= 0) or timeoutMs passed (-1: no
// limit). Without one set, the host is waited for plainly.
using StorageWait = void (*)(int fd, int timeoutMs);
void setStorageWaitHandler(StorageWait handler);

// Raises a failure through the handler (also used by the record field rules).
// hostPath: the file concerned, or the folder for a missing folder.
[[noreturn]] void storageFailure(int errorNumber, std::source_location where, std::string_view hostPath = {});

class RecordFile {
public:
    // 128 divides 512 and every slot starts at a multiple of 128, so a slot
    // never crosses a 512-byte sector boundary, nor a page boundary: a record
    // write lands in one sector, which the disk writes whole or not at all,
    // and in one page, which the kernel copies in one piece even when the
    // writer is killed. So a record survives a crash or a power cut whole:
    // old or new, never torn.
    static constexpr int kSlotSize = 128;
    static constexpr int64_t kMaxSlot = 33'554'432;

    // Opens or creates the file ("\zolt\NAME", see data_folder.h) for reading and
    // writing, falling back to writing alone, then reading alone.
    static void open(std::string_view path, int fileNumber,
                     std::source_location where = std::source_location::current());
    // A slot wholly or partly beyond the end reads as zero bytes.
    static void read(int fileNumber, int64_t slot, std::span<uint8_t> record,
                     std::source_location where = std::source_location::current());
    static void write(int fileNumber, int64_t slot, std::span<const uint8_t> record,
                      std::source_location where = std::source_location::current());
    // Makes the file's data durable (fdatasync): a saved record survives a power cut.
    static void sync(int fileNumber, std::source_location where = std::source_location::current());
    // A save: write and sync under a write lock on the slot's 128 bytes, so
    // that a copy of the whole file made under a read lock (see
    // snapshot.h) holds each slot as some save left it. The save waits for
    // such a copy, a few milliseconds; a lock held for longer than
    // kSaveLockWaitMs by someone else is "Permesso negato", nothing written.
    static void save(int fileNumber, int64_t slot, std::span<const uint8_t> record,
                     std::source_location where = std::source_location::current());
    static constexpr int kSaveLockWaitMs = 10'000;
    // A write lock on the whole file until it is closed, for a writer that
    // rewrites it slot by slot (the migration): a copy is made before it or
    // after it, never halfway. Waited for as a save's.
    static void lockWhole(int fileNumber, std::source_location where = std::source_location::current());
    // A number that is not open is ignored.
    static void close(int fileNumber);
};

// A text file opened for writing, bytes as they are, collected in a 512-byte
// buffer written out when full and on close. An existing regular file (the
// target of a symbolic link, the link kept) is replaced only by a whole new
// one: the bytes go to a temporary file of an unpredictable name beside it
// (see replacement.h), which close syncs and renames over it. It gets at most
// the permission bits of the record files open as it is opened (what it is
// made from). A failure on the way removes that file and leaves the old
// one as it was; closeAllFiles on any other way out (F8, an ending signal)
// puts what was written in place. A FIFO or a device is written directly.
class TextOutputFile {
public:
    static void open(std::string_view path, int fileNumber,
                     std::source_location where = std::source_location::current());
    static void write(int fileNumber, std::string_view bytes,
                      std::source_location where = std::source_location::current());
    static void close(int fileNumber, std::source_location where = std::source_location::current());
    // Removes the temporary files that runs killed before their end left for
    // these paths; one still being written by a running program is kept.
    static void removeLeftovers(std::initializer_list<std::string_view> paths);
};

// Copies the file `from` byte for byte to `to`, which is replaced whole as a
// text file is, and synced; only the whole copy takes the old one's place,
// whatever ends the program on the way. A missing or empty `from` (or one
// that is not a regular file) is not copied: false. Failures are raised as
// a transfer's.
bool copyFile(std::string_view from, std::string_view to,
              std::source_location where = std::source_location::current());

class FileTable {
public:
    // The lowest file number that no open file holds.
    static int nextFreeFileNumber();
    // Closes every open file (text files flushed first), then has all data
    // written by the program reach the disk (fsync), that of files closed
    // before included, so no end of a program loses anything.
    static void closeAllFiles();
};

inline int nextFreeFileNumber() { return FileTable::nextFreeFileNumber(); }
inline void closeAllFiles() { FileTable::closeAllFiles(); }

}  // namespace zolt
