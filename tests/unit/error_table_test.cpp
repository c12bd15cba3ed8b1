/*
 * Checks the parts of an error report and the line built from them: the text for an error number,
 * the code for a source position, and both joined with the program's name. The last test gets its
 * expected code from locationCode, whose form the test before it settles. Texts are compared as
 * stored bytes, so an accented letter is one byte such as \x85 and not UTF-8.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "console/error_table.h"

namespace zolt {
namespace {

TEST(ErrorText, TableTextsByteForByte) {
    const std::pair<int, std::string_view> cases[] = {
        {5, "Chiamata di funzione non lecita"},
        {6, "Overflow"},
        {13, "Mancata corrispondenza dei tipi"},
        {14, "Spazio stringhe esaurito"},
        {53, "File non trovato"},
        {54, "Errata modalit\x85 di accesso al file"},
        {55, "File gi\x85 aperto"},
        {58, "File gi\x85 esistente"},
        {62, "Input oltre la fine del file"},
        {75, "Errore di accesso al percorso di ricerca del file"},
        {76, "Percorso di ricerca non trovato"},
        {error::stringSpaceDamaged, "Spazio stringhe alterato"},
        {error::stackExhausted, "Spazio stack esaurito"},
    };
    for (const auto& [number, text] : cases) EXPECT_EQ(errorText(number), text) << "error " << number;
}

TEST(ErrorText, NumbersOutsideTheTable) {
    // Gaps between known numbers, such as 56 between 55 and 58, get the same fallback text as
    // numbers below or above the table.
    for (const int number : {0, -1, 1, 2, 9, 50, 56, 60, 69, 73, 77, 255, 1000})
        EXPECT_EQ(errorText(number), "Errore non visualizzabile") << "error " << number;
}

// The default argument is evaluated where here() is called, so the result carries the caller's
// line; current() called in the body would give this line instead.
std::source_location here(std::source_location where = std::source_location::current()) { return where; }

TEST(LocationCode, FormAndStability) {
    // The two calls must stay on separate lines, or their codes would be equal.
    const auto first = here();
    const auto second = here();
    const std::regex form("[0-9A-F]{4}:[0-9A-F]{4}");
    EXPECT_TRUE(std::regex_match(locationCode(first), form)) << locationCode(first);
    EXPECT_EQ(locationCode(first), locationCode(first));
    EXPECT_NE(locationCode(first), locationCode(second));
    // Same file: same first group; the line is the second.
    EXPECT_EQ(locationCode(first).substr(0, 5), locationCode(second).substr(0, 5));
    char line[5];
    std::snprintf(line, sizeof line, "%04X", static_cast<unsigned>(second.line()));
    EXPECT_EQ(locationCode(second).substr(5), line);
}

TEST(ReportLine, TextPlaceAndProgramNameField) {
    const auto where = here();
    const std::string code = locationCode(where);
    // The name is put in capitals in a field of eight: "zolt04" gets two blanks of padding before
    // the separating one, and "longername" is cut to LONGERNA.
    EXPECT_EQ(reportLine(53, "zolt04", where), "File non trovato nel modulo ZOLT04   all'indirizzo " + code);
    EXPECT_EQ(reportLine(6, "tabulo04", where), "Overflow nel modulo TABULO04 all'indirizzo " + code);
    EXPECT_EQ(reportLine(70, "trav0304", where), "Permesso negato nel modulo TRAV0304 all'indirizzo " + code);
    EXPECT_EQ(reportLine(2, "zolt04", where), "Errore non visualizzabile nel modulo ZOLT04   all'indirizzo " + code);
    EXPECT_EQ(reportLine(5, "longername", where),
              "Chiamata di funzione non lecita nel modulo LONGERNA all'indirizzo " + code);
}

}  // namespace
}  // namespace zolt
