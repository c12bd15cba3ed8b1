#pragma once
// Private to storage: an open file's entry in the file table, record file or
// text file, and the table's own work on its entries (file_table.cpp); the
// writes of a text file's bytes (text_output.cpp).
#include <array>
#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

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

// Closes a file of either kind, text files flushed first.
void closeFile(int fileNumber, std::source_location where);

// The permission bits a text file written now may have at most: those that
// every record file open at this moment has (what it is made from); with
// none open, those of both databases.
unsigned sourceModeLimit();

// TextOutputFile::open; a `wholeOnly` file (a backup) is never written in
// place of a regular file (see replacement.h): a folder that refuses its
// temporary file fails the open, and any end before its close removes it.
void openText(std::string_view path, int fileNumber, bool wholeOnly, std::source_location where);

// Writes out a text file's buffer; failures raised as any transfer's.
void flushText(int fileNumber, OpenFile& file, std::source_location where);

// Writes the bytes to a text file at once, after its buffer: a copy in whole
// chunks rather than buffer-sized pieces. Failures raised as flushText's.
void writeTextThrough(int fileNumber, OpenFile& file, std::string_view bytes, std::source_location where);

}  // namespace zolt::detail
