#pragma once
// A byte-for-byte copy of a file (the book file's backup before a migration).
#include <source_location>
#include <string_view>

namespace zolt {

// Copies the file `from` byte for byte to `to`, which is replaced whole as a
// text file is (text_output.h), and synced; only the whole copy takes the old
// one's place, whatever ends the program on the way. A missing or empty
// `from` (or one that is not a regular file) is not copied: false. Failures
// are raised as a transfer's.
bool copyFile(std::string_view from, std::string_view to,
              std::source_location where = std::source_location::current());

}  // namespace zolt
