// Running out of memory. A program that cannot get the memory it needs to
// start writes only the failure's text on a line of its own (no report line,
// no location, no key awaited); once started, the runtime's call for memory
// it cannot give ends the program on the report of "Memoria esaurita".
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"

namespace {
bool refuseLargeBlocks = false;
}  // namespace

// With refuseLargeBlocks set, a nothrow request of 64 KiB or more fails, as on
// a machine with no memory to spare; otherwise the library's own allocator.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (refuseLargeBlocks && size >= 64 * 1024) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace zolt {
namespace {

// Standard output to a file, standard input from /dev/null: a batch run.
void redirect(const std::string& out) {
    const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int none = ::open("/dev/null", O_RDONLY);
    ::dup2(file, STDOUT_FILENO);
    ::dup2(none, STDIN_FILENO);
}

std::string transcriptPath() {
    return (std::filesystem::temp_directory_path() / ("zolt-memory-" + std::to_string(::getpid()) + ".txt")).string();
}

std::string takeTranscript(const std::string& out) {
    std::ifstream in(out, std::ios::binary);
    std::string written{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove(out);
    return written;
}

TEST(OutOfMemoryDeathTest, NoMemoryAtTheStartWritesOnlyTheText) {
    const std::string out = transcriptPath();
    EXPECT_EXIT(
        {
            redirect(out);
            refuseLargeBlocks = true;
            console().start("zolt04");
            std::_Exit(99);  // started after all
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(takeTranscript(out), "Memoria esaurita\n");
}

// What the runtime does when an allocation finds no memory: it calls the new
// handler, which must end the program on the fatal path, files closed.
TEST(OutOfMemoryDeathTest, MemoryRunningOutLaterIsTheFatalReport) {
    const std::string out = transcriptPath();
    EXPECT_EXIT(
        {
            redirect(out);
            console().start("zolt04");
            console().writeText("pronto", true);
            const std::new_handler handler = std::get_new_handler();
            if (handler != nullptr) handler();
            std::_Exit(99);  // no handler, or one that came back
        },
        testing::ExitedWithCode(1), "");
    const std::string written = takeTranscript(out);
    const std::string start = "pronto\n\nMemoria esaurita nel modulo ZOLT04   all'indirizzo ";
    ASSERT_EQ(written.substr(0, start.size()), start) << written;
    EXPECT_EQ(written.size(), start.size() + 10) << written;  // XXXX:XXXX and the line end
    EXPECT_TRUE(written.ends_with("\n"));
}

}  // namespace
}  // namespace zolt
