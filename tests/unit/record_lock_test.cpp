// A save's record lock against a copy's read lock on the whole file: each
// waits for the other, so a copy made while the manager saves holds every
// slot whole. Locks are taken as another process would, on descriptors of
// their own (open file description locks conflict between threads too).
#include "storage/snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/error_numbers.h"
#include "storage/data_folder.h"
#include "storage/failure.h"
#include "storage/record_file.h"
#include "storage/records.h"
#include "storage_failures.h"

namespace zolt {
namespace {

using testing::failureOf;
using testing::fileBytes;
using testing::writeFileBytes;

constexpr int kSlot = RecordFile::kSlotSize;

// A lock of someone else: its own descriptor, its own open file description.
class ForeignLock {
public:
    ForeignLock(const std::string& path, short type, off_t start, off_t length)
        : fd_(::open(path.c_str(), type == F_RDLCK ? O_RDONLY : O_RDWR)) {
        flock range{};
        range.l_type = type;
        range.l_whence = SEEK_SET;
        range.l_start = start;
        range.l_len = length;
        EXPECT_EQ(::fcntl(fd_, F_OFD_SETLK, &range), 0) << "the test could not take its lock";
    }
    ~ForeignLock() { release(); }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

BookRecord filled(uint8_t byte) {
    BookRecord book;
    book.bytes.fill(byte);
    return book;
}

std::vector<uint8_t> slotBytes(const std::vector<uint8_t>& file, int slot) {
    const auto start = file.begin() + (slot - 1) * kSlot;
    return {start, start + BookRecord::kSize};
}

class RecordLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        setStorageFailureHandler(testing::throwingHandler);
        std::vector<uint8_t> content(2 * kSlot + BookRecord::kSize, 0x11);
        writeFileBytes(drive.path("biblio.004"), content);
    }
    void TearDown() override { setStorageWaitHandler(nullptr); }

