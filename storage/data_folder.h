#pragma once
// The data folder: the system's paths name the folder \zolt\ at the root of
// the current drive, and the files the programs keep there. "\zolt\NAME"
// maps to $ZOLT_DRIVE/zolt/NAME; ZOLT_DRIVE names the directory that stands
// for the root of the drive ("/" when unset). A name not found exactly is
// looked up without regard to case, folder included (files copied from an
// old disk are often upper case); new files get lower-case names.
#include <string>
#include <string_view>

namespace zolt {

// The system's file names.
namespace paths {
inline constexpr std::string_view books = "\\zolt\\biblio.004";
inline constexpr std::string_view users = "\\zolt\\utenti.004";
inline constexpr std::string_view legacyBooks = "\\zolt\\biblio.dat";
inline constexpr std::string_view booksText = "\\zolt\\biblio.txt";
inline constexpr std::string_view usersText = "\\zolt\\utenti.txt";
inline constexpr std::string_view booksCsv = "\\zolt\\biblio.csv";
inline constexpr std::string_view usersCsv = "\\zolt\\utenti.csv";
inline constexpr std::string_view workbook = "\\zolt\\archivio.xlsx";
// The book file as it was before the last migration wrote over it.
inline constexpr std::string_view booksBackup = "\\zolt\\biblio.bak";
// The writer lock's file (see writer_lock.h).
inline constexpr std::string_view writerLock = "\\zolt\\zolt.lck";
}  // namespace paths

struct HostPath {
    enum class Status { ok, badName, folderMissing };
    Status status = Status::ok;
    std::string path;      // the existing file, or the lower-case name to create
    bool exists = false;
};

HostPath resolvePath(std::string_view systemPath);

// A host path as the notes on standard error show it: printable ASCII as
// it is, every other byte (controls, C1 in either form, any UTF-8) as '?'.
std::string shownPath(std::string_view hostPath);

}  // namespace zolt
