// trav0304: a version 0.3 book file converted to the version 0.4 layout.
#include <string>

#include "console/console.h"
#include "console/options.h"
#include "console/traps.h"
#include "migrate/migrate_books.h"
#include "start/program_start.h"
#include "storage/data_folder.h"
#include "storage/text_output.h"

namespace {

using zolt::console;

constexpr zolt::ProgramInfo kProgram{
    .name = "trav0304",
    .about = "Converte l'archivio dei libri della versione 0.3 (biblio.dat) nel formato\n"
             "della versione 0.4 (biblio.004), record per record.\n"
             "Senza argomenti chiede la conferma.\n",
    .files = "  biblio.dat   archivio della versione 0.3, letto e lasciato com'\u00e8\n"
             "  biblio.004   archivio della versione 0.4, scritto\n"
             "  biblio.bak   copia del biblio.004 di prima (se non vuoto), sostituita intera\n"
             "  zolt.lck     blocco: un solo programma scrive nella cartella (creato se manca)\n"
             "I file mancanti sono creati vuoti. La copia \u00e8 scritta prima in un file\n"
             "temporaneo nascosto accanto (.biblio.bak.zolt-tmp.XXXXXXXXXXXX), poi rinominata.\n",
    .normalEnd = "fine normale, rinuncia o uscita di emergenza (F8)",
};

// F8 at any step: record writes are not buffered, so every slot written stays.
void emergencyExit() {
    console().emergencyEnd({"trav0304 - Uscita dal programma eseguita per emergenza!"}, false);
}

}  // namespace

int main(int argc, char** argv) {
    // A backup that is a FIFO waits for its reader; a second writer leaves before the question.
    zolt::startProgram(argc, argv,
                       {.program = kProgram,
                        .traps = {{zolt::TrapKey::f8, emergencyExit}},
                        .waitsInConsole = true,
                        .writes = true});
    // A copy a killed migration left half made.
    zolt::TextOutputFile::removeLeftovers({zolt::paths::booksBackup});
    console().clearScreen();

    console().writeText("Conversione del database biblio.dat ver.0.3 a ver.0.4", true);
    console().writeText("Il vecchio archivio 'biblio.dat' della versione 0.3 verra'", true);
    console().writeText("rinominato in 'biblio.004' .", true);

    const std::string confirmation =
        console().promptText("Vuoi continuare con la conversione (SI/NO)", true, true);
    if (confirmation == "SI") {
        zolt::migration::migrateBooks();
        console().writeText("Fine della conversione : programma terminato.", true);
    } else {
        console().writeText("Programma terminato dall'utente.", true);
    }
    console().endProgram(0);
}
