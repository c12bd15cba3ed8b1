/*
 * Turns screens into fixed-size binary records and back, so that another program can show them.
 * writeFrames and readFrames must agree on the order of the bytes, since the file has no header or
 * version. ScreensFile wraps the writing in a temporary file that lives as long as the object.
 */
#include "bench/support/frames.h"

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace zolt::bench {
namespace {

// 3 cursor bytes and 2 for each of 2000 cells: 4003 bytes a screen.
constexpr std::size_t kFrameBytes = 3 + 2 * kRows * kColumns;

}  // namespace

void writeFrames(const std::string& path, const std::vector<Frame>& frames) {
    std::string bytes;
    bytes.reserve(frames.size() * kFrameBytes);
    for (const Frame& f : frames) {
        bytes += static_cast<char>(f.cursorRow);
        bytes += static_cast<char>(f.cursorColumn);
        bytes += static_cast<char>(f.cursorVisible ? 1 : 0);
        for (const Cell& c : f.cells) {
            bytes += static_cast<char>(c.code);
            bytes += static_cast<char>(c.attribute);
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<Frame> readFrames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // A file that cannot be opened also reads as 0 bytes, which would pass the size test, hence
    // the separate is_open. An existing empty file gives no screens.
    if (!in.is_open() || bytes.size() % kFrameBytes != 0) throw std::runtime_error("not a file of screens: " + path);
    std::vector<Frame> frames(bytes.size() / kFrameBytes);
    std::size_t at = 0;
    // Each call moves on by one byte, so the reads below must keep the order of the writes. The
    // size test above keeps them in range.
    auto next = [&] { return static_cast<uint8_t>(bytes[at++]); };
    for (Frame& f : frames) {
        f.cursorRow = next();
        f.cursorColumn = next();
        f.cursorVisible = next() != 0;
        for (Cell& c : f.cells) {
            c.code = next();
            c.attribute = next();
        }
    }
    return frames;
}

ScreensFile::ScreensFile(const std::vector<Frame>& frames) {
    // mkstemp writes the chosen name over the X's in name_, so name() gives the real path from
    // here on.
    const int fd = mkstemp(name_);
    if (fd < 0) throw std::runtime_error("mkstemp");
    close(fd);
    try {
        writeFrames(name_, frames);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the file is
        // removed here.
        unlink(name_);
        throw;
    }
}

ScreensFile::~ScreensFile() { unlink(name_); }

}  // namespace zolt::bench
