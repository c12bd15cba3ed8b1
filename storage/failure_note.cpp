// The line a program writes on standard error after the report of a failure
// a person can mend: which folder or file, by its full path, and what to do.
#include <climits>
#include <pwd.h>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "storage/data_folder.h"
#include "storage/path_walk.h"
#include "storage/raise.h"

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

// Whose: by name when the system knows one, and by number.
std::string ownerText(uid_t uid) {
    std::string text = "dell'utente " + std::to_string(uid);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry;
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != '\0')
        text = "di " + shownText(found->pw_name) + " (utente " + std::to_string(uid) + ")";
    return text;
}

}  // namespace

std::string shownText(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte > 126) c = '?';
    }
    return shown;
}

}  // namespace zolt::detail

namespace zolt {

std::string shownPath(std::string_view hostPath) { return detail::shownText(hostPath); }

}  // namespace zolt

namespace zolt::detail {

std::string refusedLinkNote(const RefusedLink& link) {
    return "il collegamento simbolico " + shownText(fullPath(link.path)) + " \u00e8 " + ownerText(link.owner) +
           ": in una cartella dove altri possono scrivere si seguono solo i collegamenti propri o del proprietario " +
           "della cartella (toglierlo, o farlo rifare da chi usa il programma)";
}

std::string failureNote(int errorNumber, std::string_view hostPath) {
    if (hostPath.empty()) return {};
    if (errorNumber != failure::pathNotFound && errorNumber != failure::permissionDenied &&
        errorNumber != failure::pathAccessError) {
        return {};
    }
    try {
        // A path may hold names that others chose: nothing in it reaches the terminal but plain characters.
        const std::string path = shownText(fullPath(hostPath));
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
