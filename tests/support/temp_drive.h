#pragma once
// The scratch drive of every test that needs files: a fresh directory
// standing for the root of a drive, with the folder zolt/ inside, removed
// with everything in it at the end of the test. The end-to-end tests hand
// its root to the programs they run; the storage tests in this process use
// StorageDrive, which ZOLT_DRIVE names while it lives.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file_table.h"

namespace zolt::test {

class TempDrive {
public:
    // A drive without its folder, or with the folder under another name
    // ("ZOLT"), for the tests of how the folder is found.
    explicit TempDrive(bool withFolder = true, std::string_view folder = "zolt") {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/zolt-drive-XXXXXX";
        if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp " + name + ": " + std::strerror(errno));
        root_ = name;
        const std::string folderPath = root_ + "/" + std::string(folder);
        if (withFolder && ::mkdir(folderPath.c_str(), 0755) != 0) {
            const int e = errno;
            std::error_code ignored;
            std::filesystem::remove_all(root_, ignored);
            throw std::runtime_error("mkdir " + folderPath + ": " + std::strerror(e));
        }
    }
    ~TempDrive() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    // The value for ZOLT_DRIVE.
    const std::string& root() const { return root_; }
    // root/zolt/name: file names are relative to the zolt/ folder.
    std::string path(std::string_view name) const { return root_ + "/zolt/" + std::string(name); }

    void write(std::string_view name, std::string_view bytes) const {  // throws on failure
        std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) throw std::runtime_error("TempDrive::write: cannot write " + path(name));
    }
    std::string read(std::string_view name) const {  // throws when missing
        std::ifstream in(path(name), std::ios::binary);
        if (!in) throw std::runtime_error("TempDrive::read: cannot read " + path(name));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(std::string_view name) const {
        std::error_code ec;
        return std::filesystem::exists(path(name), ec);
    }
    long long size(std::string_view name) const {  // -1 when missing
        std::error_code ec;
        const auto n = std::filesystem::file_size(path(name), ec);
        return ec ? -1 : static_cast<long long>(n);
    }
    std::vector<std::string> names() const {  // entries of zolt/, sorted
        std::vector<std::string> out;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(root_ + "/zolt", ec), end; !ec && it != end; it.increment(ec))
            out.push_back(it->path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::string root_;
};

// The drive of storage driven in this process: ZOLT_DRIVE names it while it
// lives, and the files a test left open are closed before it goes.
class StorageDrive : public TempDrive {
public:
    explicit StorageDrive(bool withFolder = true, std::string_view folder = "zolt") : TempDrive(withFolder, folder) {
        ::setenv("ZOLT_DRIVE", root().c_str(), 1);
    }
    ~StorageDrive() {
        closeAllFiles();
        ::unsetenv("ZOLT_DRIVE");
    }
};

}  // namespace zolt::test
