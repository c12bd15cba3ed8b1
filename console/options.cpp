// --help, --version, the programs' own options, and the refusal of the rest.
#include "console/options.h"

#include <cerrno>
#include <cstdlib>

#include <unistd.h>

#include "console/plain_output.h"
#include "console/terminal.h"

#ifndef ZOLT_VERSION
// Used when the build defines no version. A value given by the build must be a string literal too,
// because versionText() joins it to the literals beside it.
#define ZOLT_VERSION "0.4"
#endif

namespace zolt {
namespace {

constexpr std::string_view kHelp = "--help";
constexpr std::string_view kVersion = "--version";

void appendOption(std::string& out, std::string_view name, std::string_view help) {
    // The width names are padded to, so that the help texts line up: "--help" has 6 characters and
    // gets 7 blanks, "--version" gets 4. A name of 13 or more still gets one blank.
    constexpr std::size_t kColumn = 13;
    out += "  ";
    out += name;
    out.append(name.size() < kColumn ? kColumn - name.size() : 1, ' ');
    out += help;
    out += '\n';
}

// Why standard output took nothing, in the words of the people who see it.
std::string whyNotWritten(int err) {
    switch (err) {
    case EBADF: return "\u00e8 chiusa";
    case ENOSPC: return "disco pieno";
    case EFBIG: return "file troppo grande";
    case EIO: return "errore di I/O";
    case EPIPE: return "nessuno la legge";
    default: return "errore " + std::to_string(err);
    }
}

// The text on standard output: status 0; when it cannot be written, a line
// on standard error says so (a script would otherwise see nothing) and 1.
int answer(const ProgramInfo& program, std::string_view text, std::string_view what) {
    // Cleared so that an old error is not reported as the reason when a write takes nothing and
    // sets no error; the report then falls back to EIO.
    errno = 0;
    // A closed standard output is /dev/null by now, which takes anything.
    if (!closedAtStart(STDOUT_FILENO) && writePlainTo(STDOUT_FILENO, text)) return 0;
    // Kept before the message is built, since building strings may change errno. A closed output
    // is reported as EBADF although no write to it was tried.
    const int err = closedAtStart(STDOUT_FILENO) ? EBADF : errno != 0 ? errno : EIO;
    std::string line(program.name);
    line += ": impossibile scrivere ";
    line += what;
    line += " sull'uscita standard: ";
    line += whyNotWritten(err);
    line += '\n';
    // The result is not used: the status is 1 whether or not this line gets out.
    writePlainTo(STDERR_FILENO, line);
    return 1;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string_view>& arguments,
                             std::initializer_list<ProgramOption> options) {
    CommandLine line;
    // Only noted until every argument has been looked at, because an unknown one further on still
    // refuses the line: "--help --foo" is refused and names --foo.
    bool help = false;
    bool version = false;
    for (std::string_view argument : arguments) {
        if (argument == kHelp) {
            help = true;
            continue;
        }
        if (argument == kVersion) {
            version = true;
            continue;
        }
        bool known = false;
        for (const ProgramOption& option : options) known = known || argument == option.name;
        if (!known) {
            line.action = CommandLine::Action::refuse;
            line.refused = std::string(argument);
            return line;
        }
    }
    if (help) {
        line.action = CommandLine::Action::help;
    } else if (version) {
        line.action = CommandLine::Action::version;
    }
    return line;
}

std::string helpText(const ProgramInfo& program, std::initializer_list<ProgramOption> options) {
    std::string out = "Uso: ";
    out += program.name;
    for (const ProgramOption& option : options) {
        out += " [";
        out += option.name;
        out += ']';
    }
    out += " [--help] [--version]";
    if (!program.operands.empty()) {
        out += ' ';
        out += program.operands;
    }
    out += '\n';
    // This text and the file list bring their own line ends; the line feed that opens the next
    // literal then makes the blank line between sections.
    out += program.about;
    out += "\nFile, nella cartella $ZOLT_DRIVE/zolt/ (/zolt/ se ZOLT_DRIVE non \u00e8 impostata):\n";
    out += program.files;
    out += "\nOpzioni:\n";
    for (const ProgramOption& option : options) appendOption(out, option.name, option.help);
    appendOption(out, kHelp, "mostra questo aiuto ed esce");
    appendOption(out, kVersion, "mostra la versione ed esce");
    out += "\nStato di uscita:\n";
    appendOption(out, "0", program.normalEnd);
    appendOption(out, "1", program.failureEnd.empty() ? "errore fatale (riga di errore sullo schermo, motivo su stderr)"
                                                      : program.failureEnd);
    appendOption(out, "2", "argomenti non validi");
    if (program.endsOnSignals) {
        appendOption(out, "130", "interruzione con Ctrl+C o Ctrl+\\");
        appendOption(out, "128+n", "terminato dal segnale n (129: terminale chiuso)");
    }
    out += "\nManuale: man ";
    out += program.name;
    out += '\n';
    return out;
}

std::string versionText(const ProgramInfo& program) {
    std::string out(program.name);
    out += " (ZOLT) " ZOLT_VERSION "\n";
    return out;
}

std::string refusalText(const ProgramInfo& program, std::string_view argument) {
    std::string out(program.name);
    out += ": argomento non valido: '";
    // The argument is repeated as the user typed it, so its control bytes are made visible first:
    // an Esc, byte 27, comes out as \x1B and does not act on the terminal.
    out += printableText(argument);
    out += "'\nPer l'aiuto: ";
    out += program.name;
    out += " --help\n";
    return out;
}

void readCommandLine(int argc, char** argv, const ProgramInfo& program,
                     std::initializer_list<ProgramOption> options) {
    std::vector<std::string_view> arguments;
    // Starts at 1 to leave out the program name. The views point into argv, so no text is copied.
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    const CommandLine line = parseCommandLine(arguments, options);
    switch (line.action) {
    case CommandLine::Action::run:
        // The flags are set here and not while parsing, so a line that is refused or asks for help
        // changes none of them. An option given twice just sets its flag again, and one without a
        // flag is accepted and passed over.
        for (std::string_view argument : arguments) {
            for (const ProgramOption& option : options) {
                if (argument == option.name && option.given != nullptr) *option.given = true;
            }
        }
        return;
    case CommandLine::Action::help:
        // Ends the process without running destructors or exit handlers and without flushing stdio
        // buffers. Nothing of the text is lost, because it went out through write() directly.
        std::_Exit(answer(program, helpText(program, options), "l'aiuto"));
    case CommandLine::Action::version:
        std::_Exit(answer(program, versionText(program), "la versione"));
    case CommandLine::Action::refuse:
        // The status is 2 even when this text cannot be written.
        writePlainTo(STDERR_FILENO, refusalText(program, line.refused));
        std::_Exit(kUsageStatus);
    }
}

}  // namespace zolt
