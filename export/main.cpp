// tabulo04: both databases written as delimited text files.
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/options.h"
#include "console/traps.h"
#include "export/csv_export.h"
#include "export/export_files.h"
#include "export/line_format.h"
#include "export/xlsx_export.h"
#include "start/program_start.h"

namespace {

using zolt::console;

// Handed both to readCommandLine and, through startConsole, to the interactive run, so one set of
// texts serves both ways of starting the program.
constexpr zolt::ProgramInfo kProgram{
    .name = "tabulo04",
    .about = "Esporta gli archivi di ZOLT come testo: un record per riga, i campi separati dal\n"
             "carattere scelto (#, $, % o |), i byte come sono nel codice di pagina 437.\n"
             "Senza argomenti chiede il separatore e la conferma.\n"
             "Con --xlsx scrive, senza domande, una cartella di lavoro per i fogli di calcolo;\n"
             "con --csv due file CSV in UTF-8, il formato esatto dei dati per i programmi.\n",
    .files = "  biblio.004, utenti.004   archivi, letti (creati vuoti se mancano)\n"
             "  biblio.txt, utenti.txt   testi esportati, sostituiti per intero\n"
             "  biblio.csv, utenti.csv   con --csv: file CSV, sostituiti per intero\n"
             "  archivio.xlsx            con --xlsx: i fogli Libri e Utenti, sostituito intero\n"
             "Ogni file sostituito \u00e8 scritto prima in un file temporaneo nascosto accanto\n"
             "(.NOME.zolt-tmp.XXXXXXXXXXXX), poi rinominato al suo posto.\n",
    .normalEnd = "fine normale, rinuncia o uscita di emergenza (F8)",
};

// F8 at any step: closeAllFiles puts the text written so far in place of the
// old one, every line whole.
void emergencyExit() {
    console().emergencyEnd({"tabulo04 - Uscita dal programma eseguita per emergenza!"}, false);
}

}  // namespace

// Runs either without questions, returning the export's status from main, or as a dialogue on the
// console, which ends through endProgram. The options are settled before startConsole, so a batch
// run returns without having started the console.
int main(int argc, char** argv) {
    // Both flags start false and are handed to readCommandLine by address, each beside its option;
    // the branches below rely on them being settled when that call returns.
    bool csv = false;
    bool xlsx = false;
    zolt::readCommandLine(argc, argv, kProgram,
                          {{"--csv", "scrive biblio.csv e utenti.csv (UTF-8, RFC 4180) senza domande", &csv},
                           {"--xlsx", "scrive archivio.xlsx (per i fogli di calcolo) senza domande", &xlsx}});
    // With both options the CSV files come first, and the workbook is tried only if they gave
    // status 0. A CSV status of 1, say, is returned at once and archivio.xlsx is not begun.
    if (csv && xlsx) {
        const int status = zolt::exporter::runCsvExport();
        return status != 0 ? status : zolt::exporter::runXlsxExport();
    }
    if (csv) return zolt::exporter::runCsvExport();
    if (xlsx) return zolt::exporter::runXlsxExport();
    // A text file that is a FIFO waits for its reader, and for a slow one; it only reads the
    // databases, so it takes no writer's lock.
    zolt::startConsole({.program = kProgram, .traps = {{zolt::TrapKey::f8, emergencyExit}}, .waitsInConsole = true});
    // Done before the questions, so leftovers go even when the user then declines the conversion.
    zolt::exporter::removeLeftovers();
    console().clearScreen();

    console().writeText("Conversione del database biblio.dat ver.0.4 a testo", true);
    console().writeText("Scegliere il carattere di separazione tra i campi:", true);
    console().writeText("1 - '#'", true);
    console().writeText("2 - '$'", true);
    console().writeText("3 - '%'", true);
    console().writeText("4 - '|'", true);

    // Kept as a float because separatorFor compares exact values: 2 selects "$", while 2.5 matches
    // no case and gives no separator instead of being cut to 2.
    const float choice = console().promptNumber("Digita la scelta:", true, false);
    // An empty separator is a valid result, not an error: code 12 and title "Dante" then come out
    // as "12Dante".
    const std::string separator{zolt::exporter::separatorFor(choice)};
    // The choice's prompt leaves the cursor after the answer; this ends the row.
    console().writeText("", true);

    const std::string confirmation =
        console().promptText("Vuoi continuare con la conversione (SI/NO)", true, true);
    // The comparison is exact: an empty answer, or anything else promptText returns that differs
    // from "SI", takes the other branch and neither export is called.
    if (confirmation == "SI") {
        console().writeText("Inizio della conversione dei database.......", true);
        // The exports run one after the other, and each "terminata" message follows the return of
        // its own call, so it is not shown for a file still being written.
        zolt::exporter::exportBooks(separator);
        console().writeText("Conversione database biblioteca terminata:", true);
        console().writeText("file di uscita 'biblio.txt'", true);
        zolt::exporter::exportUsers(separator);
        console().writeText("Conversione database utenti terminata:", true);
        console().writeText("file di uscita 'utenti.txt'", true);
        console().writeText("", true);
        console().writeText("Fine della conversione : programma terminato.", true);
    } else {
        console().writeText("Programma terminato dall'utente.", true);
    }
    // Both branches end here, so declining gives the same status 0 as a finished conversion.
    console().endProgram(0);
}