    test::StorageDrive drive;
};

TEST_F(RecordLockTest, SaveWaitsForACopyReadingTheFile) {
    ForeignLock copy(drive.path("biblio.004"), F_RDLCK, 0, 0);
    std::atomic<bool> saved = false;
    std::thread saver([&] {
        RecordFile::open(paths::books, 1);
        RecordFile::save(1, 2, filled(0x22).data());
        saved = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(saved) << "the save did not wait for the copy";
    EXPECT_EQ(slotBytes(fileBytes(drive.path("biblio.004")), 2), std::vector<uint8_t>(BookRecord::kSize, 0x11));
    copy.release();
    saver.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(slotBytes(fileBytes(drive.path("biblio.004")), 2), std::vector<uint8_t>(BookRecord::kSize, 0x22));
}

TEST_F(RecordLockTest, CopyWaitsForASaveUnderWayAndSeesItWhole) {
    std::promise<void> halfWritten;
    std::thread saver([&] {
        // A save as the manager makes it, caught between its two halves.
        ForeignLock save(drive.path("biblio.004"), F_WRLCK, kSlot, kSlot);
        const std::vector<uint8_t> record(BookRecord::kSize, 0x33);
        ASSERT_EQ(::pwrite(save.fd(), record.data(), 50, kSlot), 50);
        halfWritten.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_EQ(::pwrite(save.fd(), record.data() + 50, record.size() - 50, kSlot + 50),
                  static_cast<ssize_t>(record.size() - 50));
    });
    halfWritten.get_future().wait();
    const Snapshot copy = takeSnapshot(paths::books, 30'000);
    saver.join();
    ASSERT_EQ(copy.status, Snapshot::Status::taken);
    EXPECT_EQ(slotBytes(copy.bytes, 2), std::vector<uint8_t>(BookRecord::kSize, 0x33));
    EXPECT_EQ(copy.bytes, fileBytes(drive.path("biblio.004")));
}

// Waits that never end are cut short: the wait handler returns at once, so
// the waiting time runs out without a real wait.
TEST_F(RecordLockTest, ALockHeldTooLongRefusesTheSaveAndTheCopy) {
    setStorageWaitHandler([](int, int) {});
    {
        ForeignLock copy(drive.path("biblio.004"), F_RDLCK, 0, 0);
        RecordFile::open(paths::books, 1);
        EXPECT_EQ(failureOf([] { RecordFile::save(1, 1, filled(0x44).data()); }), error::permissionDenied);
        RecordFile::close(1);
        EXPECT_EQ(fileBytes(drive.path("biblio.004")), std::vector<uint8_t>(2 * kSlot + BookRecord::kSize, 0x11));
    }
    {
        ForeignLock save(drive.path("biblio.004"), F_WRLCK, 2 * kSlot, kSlot);
        EXPECT_EQ(takeSnapshot(paths::books, 1000).status, Snapshot::Status::busy);
        // The save's lock is its own slot's: saves of other slots go on.
        RecordFile::open(paths::books, 1);
        EXPECT_EQ(failureOf([] { RecordFile::save(1, 2, filled(0x55).data()); }), 0);
        RecordFile::close(1);
    }
    EXPECT_EQ(takeSnapshot(paths::books, 1000).status, Snapshot::Status::taken);
}

// A writer that rewrites the whole file (the migration) holds it until it
// closes it: a copy waits for the end, never takes it halfway.
TEST_F(RecordLockTest, AWholeFileWriterKeepsCopiesOutUntilItCloses) {
    setStorageWaitHandler([](int, int) {});
    RecordFile::open(paths::books, 1);
    RecordFile::lockWhole(1);
    RecordFile::write(1, 1, filled(0x66).data());
    EXPECT_EQ(takeSnapshot(paths::books, 1000).status, Snapshot::Status::busy);
    RecordFile::write(1, 3, filled(0x66).data());
    RecordFile::close(1);
    const Snapshot copy = takeSnapshot(paths::books, 1000);
    ASSERT_EQ(copy.status, Snapshot::Status::taken);
    EXPECT_EQ(slotBytes(copy.bytes, 3), std::vector<uint8_t>(BookRecord::kSize, 0x66));
    {
        // And it waits for a copy under way, as a save does.
        ForeignLock reading(drive.path("biblio.004"), F_RDLCK, 0, 0);
        RecordFile::open(paths::books, 1);
        EXPECT_EQ(failureOf([] { RecordFile::lockWhole(1); }), error::permissionDenied);
    }
}

// In a folder others may write into, as a desk's shared folder is.
TEST_F(RecordLockTest, ACopyReadsOnlyRegularFilesAndCreatesNothing) {
    ASSERT_EQ(::chmod((drive.root() + "/zolt").c_str(), 0777), 0);
    ASSERT_EQ(::mkfifo(drive.path("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(drive.path("biblio.004").c_str(), drive.path("utenti.004").c_str()), 0);
    ASSERT_EQ(::symlink(drive.path("biblio.004").c_str(), drive.path("altrui.004").c_str()), 0);
    ASSERT_EQ(::lchown(drive.path("altrui.004").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::mkdir(drive.path("biblio.dat").c_str(), 0700), 0);
    struct Case {
        const char* name;
        std::string_view path;
        Snapshot::Status status;
        int errorNumber;
        const char* note;  // a part of the note
    };
    const Case cases[] = {
        {"regular file", paths::books, Snapshot::Status::taken, 0, ""},
        {"one's own link", paths::users, Snapshot::Status::taken, 0, ""},
        {"another's link", "\\zolt\\altrui.004", Snapshot::Status::failed, error::pathAccessError, "altrui.004"},
        {"missing file", "\\zolt\\nessuno.004", Snapshot::Status::missing, 0, ""},
        {"folder", paths::legacyBooks, Snapshot::Status::failed, error::pathAccessError, "non è un file normale"},
        {"FIFO", "\\zolt\\pipe", Snapshot::Status::failed, error::pathAccessError, "non è un file normale"},
        {"missing folder", "\\altro\\biblio.004", Snapshot::Status::failed, error::pathNotFound, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Snapshot copy = takeSnapshot(c.path, 1000);
        EXPECT_EQ(copy.status, c.status);
        EXPECT_EQ(copy.errorNumber, c.errorNumber);
        EXPECT_NE(copy.note.find(c.note), std::string::npos) << copy.note;
        if (c.status == Snapshot::Status::taken) {
            EXPECT_EQ(copy.bytes, fileBytes(drive.path("biblio.004")));
        } else {
            EXPECT_TRUE(copy.bytes.empty());
        }
    }
    EXPECT_FALSE(std::filesystem::exists(drive.path("nessuno.004")));
}

}  // namespace
}  // namespace zolt
