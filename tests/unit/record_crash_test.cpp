// A writer killed at a random moment leaves whole records: a child rewrites
// the slots of a file in a loop, acknowledging each write through a pipe,
// and is killed with SIGKILL after a number of writes drawn from a fixed seed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>
#include <vector>

#include "storage/data_folder.h"
#include "storage/failure.h"
#include "storage/record_file.h"
#include "storage/records.h"
#include "storage_failures.h"

namespace zolt {
namespace {

constexpr int kSlots = 64;

// Write number w goes to slot (w - 1) % kSlots + 1; every byte of its record
// follows from w, so a record mixed from two writes cannot pass for one.
BookRecord versioned(uint32_t w) {
    BookRecord book;
    auto slot = static_cast<int16_t>((w - 1) % kSlots + 1);
    book.setCode(slot);
    for (std::size_t i = 0; i < 4; ++i) book.bytes[2 + i] = static_cast<uint8_t>(w >> (8 * i));
    for (std::size_t i = 6; i < BookRecord::kSize; ++i) {
        book.bytes[i] = static_cast<uint8_t>(w * 31 + i * 7 + static_cast<uint32_t>(slot));
    }
    return book;
}

uint32_t versionOf(const uint8_t* record) {
    uint32_t w = 0;
    for (std::size_t i = 0; i < 4; ++i) w |= static_cast<uint32_t>(record[2 + i]) << (8 * i);
    return w;
}

[[noreturn]] void childFailure(int errorNumber, std::source_location, std::string_view) { _exit(10 + errorNumber % 100); }

[[noreturn]] void writeForever(int ackFd) {
    setStorageFailureHandler(childFailure);
    RecordFile::open(paths::books, 1);
    for (uint32_t w = 1; w < 50'000'000; ++w) {
        BookRecord book = versioned(w);
        RecordFile::write(1, book.code(), book.data());
        while (::write(ackFd, &w, sizeof w) < 0 && errno == EINTR) {
        }
    }
    _exit(0);
}

// Never leaves the writer running, whatever assertion ends the test.
struct Reaper {
    pid_t pid;
    int status = 0;
    void reap() {
        if (pid > 0) ::waitpid(pid, &status, 0);
        pid = -1;
    }
    ~Reaper() {
        if (pid > 0) ::kill(pid, SIGKILL);
        reap();
    }
};

TEST(RecordCrash, KilledWriterLeavesWholeRecords) {
    setStorageFailureHandler(testing::throwingHandler);
    for (unsigned seed : {11u, 23u, 37u, 41u, 59u, 73u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        test::StorageDrive drive;
        std::mt19937 random(seed);
        const uint32_t killAfter = std::uniform_int_distribution<uint32_t>(1, 3000)(random);

        int ack[2];
        ASSERT_EQ(::pipe2(ack, O_CLOEXEC), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ack[0]);
            writeForever(ack[1]);
        }
        ::close(ack[1]);
        Reaper writer{pid};

        std::map<int, uint32_t> lastAcked;  // slot -> last write acknowledged there
        uint32_t acked = 0;
        uint32_t w;
        ssize_t n;
        while ((n = ::read(ack[0], &w, sizeof w)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n != static_cast<ssize_t>(sizeof w)) break;
            acked = w;
            lastAcked[static_cast<int>((w - 1) % kSlots + 1)] = w;
            if (acked == killAfter) ::kill(pid, SIGKILL);
        }
        ::close(ack[0]);
        ASSERT_EQ(n, 0);
        writer.reap();
        ASSERT_TRUE(WIFSIGNALED(writer.status) && WTERMSIG(writer.status) == SIGKILL)
            << "status " << writer.status;

        std::vector<uint8_t> bytes = testing::fileBytes(drive.path("biblio.004"));
        ASSERT_TRUE(bytes.empty() || bytes.size() % 128 == 112) << bytes.size();
        const std::size_t slots = bytes.empty() ? 0 : bytes.size() / 128 + 1;
        ASSERT_GE(slots, std::min<std::size_t>(acked, kSlots));
        for (std::size_t slot = 1; slot <= slots; ++slot) {
            const uint8_t* record = bytes.data() + (slot - 1) * 128;
            uint32_t version = versionOf(record);
            BookRecord expected = versioned(version);
            ASSERT_EQ(expected.code(), static_cast<int16_t>(slot));
            ASSERT_TRUE(std::equal(expected.bytes.begin(), expected.bytes.end(), record)) << "slot " << slot;
            // Nothing acknowledged is lost; at most the write in flight is extra.
            ASSERT_GE(version, lastAcked[static_cast<int>(slot)]) << "slot " << slot;
            ASSERT_LE(version, acked + 1) << "slot " << slot;
        }
    }
}

}  // namespace
}  // namespace zolt
