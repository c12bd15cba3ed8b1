#pragma once
// Text files written by the programs (the exports): bytes as they are,
// collected in a 512-byte buffer written out when full and on close, under a
// number of the file table.
//
// An existing regular file (the target of a symbolic link, the link kept) is
// replaced only by a whole new one: the bytes go to a temporary file of an
// unpredictable name beside it (see replacement.h), which close syncs and
// renames over it. It gets at most the permission bits of the record files
// open as it is opened (what it is made from). A failure on the way removes
// that file and leaves the old one as it was; closeAllFiles on any other way
// out (F8, an ending signal) puts what was written in place. A FIFO or a
// device is written directly.
#include <initializer_list>
#include <source_location>
#include <string_view>

namespace zolt {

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

}  // namespace zolt
