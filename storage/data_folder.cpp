// The system's backslash paths on the host: "\zolt\NAME" under $ZOLT_DRIVE,
// each component found exactly or else without regard to ASCII case.
#include "storage/data_folder.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace zolt {
namespace {

std::string driveRoot() {
    const char* drive = std::getenv("ZOLT_DRIVE");
    if (drive == nullptr || *drive == '\0') return "/";
    return drive;
}

std::string join(const std::string& dir, std::string_view name) {
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

char foldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldCase(a[i]) != foldCase(b[i])) return false;
    }
    return true;
}

std::string lowerCase(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = foldCase(c);
    return lower;
}

// A host file name can hold neither NUL nor '/', and control bytes in a
// name are taken for a typing accident rather than a name.
bool validComponent(std::string_view name) {
    if (name.empty() || name.size() > NAME_MAX) return false;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127 || c == '/') return false;
    }
    return true;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool entryExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of dir that is name: the exact one when it exists, else the
// first in byte order among those equal without regard to case.
std::optional<std::string> findEntry(const std::string& dir, std::string_view name, bool wantDirectory) {
    std::string exact = join(dir, name);
    if (wantDirectory ? isDirectory(exact) : entryExists(exact)) return exact;

    DIR* listing = ::opendir(dir.empty() ? "." : dir.c_str());
    if (listing == nullptr) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(listing)) {
        std::string_view candidate = entry->d_name;
        if (!sameIgnoringCase(candidate, name)) continue;
        if (best && candidate >= *best) continue;
        if (wantDirectory && !isDirectory(join(dir, candidate))) continue;
        best = std::string(candidate);
    }
    ::closedir(listing);
    if (!best) return std::nullopt;
    return join(dir, *best);
}

}  // namespace

HostPath resolvePath(std::string_view systemPath) {
    HostPath result;
    std::vector<std::string_view> parts;
    bool fromRoot = !systemPath.empty() && systemPath.front() == '\\';
    std::string_view rest = fromRoot ? systemPath.substr(1) : systemPath;
    while (true) {
        std::size_t cut = rest.find('\\');
        parts.push_back(rest.substr(0, cut));
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    for (std::string_view part : parts) {
        if (!validComponent(part)) {
            result.status = HostPath::Status::badName;
            return result;
        }
    }

    std::string dir = fromRoot ? driveRoot() : std::string();
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        std::optional<std::string> found = findEntry(dir, parts[i], true);
        if (!found) {
            result.status = HostPath::Status::folderMissing;
            result.path = join(dir, parts[i]);
            return result;
        }
        dir = std::move(*found);
    }

    std::string_view name = parts.back();
    if (std::optional<std::string> found = findEntry(dir, name, false)) {
        result.path = std::move(*found);
        result.exists = true;
    } else {
        result.path = join(dir, lowerCase(name));
    }
    if (result.path.size() >= PATH_MAX) {
        result.status = HostPath::Status::badName;
        result.exists = false;
    }
    return result;
}

}  // namespace zolt
