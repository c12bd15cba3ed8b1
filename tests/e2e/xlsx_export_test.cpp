// tabulo04 --xlsx: one workbook, archivio.xlsx, with the sheets Libri and
// Utenti: the rows of the CSV export of the same folder, a code a number,
// every text a text cell as it is stored, nothing a formula; the header row
// bold, frozen and filtered, each column as wide as its text. Read back as
// a spreadsheet program reads it: the zip of XML parts.
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/reliability.h"
#include "tests/e2e/spreadsheet_reading.h"

namespace {

using zolt::test::Session;
using zolt::test::TempDrive;
namespace t = zolt::test;

Session::Options run(const TempDrive& drive, const std::string& option) {
    return {.program = "tabulo04", .args = {option}, .drive = drive.root()};
}

// The values a spreadsheet would change if it guessed their type, beside
// quotes, commas, accented letters, blanks at either end and a stored NUL.
void fill(const TempDrive& drive) {
    std::string classification = "B";
    classification += '\0';
    classification += "2  ";
    drive.write("biblio.004",
                t::slotFile(std::vector{
                    t::book(12, "=1+1", "Umberto Eco", "0612345", "+39 06 1234", 2, "05/11/98"),
                    t::book(13, "Uno, nessuno e \"centomila\"", "1E5", classification, "3,5", 0, "05/11/98"),
                    t::book(-5, t::cp437("Città è già"), "@SUM(A1)", "-3", "TRUE", 9, "2024-01-02"),
                    t::book(0, "Fine dei dati"),
                    t::book(99, "Dopo la fine"),
                }));
    drive.write("utenti.004", t::slotFile(std::vector{
                                  t::user(7, "Rossi", "Luca", "0612345", "  Via Roma 1"),
                                  t::user(55, "1E5", "3,5", "+39 06 1234", "=HYPERLINK(\"x\")"),
                              }));
}

// The cells of the first book and borrower rows, type and text.
const std::vector<std::string> kFirstBook{"n12", "s=1+1", "sUmberto Eco", "s0612345", "s+39 06 1234",
                                          "n55", "s1E5", "s3,5", "s05/11/98"};
const std::vector<std::string> kSecondUser{"n55", "s1E5", "s3,5", "s+39 06 1234", "s=HYPERLINK(\"x\")"};

// A sheet's cells as the CSV holds them: the text alone, nothing as empty,
// the row as wide as the header.
t::Rows asCsv(const t::Rows& cells, std::size_t width) {
    t::Rows rows;
    for (const auto& row : cells) {
        std::vector<std::string> texts;
        for (const std::string& cell : row) texts.push_back(cell == "-" ? "" : cell.substr(1));
        texts.resize(width);
        rows.push_back(texts);
    }
    return rows;
}

std::map<int, double> widthsOf(const t::Sheet& sheet) {
    std::map<int, double> widths;
    std::size_t start = 0;
    while (start < sheet.widths.size()) {
        std::size_t end = sheet.widths.find(',', start);
        if (end == std::string::npos) end = sheet.widths.size();
        const std::string item = sheet.widths.substr(start, end - start);
        widths[std::stoi(item)] = std::stod(item.substr(item.find(':') + 1));
        start = end + 1;
    }
    return widths;
}

std::size_t characters(const std::string& utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

TEST(XlsxExport, HoldsTheCsvRowsWithTheirTypes) {
    TempDrive drive;
    fill(drive);
    const std::string books = drive.read("biblio.004"), users = drive.read("utenti.004");
    const t::BatchResult xlsx = t::runBatch(run(drive, "--xlsx"), "");
    EXPECT_EQ(xlsx.status, 0) << xlsx.err;
    EXPECT_EQ(xlsx.out, "");
    EXPECT_EQ(xlsx.err, "");
    EXPECT_EQ(drive.read("biblio.004"), books);
    EXPECT_EQ(drive.read("utenti.004"), users);
    EXPECT_EQ(drive.names(), (std::vector<std::string>{"archivio.xlsx", "biblio.004", "utenti.004"}));
    ASSERT_EQ(drive.read("archivio.xlsx").substr(0, 2), "PK");  // a zip
    ASSERT_EQ(t::runBatch(run(drive, "--csv"), "").status, 0);

    const auto sheets = t::readWorkbookWithPython(drive, "archivio.xlsx");
    if (!sheets) GTEST_SKIP() << "python3 is not installed";
    ASSERT_EQ(sheets->size(), 2u);
    const struct {
        const char* name;
        const char* csv;
        std::vector<std::size_t> numberColumns;
        std::string filter;
    } kSheets[] = {{"Libri", "biblio.csv", {0, 5}, "A1:I4"}, {"Utenti", "utenti.csv", {0}, "A1:E3"}};
    for (std::size_t i = 0; i < 2; ++i) {
        const t::Sheet& sheet = (*sheets)[i];
        const auto& expected = kSheets[i];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(sheet.name, expected.name);
        const std::optional<t::Rows> csv = t::readCsvWithPython(drive, expected.csv);
        ASSERT_TRUE(csv);
        const std::size_t width = csv->front().size();
        EXPECT_EQ(asCsv(sheet.cells, width), *csv);

        // Codes are numbers, every other cell text; the header text too.
        for (std::size_t r = 0; r < sheet.cells.size(); ++r) {
            for (std::size_t c = 0; c < sheet.cells[r].size(); ++c) {
                const std::string& cell = sheet.cells[r][c];
                if (cell == "-") continue;
                const bool number = r > 0 && std::count(expected.numberColumns.begin(), expected.numberColumns.end(), c);
                EXPECT_EQ(cell[0], number ? 'n' : 's') << "row " << r << " column " << c << ": " << cell;
            }
        }
        // The header bold, frozen, filtered; each column as wide as its widest text.
        EXPECT_EQ(sheet.headerBold, std::string(width, '1'));
        EXPECT_EQ(sheet.frozen, "1/frozen");
        EXPECT_EQ(sheet.filter, expected.filter);
        const std::map<int, double> widths = widthsOf(sheet);
        for (std::size_t c = 0; c < width; ++c) {
            std::size_t widest = 0;
            for (const auto& row : *csv) widest = std::max(widest, characters(row[c]));
            ASSERT_TRUE(widths.count(static_cast<int>(c) + 1)) << c;
            EXPECT_GE(widths.at(static_cast<int>(c) + 1), static_cast<double>(widest)) << "column " << c;
        }
    }
    // The awkward values as stored.
    EXPECT_EQ((*sheets)[0].cells[1], kFirstBook);
    EXPECT_EQ((*sheets)[1].cells[2], kSecondUser);
    EXPECT_EQ((*sheets)[1].cells[1][4], "s  Via Roma 1");
    // Leading blanks are kept by a reader only when the cell says so.
    const t::BatchResult xml = t::runBatch(
        {.program = "/usr/bin/env", .args = {"unzip", "-p", drive.path("archivio.xlsx"), "xl/worksheets/sheet2.xml"}},
        "");
    if (xml.status == 0) {
        EXPECT_NE(xml.out.find("<t xml:space=\"preserve\">  Via Roma 1</t>"), std::string::npos);
    }
}

TEST(XlsxExport, EmptyFilesGiveTheHeadersAlone) {
    TempDrive drive;
    ASSERT_EQ(t::runBatch(run(drive, "--xlsx"), "").status, 0);
    // Missing databases are created empty, as every program does.
    EXPECT_EQ(drive.names(), (std::vector<std::string>{"archivio.xlsx", "biblio.004", "utenti.004"}));
    const auto sheets = t::readWorkbookWithPython(drive, "archivio.xlsx");
    if (!sheets) GTEST_SKIP() << "python3 is not installed";
    ASSERT_EQ(sheets->size(), 2u);
    EXPECT_EQ((*sheets)[0].cells.size(), 1u);
    EXPECT_EQ((*sheets)[0].filter, "A1:I1");
    EXPECT_EQ((*sheets)[1].cells, (t::Rows{{"sCodice", "sCognome", "sNome", "sTelefono", "sIndirizzo"}}));
}

// A new workbook keeps the rights of the one it replaces.
TEST(XlsxExport, ReplacesTheOldWorkbookWhole) {
    TempDrive drive;
    fill(drive);
    drive.write("archivio.xlsx", std::string(100000, 'x'));
    ASSERT_EQ(chmod(drive.path("archivio.xlsx").c_str(), 0640), 0);
    ASSERT_EQ(t::runBatch(run(drive, "--xlsx"), "").status, 0);
    const std::string workbook = drive.read("archivio.xlsx");
    EXPECT_EQ(workbook.substr(0, 2), "PK");
    EXPECT_EQ(workbook.find("xxxxxxxx"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(drive.path("archivio.xlsx").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(t::temporaries(drive), std::vector<std::string>{});
}

TEST(XlsxExport, BothOptionsWriteBothExports) {
    TempDrive drive;
    fill(drive);
    const t::BatchResult both =
        t::runBatch({.program = "tabulo04", .args = {"--xlsx", "--csv"}, .drive = drive.root()}, "");
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(drive.names(), (std::vector<std::string>{"archivio.xlsx", "biblio.004", "biblio.csv", "utenti.004",
                                                       "utenti.csv"}));
}

}  // namespace
