/*
 * Shows two fixed pages of help text full screen and turns between them for as long as H is
 * pressed. showHelp alternates the pages, with showPage painting one and nextPageWanted reading
 * the key that decides whether to go on. helpCommand wraps this for a record screen and then
 * rebuilds the display that the help has overwritten. Nothing here changes the record or the run
 * state.
 */
#include "manager/help.h"

#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "manager/frame.h"
#include "manager/record_screen.h"

namespace zolt::manager {
namespace {

constexpr std::string_view kHelpTitle = "ZOLT - HELP";
constexpr std::string_view kHelpPrompt =
    "Premi 'H' per continuare l'aiuto, altro tasto per tornare alla gestione.";

// Rows 2 onwards of each page.
constexpr std::string_view kPage1[] = {
    "La finestra in alto mostra la serie di comandi possibili, di cui basta premere",
    "la prima lettera (quella tra parentesi):",
    "",
    "P - succ. : vai al record successivo",
    "L - prec. : vai al record precedente",
    "M - modif.: modifica il record attuale",
    "N - nuovo : inserisci un nuovo record",
    "S - salva : salva sul database il record attuale",
    "U - prest.: registra le informazioni di prestito libro",
    "H / F1 - help  : mostra le informazioni di aiuto",
    "B - gest. bibl. : passa alla gestione biblioteca",
    "G - gest. ut.   : passa alla gestione utenti",
    "X - esci  : esci dal programma di gestione biblioteca",
    "",
    "La finestra in basso contiene i messaggi di errore o le richieste di input",
    "dati per la registrazione dei record .",
};

constexpr std::string_view kPage2[] = {
    "La finestra in alto mostra la serie di comandi possibili, di cui basta premere",
    "la prima lettera (quella tra parentesi):",
    "",
    "F - codice: trova il record del codice indicato",
    "C - chiave: definisci la chiave di ricerca per i vari campi",
    "T - cerca tit. : trova il titolo(i) contenente la chiave di ricerca",
    "E - cerca edit. : trova l'editore contenente la chiave di ricerca",
    "A - cerca aut. : trova l'autore contenente la chiave di ricerca",
    "K - cerca class. : trova la classificazione contenente la chiave di ricerca",
    "O - cerca cog. : trova il cognome utente contenente la chiave di ricerca",
    "J - cerca nom. : trova il nome utente contenente la chiave di ricerca",
    "1 - cerca tel. : trova il num. tel. utente contenente la chiave di ricerca",
    "I - cerca ind. : trova l'indirizzo utente contenente la chiave di ricerca",
    "Q - query utente : elenca i libri prestati all'utente",
    "F8 - uscita di emergenza dal programma: usare solo in caso che nessun",
    "     comando risponda!",
    "",
    "La finestra in basso contiene i messaggi di errore o le richieste di input",
    "dati per la registrazione dei record .",
};

// The span lets one function take both arrays, which differ in length: 16 rows and 19. With the
// title on row 1, the longer page ends on row 20, so a page that grows must still stop above the
// prompt on the bottom row.
void showPage(std::span<const std::string_view> rows) {
    auto& con = console();
    con.clearScreen();
    setColors(colors::title);
    con.writeText(kHelpTitle, true);
    setColors(colors::text);
    for (std::string_view row : rows) con.writeText(row, true);
    con.locate(kRows, 1);  // the bottom row
    con.writeText(kHelpPrompt);
}

// Waits for a key; F1 and the cursor keys only reach their traps meanwhile.
bool nextPageWanted() {
    const std::string key = console().waitForKey();
    return key == "h" || key == "H";
}

}  // namespace

void showHelp() {
    // The pages go round: H, H, then X shows page 1, page 2 and page 1 again, then returns.
    for (;;) {
        showPage(kPage1);
        if (!nextPageWanted()) return;
        showPage(kPage2);
        if (!nextPageWanted()) return;
    }
}

void helpCommand(RecordScreen& screen) {
    showHelp();
    // The frame comes first, since the help cleared the whole screen and show rewrites just the
    // data area and the status line. show prints the values held in memory, which is why typed
    // edits survive.
    screen.description.drawFrame();
    screen.show();
}

}  // namespace zolt::manager
