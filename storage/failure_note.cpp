// The line a program writes on standard error after the report of a failure
// a person can mend: which folder or file, by its full path, and what to do.
#include <climits>
#include <string>
#include <string_view>

#include <unistd.h>

#include "storage/open_files.h"

namespace zolt::detail {
namespace {

std::string fullPath(std::string_view path) {
    if (path.starts_with('/')) return std::string(path);
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return std::string(path);
    std::string full = cwd;
    if (full.back() != '/') full += '/';
    if (path != ".") full += path;
    return full;
}

// As typed at a shell: in single quotes when anything but the plain characters of a path.
std::string shellWord(const std::string& path) {
    bool plain = !path.empty();
    for (unsigned char c : path) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          std::string_view("/._-+,:@%").find(static_cast<char>(c)) != std::string_view::npos;
        plain = plain && safe;
    }
    if (plain) return path;
    std::string quoted = "'";
    for (char c : path) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

}  // namespace

std::string failureNote(int errorNumber, std::string_view hostPath) {
    if (hostPath.empty()) return {};
    if (errorNumber != failure::pathNotFound && errorNumber != failure::permissionDenied &&
        errorNumber != failure::pathAccessError) {
        return {};
    }
    try {
        const std::string path = fullPath(hostPath);
        switch (errorNumber) {
        case failure::pathNotFound:
            return "cartella dei dati " + path + " non trovata: crearla (mkdir -p " + shellWord(path) +
                   ") o sceglierne un'altra con ZOLT_DRIVE (i dati stanno in $ZOLT_DRIVE/zolt/)";
        case failure::permissionDenied:
            return "permesso negato per " + path +
                   ": il file \u00e8 in uso da un altro programma o il disco \u00e8 protetto in scrittura";
        case failure::pathAccessError:
            return "accesso negato a " + path + ": controllare i permessi del file e della sua cartella (ls -l " +
                   shellWord(folderOf(path)) + ")";
        default: return {};
        }
    } catch (...) {
        return {};  // no memory left for the note: the report alone
    }
}

}  // namespace zolt::detail
