// A program that cannot get the memory it needs to start: only the failure's
// text on a line of its own, no report line, no location, no key awaited.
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

TEST(StartFailureDeathTest, NoMemoryAtTheStartWritesOnlyTheText) {
    const std::string out = (std::filesystem::temp_directory_path() /
                             ("zolt-start-" + std::to_string(::getpid()) + ".txt")).string();
    EXPECT_EXIT(
        {
            const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int none = ::open("/dev/null", O_RDONLY);
            ::dup2(file, STDOUT_FILENO);
            ::dup2(none, STDIN_FILENO);
            refuseLargeBlocks = true;
            console().start("zolt04");
            std::_Exit(99);  // started after all
        },
        testing::ExitedWithCode(1), "");
    std::ifstream in(out, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove(out);
    EXPECT_EQ(written, "Memoria esaurita\n");
}

}  // namespace
}  // namespace zolt
