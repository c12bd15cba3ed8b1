/*
 * Turns an error number and a source position into the text shown when a program fails. The number
 * is looked up in a constant table, while the position is reduced to a short hexadecimal code made
 * from the file's base name and the line. The report line joins both with the program's name, and
 * the prompts use the looked-up text alone when they refuse a number. Nothing here keeps state
 * between calls, so no order of calls matters.
 */
#include "console/error_table.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace zolt {
namespace {

// Texts are code page 437 bytes: \x85 is the a with grave accent.
constexpr std::array<std::pair<int, std::string_view>, 26> kErrorTexts{{
    {error::illegalCall, "Chiamata di funzione non lecita"},
    {error::overflow, "Overflow"},
    {error::outOfMemory, "Memoria esaurita"},
    {error::typeMismatch, "Mancata corrispondenza dei tipi"},
    {error::outOfStringSpace, "Spazio stringhe esaurito"},
    {error::internal, "Errore interno"},
    {error::badFileNumber, "Nome o numero di file errato"},
    {error::fileNotFound, "File non trovato"},
    {error::badAccessMode, "Errata modalit\x85 di accesso al file"},
    {error::alreadyOpen, "File gi\x85 aperto"},
    {error::deviceError, "Errore di I/O su periferica"},
    {error::fileExists, "File gi\x85 esistente"},
    {error::badRecordLength, "Lunghezza del record errata"},
    {error::diskFull, "Disco pieno"},
    {error::inputPastEnd, "Input oltre la fine del file"},
    {error::badRecordNumber, "Numero del record errato"},
    {error::badFileName, "Nome del file errato"},
    {error::tooManyFiles, "Troppi file"},
    {error::deviceUnavailable, "Periferica non disponibile"},
    {error::permissionDenied, "Permesso negato"},
    {error::diskNotReady, "Disco non pronto"},
    {error::mediaError, "Errore di supporto del disco"},
    {error::pathAccessError, "Errore di accesso al percorso di ricerca del file"},
    {error::pathNotFound, "Percorso di ricerca non trovato"},
    {error::stringSpaceDamaged, "Spazio stringhe alterato"},
    {error::stackExhausted, "Spazio stack esaurito"},
}};

constexpr std::string_view kUnknownError = "Errore non visualizzabile";

// The program's name in capitals, in a field of 8.
std::string programNameField(std::string_view name) {
    // Always eight characters: "zolt04" becomes "ZOLT04" and two blanks, and a longer name is cut
    // after its eighth.
    std::string field(8, ' ');
    for (std::size_t i = 0; i < field.size() && i < name.size(); ++i)
        field[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    return field;
}

}  // namespace

// The view returned points into constant text, so it stays valid for the whole run.
std::string_view errorText(int errorNumber) {
    for (const auto& [number, text] : kErrorTexts)
        if (number == errorNumber) return text;
    return kUnknownError;
}

// First group: the 32-bit FNV-1a hash of the source file's base name, folded
// to 16 bits; second group: the line number. The base name keeps the code
// the same whatever directory the program was built in.
std::string locationCode(std::source_location where) {
    std::string_view file = where.file_name();
    // "src/console/grid.cpp" becomes "grid.cpp"; a name without a slash stays whole.
    if (const auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
    // Unsigned on purpose: the multiplication below has to wrap at 32 bits.
    uint32_t hash = 2166136261u;
    for (const char c : file) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    // Both halves count: a hash of 0x12345678 gives 0x1234 ^ 0x5678 = 0x444C.
    const unsigned fileGroup = (hash >> 16) ^ (hash & 0xFFFFu);
    const unsigned lineGroup = where.line() & 0xFFFFu;
    // Four digits, the colon, four digits and the closing zero; it fits because both groups stay
    // within 16 bits.
    char code[10];
    std::snprintf(code, sizeof code, "%04X:%04X", fileGroup, lineGroup);
    return code;
}

// No line end is added, the caller writes it. The name field keeps its padding, so "ZOLT04" is
// followed by three blanks before "all'indirizzo".
std::string reportLine(int errorNumber, std::string_view programName, std::source_location where) {
    std::string line(errorText(errorNumber));
    line += " nel ";
    line += "modulo ";
    line += programNameField(programName);
    line += " all'indirizzo ";
    line += locationCode(where);
    return line;
}

}  // namespace zolt
