#pragma once
// The command line of the three programs: --help and --version, the options
// a program adds of its own, and the refusal of anything else. It runs before
// the program starts: no terminal, no data file is touched on its way.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zolt {

// An option of one program beyond --help and --version.
struct ProgramOption {
    std::string_view name;   // as typed, "--csv"
    std::string_view help;   // one line of the --help text
    bool* given = nullptr;   // set when the option is on the command line
};

struct ProgramInfo {
    std::string_view name;   // "zolt04"
    std::string_view about;      // what it does, lines ended
    std::string_view files;      // its files in the data folder, lines ended
    std::string_view normalEnd;  // what ends it with status 0
    std::string_view operands;   // what follows the options on the usage line, "DEST"; empty: none
    std::string_view failureEnd; // what status 1 means, when not a fatal error's report
    // The program ends itself on a break (130) and on an ending signal
    // (128+n), the terminal given back first; false for one that a signal
    // simply kills (copia04, which has no terminal of its own): its help
    // lists only the statuses it exits with.
    bool endsOnSignals = true;
};

// What the command line asks for.
struct CommandLine {
    enum class Action { run, help, version, refuse };
    Action action = Action::run;
    std::string refused;  // the first argument not understood, for Action::refuse
};

// Pure: the arguments after the program name. Any argument not understood
// refuses the whole line; otherwise --help wins over --version, and a line of
// a program's own options alone runs the program with them set.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments,
                             std::initializer_list<ProgramOption> options);

// The texts written for --help, --version and a refused line.
std::string helpText(const ProgramInfo& program, std::initializer_list<ProgramOption> options);
std::string versionText(const ProgramInfo& program);
std::string refusalText(const ProgramInfo& program, std::string_view argument);

// Reads the command line of main: returns when the program is to run;
// otherwise writes the help or the version on standard output (status 0;
// 1 and a line on standard error when that output cannot be written) or the
// refusal on standard error (status 2) and ends the process.
void readCommandLine(int argc, char** argv, const ProgramInfo& program,
                     std::initializer_list<ProgramOption> options = {});

inline constexpr int kUsageStatus = 2;

}  // namespace zolt
