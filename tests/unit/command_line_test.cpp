// The command line parser shared by the three programs: which arguments run
// the program, which answer with the help or the version, which are refused.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/options.h"

namespace zolt {
namespace {

using Action = CommandLine::Action;

struct Case {
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // letters, digits or underscores, as GoogleTest requires.
    const char* name;
    std::vector<std::string_view> args;
    Action action;
    // The first argument not accepted. It is empty when the line is accepted, but also when the
    // refused argument is itself empty, so only the action tells these two apart.
    std::string refused;
    bool csv;  // the program's own option set
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// failures then show the row's name.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The rows fix the precedence: an unknown argument beats --help even when it comes after it,
// --help beats --version and --csv wherever it stands, and repeating an option is no error.
const Case kCases[] = {
    {"NothingRuns", {}, Action::run, "", false},
    {"OwnOptionRunsWithIt", {"--csv"}, Action::run, "", true},
    {"OwnOptionTwiceRunsWithIt", {"--csv", "--csv"}, Action::run, "", true},
    {"Help", {"--help"}, Action::help, "", false},
    {"Version", {"--version"}, Action::version, "", false},
    {"HelpWinsOverVersion", {"--version", "--help"}, Action::help, "", false},
    {"HelpWinsOverOwnOption", {"--csv", "--help"}, Action::help, "", false},
    {"UnknownOption", {"--hlep"}, Action::refuse, "--hlep", false},
    {"ShortForm", {"-h"}, Action::refuse, "-h", false},
    {"EmptyArgument", {""}, Action::refuse, "", false},
    {"OptionWithAValue", {"--help=all"}, Action::refuse, "--help=all", false},
    {"AnythingBesideHelp", {"--help", "biblio.004"}, Action::refuse, "biblio.004", false},
    {"FirstUnknownNamed", {"a", "b"}, Action::refuse, "a", false},
    {"CaseCounts", {"--CSV"}, Action::refuse, "--CSV", false},
};

class ParseCommandLine : public testing::TestWithParam<Case> {};

TEST_P(ParseCommandLine, DecidesOnTheWholeLine) {
    const Case& c = GetParam();
    bool csv = false;
    const CommandLine line = parseCommandLine(c.args, {{"--csv", "testo per fogli di calcolo", &csv}});
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.refused, c.refused);
    // Parsing alone sets nothing: only a line that runs the program does (readCommandLine).
    EXPECT_FALSE(csv);
}

// With the prefix left empty, a row runs as, for example,
// ParseCommandLine.DecidesOnTheWholeLine/ShortForm.
INSTANTIATE_TEST_SUITE_P(, ParseCommandLine, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(CommandLine, AProgramsOwnOptionIsRefusedByTheOthers) {
    // The same argument runs the program in the table above, where the option list holds it; here
    // the list is empty.
    EXPECT_EQ(parseCommandLine({"--csv"}, {}).action, Action::refuse);
}

TEST(CommandLine, TheHelpListsTheProgramsOwnOptions) {
    const ProgramInfo program{.name = "tabulo04", .about = "A.\n", .files = "  f\n", .normalEnd = "fine"};
    const std::string help = helpText(program, {{"--csv", "scrive biblio.csv e utenti.csv", nullptr}});
    EXPECT_TRUE(help.starts_with("Uso: tabulo04 [--csv] [--help] [--version]\nA.\n")) << help;
    // The usage line takes the program's own options from the list, ahead of the two shared ones.
    EXPECT_NE(help.find("  --csv        scrive biblio.csv e utenti.csv\n"), std::string::npos) << help;
    // Both descriptions start at the same column: 2 blanks, then 13 characters for the name and
    // its padding.
    EXPECT_NE(help.find("  0            fine\n"), std::string::npos) << help;
    EXPECT_TRUE(help.ends_with("Manuale: man tabulo04\n")) << help;
}

}  // namespace
}  // namespace zolt
