// TempDrive: a throw-away drive root for one test.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/e2e/harness.h"

namespace zolt::test {

namespace fs = std::filesystem;

// Gives a test its own directory tree on disk: the constructor makes a uniquely named root, the
// file methods work in its zolt folder through path(), and the destructor deletes the whole tree.
// Failing to create, write or read throws, while exists, size and names answer through their
// results.
TempDrive::TempDrive(bool withZoltFolder) {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/zolt-drive-XXXXXX";
    // mkdtemp replaces the X's in place, so name holds the real path afterwards.
    if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp " + name + ": " + std::strerror(errno));
    root_ = name;
    if (withZoltFolder && mkdir((root_ + "/zolt").c_str(), 0755) != 0) {
        // Saved first because the cleanup may change errno; the cleanup is needed here since a
        // throwing constructor never reaches the destructor.
        const int e = errno;
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        throw std::runtime_error("mkdir " + root_ + "/zolt: " + std::strerror(e));
    }
}

TempDrive::~TempDrive() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

std::string TempDrive::path(std::string_view name) const { return root_ + "/zolt/" + std::string(name); }

void TempDrive::write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check below also catches errors that appear only then.
    out.close();
    if (!out) throw std::runtime_error("TempDrive::write: cannot write " + path(name));
}

std::string TempDrive::read(std::string_view name) const {
    std::ifstream in(path(name), std::ios::binary);
    if (!in) throw std::runtime_error("TempDrive::read: cannot read " + path(name));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool TempDrive::exists(std::string_view name) const {
    std::error_code ec;
    return fs::exists(path(name), ec);
}

long long TempDrive::size(std::string_view name) const {
    std::error_code ec;
    const auto n = fs::file_size(path(name), ec);
    // -1 tells a missing file from an empty one, which gives 0.
    return ec ? -1 : static_cast<long long>(n);
}

std::vector<std::string> TempDrive::names() const {
    std::vector<std::string> out;
    std::error_code ec;
    // An absent folder yields an empty list instead of an exception.
    for (fs::directory_iterator it(root_ + "/zolt", ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().filename().string());
    // Directory order is unspecified; sorting makes results comparable.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace zolt::test
