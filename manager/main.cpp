// zolt04: the library manager. Start, main loop over screenMode, and the ends.
#include <string_view>

#include "console/console.h"
#include "console/options.h"
#include "console/traps.h"
#include "manager/book_screen.h"
#include "manager/frame.h"
#include "manager/run_state.h"
#include "manager/user_screen.h"
#include "start/program_start.h"

namespace zolt::manager {
namespace {

constexpr std::string_view kCreditsTitle = "ZOLT 0.4 03/12/98 - Gestione semplice Biblioteca e utenti";
// Rows 3 to 15 of the credits screen.
constexpr std::string_view kCreditsRows[] = {
    "Programma realizzato dal gruppo di sviluppo ZOLT.",
    "",
    "Il programma puo' essere usato e copiato liberamente per scopi non",
    "commerciali, purche' sia distribuito completo e senza modifiche,",
    "insieme a questo avviso.",
    "",
    "Il programma e' fornito cosi' com'e', senza alcuna garanzia: gli autori",
    "non rispondono di danni o di perdite di dati dovuti al suo uso.",
    "Si consiglia di fare periodicamente delle copie di sicurezza",
    "dei files 'biblio.004' e 'utenti.004' .",
    "",
    "Per segnalazioni e suggerimenti rivolgersi al responsabile della",
    "biblioteca che ha installato il programma.",
};

constexpr ProgramInfo kProgram{
    .name = "zolt04",
    .about = "Gestione semplice di biblioteca e utenti, su un terminale di 80 colonne per 25\n"
             "righe: scorre, modifica, inserisce e salva i libri e gli utenti, li cerca,\n"
             "registra e annulla i prestiti, elenca i libri prestati a un utente.\n"
             "Senza argomenti si avvia.\n",
    .files = "  biblio.004   archivio dei libri (letto e scritto)\n"
             "  utenti.004   archivio degli utenti (letto e scritto)\n"
             "  zolt.lck     blocco: un solo programma scrive nella cartella (creato se manca)\n"
             "La cartella va creata prima (man zolt04); i file mancanti sono creati vuoti.\n",
    .normalEnd = "fine normale (X) o uscita di emergenza (F8)",
};

constexpr std::string_view kPressToStart = "Premi un tasto per iniziare.......";
constexpr std::string_view kEmergencyLine1 = "ZOLT - Uscita dal programma eseguita per emergenza!";
constexpr std::string_view kEmergencyLine2 = "Usare questa procedura solo in caso di necessita'.";

// The opening and the closing screen; the cursor ends at row 16, column 1.
void showCreditsScreen() {
    auto& con = console();
    con.clearScreen();
    con.writeText("", true);
    setColors(colors::title);
    // The line end only moves the cursor, so the blue covers the 57 cells written.
    con.writeText(kCreditsTitle, true);
    setColors(colors::text);
    for (std::string_view row : kCreditsRows) con.writeText(row, true);
}

// F8: out at once, no question; what was saved stays saved.
void emergencyExit() { console().emergencyEnd({kEmergencyLine1, kEmergencyLine2}, true); }

void run() {
    auto& con = console();
    showCreditsScreen();
    con.locate(kRows, 1);  // the bottom row
    con.writeText(kPressToStart);
    // Any key starts; it is not a command. Trapped keys only reach their traps.
    con.waitForKey();

    auto& state = runState();
    state.currentBookSlot = 1;
    state.currentUserSlot = 1;
    state.menuPage = MenuPage::second;
    state.screenMode = ScreenMode::books;
    // Each screen draws its own frame and runs until screenMode changes.
    while (state.screenMode != ScreenMode::end) {
        if (state.screenMode == ScreenMode::books) runBookScreen();
        if (state.screenMode == ScreenMode::users) runUserScreen();
    }
    // The closing screen stays on the display.
    showCreditsScreen();
    con.endProgram(0);
}

}  // namespace
}  // namespace zolt::manager

int main(int argc, char** argv) {
    using namespace zolt::manager;
    using zolt::TrapKey;
    // F1 and the cursor keys leave their command for the screen that waits.
    zolt::startProgram(argc, argv,
                       {.program = kProgram,
                        .traps = {{TrapKey::f1, [] { runState().commandKey = "h"; }},
                                  {TrapKey::f8, emergencyExit},
                                  {TrapKey::up, [] { runState().commandKey = "p"; }},
                                  {TrapKey::down, [] { runState().commandKey = "l"; }}},
                        // A save that waits for a copy's lock serves F8 and a break meanwhile.
                        .waitsInConsole = true,
                        .writes = true,
                        .needsScreen = true});
    run();
}
