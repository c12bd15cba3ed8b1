#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "console/fatal.h"

namespace zolt {
namespace {

// Texts are code page 437 bytes: \x85 is the a with grave accent.
constexpr std::array<std::pair<int, std::string_view>, 26> kErrorTexts{{
    {5, "Chiamata di funzione non lecita"},
    {6, "Overflow"},
    {7, "Memoria esaurita"},
    {13, "Mancata corrispondenza dei tipi"},
    {14, "Spazio stringhe esaurito"},
    {51, "Errore interno"},
    {52, "Nome o numero di file errato"},
    {53, "File non trovato"},
    {54, "Errata modalit\x85 di accesso al file"},
    {55, "File gi\x85 aperto"},
    {57, "Errore di I/O su periferica"},
    {58, "File gi\x85 esistente"},
    {59, "Lunghezza del record errata"},
    {61, "Disco pieno"},
    {62, "Input oltre la fine del file"},
    {63, "Numero del record errato"},
    {64, "Nome del file errato"},
    {67, "Troppi file"},
    {68, "Periferica non disponibile"},
    {70, "Permesso negato"},
    {71, "Disco non pronto"},
    {72, "Errore di supporto del disco"},
    {75, "Errore di accesso al percorso di ricerca del file"},
    {76, "Percorso di ricerca non trovato"},
    {error::stringSpaceDamaged, "Spazio stringhe alterato"},
    {error::stackExhausted, "Spazio stack esaurito"},
}};

constexpr std::string_view kUnknownError = "Errore non visualizzabile";

// The program's name in capitals, in a field of 8.
std::string programNameField(std::string_view name) {
    std::string field(8, ' ');
    for (std::size_t i = 0; i < field.size() && i < name.size(); ++i)
        field[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    return field;
}

}  // namespace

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
    if (const auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
    uint32_t hash = 2166136261u;
    for (const char c : file) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    const unsigned fileGroup = (hash >> 16) ^ (hash & 0xFFFFu);
    const unsigned lineGroup = where.line() & 0xFFFFu;
    char code[10];
    std::snprintf(code, sizeof code, "%04X:%04X", fileGroup, lineGroup);
    return code;
}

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
