// copia04: a copy of the data files into a new dated folder, for cron.
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "backup/backup_copy.h"
#include "console/options.h"
#include "console/plain_output.h"

namespace {

// Turns the command line into one call of makeBackup and its outcome into one line and an exit
// status. readArguments sorts the arguments into the destination, the count to keep and the
// options left to the shared command line, and hands the count's text to keptCount. A bad argument
// ends the process there, before a copy is begun. main then prints the outcome's line on stdout
// when the status is 0, on stderr otherwise.
constexpr zolt::ProgramInfo kProgram{
    .name = "copia04",
    .about = "Copia gli archivi di ZOLT in una cartella nuova con data e ora,\n"
             "DEST/zolt-AAAAMMGG-HHMMSS, anche mentre zolt04 \u00e8 aperto: ogni archivio \u00e8 letto\n"
             "intero mentre nessun salvataggio \u00e8 in corso, ogni copia \u00e8 sincronizzata sul\n"
             "disco, riletta e confrontata. Non chiede nulla e scrive una sola riga: va\n"
             "bene per cron. Con --keep N tiene solo le ultime N copie fatte da copia04.\n",
    .files = "  biblio.004, utenti.004   archivi, letti (mai creati n\u00e9 modificati)\n"
             "  biblio.dat               archivio della versione 0.3, copiato se c'\u00e8\n"
             "  DEST/zolt-AAAAMMGG-HHMMSS/   la copia, una cartella nuova fuori dai dati\n"
             "La copia \u00e8 fatta prima in DEST/.zolt-in-corso.XXXXXXXXXXXX, poi rinominata.\n",
    .normalEnd = "copia fatta e confrontata (la riga su stdout dice dove)",
    .operands = "DEST",
    .failureEnd = "nessuna copia fatta, o una vecchia non tolta (perch\u00e9: su stderr)",
    .endsOnSignals = false,
};

constexpr int kFailureStatus = 1;
constexpr int kMostKept = 100000;

struct Arguments {
    std::string destination;
    // 0 stands for no --keep, so all copies stay; keptCount refuses a typed 0, so the two can't be
    // confused.
    int keep = 0;
};

// Callers rely on this not returning: keptCount goes on as if the text were good. _Exit runs no
// destructors or atexit handlers.
[[noreturn]] void refuse(std::string_view argument) {
    zolt::writePlainTo(STDERR_FILENO, zolt::refusalText(kProgram, argument));
    std::_Exit(zolt::kUsageStatus);
}

// N: a whole number from 1.
int keptCount(std::string_view text, std::string_view argument) {
    // Six digits at most keep n below 1,000,000, so the sum can't overflow an int. Leading zeros
    // count: 000007 is 7, 0000007 is refused.
    if (text.empty() || text.size() > 6) refuse(argument);
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') refuse(argument);
        // For "250", n goes 2, 25, 250.
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > kMostKept) refuse(argument);
    return n;
}

// DEST and --keep N (or --keep=N) are this program's; --help, --version and
// every other option go to the command line of all the programs, which
// answers them or refuses them.
Arguments readArguments(int argc, char** argv) {
    Arguments args;
    // The program's name stays first, so the shared reader gets a list shaped like argv.
    std::vector<char*> common{argv[0]};
    std::vector<std::string_view> operands;
    std::string refused;
    bool keepGiven = false;
    std::string keepText;
    std::string keepShown;  // as typed, for a refusal
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--keep") {
            if (i + 1 >= argc) {
                // Only noted here, so that in "--help --keep" the shared command line still sees
                // --help first.
                refused = a;
                break;
            }
            keepGiven = true;
            // The next argument is taken whatever it looks like: "--keep --help" is refused as a
            // count. If --keep is repeated, the last one holds.
            keepText = argv[++i];
            keepShown = "--keep " + keepText;
        } else if (a.substr(0, 7) == "--keep=") {
            keepGiven = true;
            keepText = a.substr(7);
            keepShown = a;
        } else if (a.size() > 1 && a[0] == '-') {
            common.push_back(argv[i]);
        } else {
            // A lone "-" lands here too, as a folder name.
            operands.push_back(a);
        }
    }
    zolt::readCommandLine(static_cast<int>(common.size()), common.data(), kProgram,
                          {{"--keep N", "tiene le ultime N copie in DEST, toglie le pi\u00f9 vecchie", nullptr}});
    if (!refused.empty()) refuse(refused);
    if (keepGiven) args.keep = keptCount(keepText, keepShown);
    if (operands.size() != 1) {
        zolt::writePlainTo(STDERR_FILENO, std::string("copia04: ") +
                                              (operands.empty() ? "manca la cartella DEST in cui copiare"
                                                                : "una sola cartella DEST, non " + std::to_string(operands.size())) +
                                              "\nUso: copia04 [--keep N] DEST\nPer l'aiuto: copia04 --help\n");
        std::_Exit(zolt::kUsageStatus);
    }
    args.destination = std::string(operands.front());
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    const Arguments args = readArguments(argc, argv);
    // A file-size limit is a full disk for the copy, not an end without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    const zolt::backup::Outcome outcome = zolt::backup::makeBackup(args.destination, args.keep);
    const bool written = zolt::writePlainTo(outcome.status == 0 ? STDOUT_FILENO : STDERR_FILENO,
                                            zolt::printableText(outcome.line) + "\n");
    // The copy stays, but cron must not read success when the line telling where it is was lost.
    if (!written && outcome.status == 0) return kFailureStatus;
    return outcome.status;
}
