#pragma once
// Record files: random-access files of 128-byte slots, addressed by slot
// number from 1, open under a number of the file table (file_table.h).
//
// One positioned read or write per transfer, no cache, no buffering: a record
// is in the file when write returns. A transfer of slot n moves the L bytes of
// the record type from byte (n - 1) * 128; the slot tail is never touched.
// Failures are raised through the failure handler (failure.h).
#include <cstdint>
#include <source_location>
#include <span>
#include <string_view>

namespace zolt {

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

// A record file open under the lowest free file number for as long as the
// object lives: it closes itself at the end of its scope, or at close().
// Every end of a program (F8, the fatal path, a signal) leaves it to
// closeAllFiles, as it does every open file, and so does a failure that
// unwinds through the scope: it is closed only on the way the code reads.
class OpenRecordFile {
public:
    explicit OpenRecordFile(std::string_view path, std::source_location where = std::source_location::current());
    ~OpenRecordFile();
    OpenRecordFile(const OpenRecordFile&) = delete;
    OpenRecordFile& operator=(const OpenRecordFile&) = delete;

    int number() const { return number_; }
    // Closed before the end of the scope, where the order of the closes asks for it.
    void close();

private:
    int number_ = 0;  // 0 once closed
    int unwinding_;   // the exceptions under way when it was opened
};

}  // namespace zolt
