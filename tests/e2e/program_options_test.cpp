// The command line of the three programs: --help and --version answer on
// standard output without starting, anything else is refused with status 2;
// neither touches the terminal or any file.
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace {

using zolt::test::runBatch;
using zolt::test::Session;
using zolt::test::TempDrive;

// Columns a line takes: UTF-8 continuation bytes take none.
std::size_t columns(std::string_view line) {
    std::size_t n = 0;
    for (unsigned char c : line) n += (c & 0xC0) != 0x80;
    return n;
}

// What a program that never touched the terminal leaves behind: exactly its
// text (the line discipline turning \n into \r\n), no escape sequence.
std::string asTerminalShowsIt(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool driveUntouched(const TempDrive& drive) {
    std::vector<std::string> top;
    for (const auto& entry : std::filesystem::directory_iterator(drive.root()))
        top.push_back(entry.path().filename().string());
    return drive.names().empty() && top == std::vector<std::string>{"zolt"};
}

struct Answer {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    std::vector<std::string> shown;  // lines the output holds
};

void PrintTo(const Answer& a, std::ostream* out) { *out << a.name; }

const Answer kAnswers[] = {
    {"ZoltHelp", "zolt04", {"--help"},
     {"Uso: zolt04 [--help] [--version]", "  biblio.004 ", "  utenti.004 ", "Stato di uscita:",
      "  2            argomenti non validi", "Manuale: man zolt04"}},
    {"TabuloHelp", "tabulo04", {"--help"},
     {"Uso: tabulo04 ", "biblio.txt, utenti.txt", "Stato di uscita:", "Manuale: man tabulo04"}},
    {"TravHelp", "trav0304", {"--help"},
     {"Uso: trav0304 [--help] [--version]", "  biblio.dat ", "  biblio.004 ", "Manuale: man trav0304"}},
    {"CopiaHelp", "copia04", {"--help"},
     {"Uso: copia04 [--keep N] [--help] [--version] DEST", "  biblio.004, utenti.004 ", "Stato di uscita:",
      "Manuale: man copia04"}},
    {"HelpWinsOverVersion", "zolt04", {"--version", "--help"}, {"Uso: zolt04 "}},
    {"ZoltVersion", "zolt04", {"--version"}, {"zolt04 (ZOLT) 0.4.0"}},
    {"TabuloVersion", "tabulo04", {"--version"}, {"tabulo04 (ZOLT) 0.4.0"}},
    {"TravVersion", "trav0304", {"--version"}, {"trav0304 (ZOLT) 0.4.0"}},
};

class HelpAndVersion : public testing::TestWithParam<Answer> {};

// In a terminal: status 0, the text and nothing else, the modes as they were,
// no file made.
TEST_P(HelpAndVersion, GoToStandardOutputAndTouchNothing) {
    const Answer& a = GetParam();
    TempDrive drive;
    Session s({.program = a.program, .args = a.args, .drive = drive.root()});
    ASSERT_EQ(s.waitExit(), 0);
    const std::string out = s.raw();
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "escape sequence sent:\n" << out;
    for (const std::string& line : a.shown) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_TRUE(zolt::test::sameModes(s.termiosBefore(), s.termiosNow()))
        << zolt::test::modeDifferences(s.termiosBefore(), s.termiosNow());
    EXPECT_TRUE(driveUntouched(drive));

    // Redirected, the same text and not a byte more, every line within 80 columns.
    zolt::test::BatchResult batch = runBatch({.program = a.program, .args = a.args, .drive = drive.root()}, "");
    EXPECT_EQ(batch.status, 0);
    EXPECT_EQ(batch.err, "");
    EXPECT_EQ(asTerminalShowsIt(batch.out), out);
    std::size_t start = 0;
    while (start < batch.out.size()) {
        std::size_t end = batch.out.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "the last line has no line end";
        EXPECT_LE(columns(std::string_view(batch.out).substr(start, end - start)), 80u)
            << batch.out.substr(start, end - start);
        start = end + 1;
    }
}

// With every open refused the answer is the same: it never opens a file.
TEST_P(HelpAndVersion, OpenNoFile) {
    const Answer& a = GetParam();
    TempDrive drive;
    zolt::test::BatchResult batch = runBatch(
        {.program = a.program, .args = a.args, .drive = drive.root(), .env = {{"ZOLT_FAULT", "open:EIO"}},
         .faultShim = true},
        "");
    EXPECT_EQ(batch.status, 0) << batch.out << batch.err;
    EXPECT_NE(batch.out.find(a.shown.front()), std::string::npos) << batch.out;
}

INSTANTIATE_TEST_SUITE_P(, HelpAndVersion, testing::ValuesIn(kAnswers),
                         [](const testing::TestParamInfo<Answer>& p) { return std::string(p.param.name); });

// The exit statuses a program's help lists are those of its manual page.
std::vector<std::string> helpStatuses(const std::string& help) {
    std::vector<std::string> statuses;
    std::size_t at = help.find("\nStato di uscita:\n");
    if (at == std::string::npos) return statuses;
    at += std::string_view("\nStato di uscita:\n").size();
    while (at < help.size() && help[at] != '\n') {
        const std::size_t end = help.find('\n', at);
        std::istringstream line(help.substr(at, end - at));
        std::string status;
        line >> status;
        statuses.push_back(status);
        at = end == std::string::npos ? help.size() : end + 1;
    }
    return statuses;
}

std::vector<std::string> manualStatuses(const std::string& program) {
    std::ifstream page(std::string(ZOLT_SOURCE_DIR) + "/man/" + program + ".1");
    std::vector<std::string> statuses;
    bool inSection = false;
    for (std::string line; std::getline(page, line);) {
        if (line.starts_with(".SH")) inSection = line == ".SH STATO DI USCITA";
        else if (inSection && line.starts_with(".B ")) statuses.push_back(line.substr(3));
    }
    return statuses;
}

TEST(HelpStatuses, AreThoseOfTheManualPage) {
    for (const char* program : {"zolt04", "tabulo04", "trav0304", "copia04"}) {
        SCOPED_TRACE(program);
        TempDrive drive;
        const zolt::test::BatchResult help =
            runBatch({.program = program, .args = {"--help"}, .drive = drive.root()}, "");
        ASSERT_EQ(help.status, 0);
        const std::vector<std::string> listed = helpStatuses(help.out);
        EXPECT_FALSE(listed.empty()) << help.out;
        EXPECT_EQ(listed, manualStatuses(program)) << help.out;
    }
}

struct Refusal {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    std::string shownAs;  // the argument as the message names it
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

const Refusal kRefusals[] = {
    {"MisspeltOption", "zolt04", {"--hlep"}, "'--hlep'"},
    {"ShortOption", "tabulo04", {"-h"}, "'-h'"},
    {"Word", "trav0304", {"help"}, "'help'"},
    {"EmptyArgument", "zolt04", {""}, "''"},
    {"AnythingAfterHelp", "zolt04", {"--help", "extra"}, "'extra'"},
    {"AnotherProgramsOption", "trav0304", {"--csv"}, "'--csv'"},
    {"ControlBytesShownEscaped", "tabulo04", {"\x1b[2J"}, "'\\x1B[2J'"},
    // CSI as a C1 control, in UTF-8 and as a lone byte.
    {"C1ControlsShownAsQuestionMarks", "zolt04", {"\xc2\x9b" "31m\x9b" "2J"}, "'?31m?2J'"},
    // Letters whose UTF-8 holds bytes 128-159 are letters all the same.
    {"LettersKept", "trav0304", {"perch\xc3\xa9 \xc3\x9b \xe2\x82\xac"}, "'perch\xc3\xa9 \xc3\x9b \xe2\x82\xac'"},
};

class RefusedArguments : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedArguments, SayWhyOnStandardErrorWithStatus2) {
    const Refusal& r = GetParam();
    TempDrive drive;
    zolt::test::BatchResult batch = runBatch({.program = r.program, .args = r.args, .drive = drive.root()}, "");
    EXPECT_EQ(batch.status, 2);
    EXPECT_EQ(batch.out, "");
    EXPECT_EQ(batch.err, std::string(r.program) + ": argomento non valido: " + r.shownAs + "\nPer l'aiuto: " +
                             r.program + " --help\n");
    EXPECT_TRUE(driveUntouched(drive));

    // In a terminal: the modes as they were, nothing drawn.
    Session s({.program = r.program, .args = r.args, .drive = drive.root()});
    ASSERT_EQ(s.waitExit(), 2);
    EXPECT_TRUE(zolt::test::sameModes(s.termiosBefore(), s.termiosNow()))
        << zolt::test::modeDifferences(s.termiosBefore(), s.termiosNow());
    EXPECT_EQ(s.raw().find('\x1b'), std::string::npos) << s.raw();
    EXPECT_TRUE(driveUntouched(drive));
}

INSTANTIATE_TEST_SUITE_P(, RefusedArguments, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& p) { return std::string(p.param.name); });

}  // namespace
