#pragma once
// Helpers of the storage tests: a scratch drive (a temporary directory named
// by ZOLT_DRIVE, holding the folder zolt/), raw file access, and failures
// turned into exceptions so a test sees the error number and the call site.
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

#include "storage/record_file.h"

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

class TempDrive {
public:
    explicit TempDrive(bool withFolder = true, std::string_view folder = "zolt") {
        std::string pattern = (std::filesystem::temp_directory_path() / "zolt-drive-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        root_ = pattern;
        if (withFolder) std::filesystem::create_directory(root_ + "/" + std::string(folder));
        ::setenv("ZOLT_DRIVE", root_.c_str(), 1);
    }
    ~TempDrive() {
        closeAllFiles();
        ::unsetenv("ZOLT_DRIVE");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    const std::string& root() const { return root_; }
    std::string file(std::string_view name) const { return root_ + "/zolt/" + std::string(name); }

private:
    std::string root_;
};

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
