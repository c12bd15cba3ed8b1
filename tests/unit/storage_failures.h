#pragma once
// Helpers of the storage tests: failures turned into exceptions so a test
// sees the error number and the call site, and raw file access by path. The
// scratch drive is test::StorageDrive (tests/support/temp_drive.h).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_drive.h"

namespace zolt::testing {

struct StorageError {
    int number;
    unsigned line;
    std::string note;
};

[[noreturn]] inline void throwingHandler(int errorNumber, std::source_location where, std::string_view note) {
    throw StorageError{errorNumber, static_cast<unsigned>(where.line()), std::string(note)};
}

// The error number the call raises, 0 when it raises none.
template <class Call>
int failureOf(Call&& call) {
    try {
        call();
    } catch (const StorageError& e) {
        return e.number;
    }
    return 0;
}

inline std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline long long fileSize(const std::string& path) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<long long>(size);
}

inline void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zolt::testing
