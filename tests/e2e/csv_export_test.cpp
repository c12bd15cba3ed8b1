// tabulo04 --csv: no question, no terminal; biblio.csv and utenti.csv in the
// data folder, UTF-8 with a byte-order mark, RFC 4180 quoting, CR LF, a
// header row; each stored byte as its screen glyph, NULs and trailing blanks
// gone, only the entries; books with their borrower's code and names read
// from the borrower file. Read back with Python's csv module, as a script
// would. A failure: one line on standard error, status 1, the earlier CSV
// files whole.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/reliability.h"
#include "tests/e2e/spreadsheet_reading.h"

namespace {

using zolt::test::Session;
using zolt::test::TempDrive;
namespace t = zolt::test;
using t::Rows;

const std::string kBom = "\xEF\xBB\xBF";

Session::Options csvRun(const TempDrive& drive) { return {.program = "tabulo04", .args = {"--csv"}, .drive = drive.root()}; }

// Books 12, 13 and -5, then a code-0 record with text and a book after it
// (neither is an entry); borrowers 7 and 55, the file ending after them.
void fill(const TempDrive& drive) {
    std::string classification = "B";
    classification += '\0';
    classification += "2  ";
    drive.write("biblio.004",
                t::slotFile(std::vector{
                    t::book(12, "Il \"nome\" della rosa", "Umberto Eco", "A1", "Bompiani", 2, "05/11/98"),
                    t::book(13, "Uno, nessuno e centomila", "Pirandello   ", classification, "Ed\x01", 0, ""),
                    t::book(-5, t::cp437("Città è già"), "", "", "", 0, "xx"),
                    t::book(0, "Fine dei dati"),
                    t::book(99, "Dopo la fine"),
                }));
    drive.write("utenti.004", t::slotFile(std::vector{
                                  t::user(7, "Rossi", "Luca", "02 123", "Via Roma 1, Milano"),
                                  t::user(55, "Bianchi", "Anna Maria", "", "Piazza \"Duomo\""),
                              }));
}

const Rows kBooks{
    {"Codice", "Titolo", "Autore", "Classificazione", "Editore", "Codice utente", "Cognome utente", "Nome utente",
     "Data del prestito"},
    {"12", "Il \"nome\" della rosa", "Umberto Eco", "A1", "Bompiani", "55", "Bianchi", "Anna Maria", "05/11/98"},
    {"13", "Uno, nessuno e centomila", "Pirandello", "B2", "Ed\u263A", "", "", "", ""},
    {"-5", "Città è già", "", "", "", "", "", "", ""},
};
const Rows kUsers{
    {"Codice", "Cognome", "Nome", "Telefono", "Indirizzo"},
    {"7", "Rossi", "Luca", "02 123", "Via Roma 1, Milano"},
    {"55", "Bianchi", "Anna Maria", "", "Piazza \"Duomo\""},
};

TEST(CsvExport, WritesBothFilesAsASpreadsheetReadsThem) {
    TempDrive drive;
    fill(drive);
    const std::string books = drive.read("biblio.004"), users = drive.read("utenti.004");
    const t::BatchResult run = t::runBatch(csvRun(drive), "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");  // silent on success, as a cron job should be
    EXPECT_EQ(run.err, "");

    // The bytes: the mark, quotes only where needed and doubled inside, CR LF.
    EXPECT_EQ(drive.read("biblio.csv"),
              kBom +
                  "Codice,Titolo,Autore,Classificazione,Editore,Codice utente,Cognome utente,Nome utente,"
                  "Data del prestito\r\n"
                  "12,\"Il \"\"nome\"\" della rosa\",Umberto Eco,A1,Bompiani,55,Bianchi,Anna Maria,05/11/98\r\n"
                  "13,\"Uno, nessuno e centomila\",Pirandello,B2,Ed\u263A,,,,\r\n"
                  "-5,Città è già,,,,,,,\r\n");
    EXPECT_EQ(drive.read("utenti.csv"), kBom +
                                            "Codice,Cognome,Nome,Telefono,Indirizzo\r\n"
                                            "7,Rossi,Luca,02 123,\"Via Roma 1, Milano\"\r\n"
                                            "55,Bianchi,Anna Maria,,\"Piazza \"\"Duomo\"\"\"\r\n");
    EXPECT_EQ(drive.read("biblio.004"), books);
    EXPECT_EQ(drive.read("utenti.004"), users);
    EXPECT_FALSE(drive.exists("biblio.txt"));

    const std::optional<Rows> bookRows = t::readCsvWithPython(drive, "biblio.csv");
    if (!bookRows) GTEST_SKIP() << "python3 is not installed";
    EXPECT_EQ(*bookRows, kBooks);
    EXPECT_EQ(t::readCsvWithPython(drive, "utenti.csv"), kUsers);
}

// Replaced whole, like the text files: a full disk leaves yesterday's CSV
// as it was and says so in one line, with no key awaited.
TEST(CsvExport, AFailureLeavesTheOldFilesWhole) {
    TempDrive drive;
    fill(drive);
    drive.write("biblio.csv", "yesterday's books\r\n");
    drive.write("utenti.csv", "yesterday's borrowers\r\n");
    Session::Options options = csvRun(drive);
    options.faultShim = true;
    options.env = {{"ZOLT_FAULT", "write:ENOSPC"}, {"ZOLT_FAULT_PATH", "biblio.csv"}};
    const t::BatchResult run = t::runBatch(options, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tabulo04 --csv: Disco pieno durante l'esportazione in " + drive.path("biblio.csv") + "\n");
    EXPECT_EQ(drive.read("biblio.csv"), "yesterday's books\r\n");
    EXPECT_EQ(drive.read("utenti.csv"), "yesterday's borrowers\r\n");
    EXPECT_EQ(t::temporaries(drive), std::vector<std::string>{});
}

TEST(CsvExport, AMissingFolderIsOneLineAndStatusOne) {
    TempDrive drive(false);
    const t::BatchResult run = t::runBatch(csvRun(drive), "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("tabulo04 --csv: Percorso di ricerca non trovato: cartella dei dati " +
                                    drive.root() + "/zolt non trovata"))
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
}

}  // namespace
