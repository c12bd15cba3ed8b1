// What tabulo04 and trav0304 do alike, one table row per program: a missing
// folder in a batch run and on the terminal, input that ends at a prompt, a
// refusal on the screen, F8 in a prompt.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/reliability.h"
#include "tests/support/record_fixtures.h"

namespace zolt::test {
namespace {

const std::string kLock{kWriterLockFile};
using Prompts = std::vector<std::pair<std::string, std::string>>;

struct BatchProgram {
    const char* name;
    std::string program;
    std::string field;                     // the report's program name field
    std::vector<std::string> screenStart;  // the rows above the first prompt
    Prompts goOn;                          // the prompts up to the work, answered to go on
    Prompts refuse;                        // the same, answered not to
    // A missing folder: the last line before the report in a batch run and
    // the row it stands on at the terminal, and a text of the work's end
    // that must not come.
    std::string beforeFailure;
    int beforeFailureRow;
    std::string notReached;
    // Input that runs out at a prompt, and what stands in the log before the report.
    std::vector<std::string> endingInputs;
    std::vector<std::string> beforeInputReport;
    // What the drive holds after a run that did no work.
    std::vector<std::string> namesWithoutWork;
    // F8: the prompt it is pressed in, the answer then typed, the line it
    // leaves; whether the version 0.3 book file is there first, and the files after.
    std::string f8Prompt, f8Answer, emergencyExit;
    bool withSource;
    std::vector<std::string> namesAfterF8;
};
void PrintTo(const BatchProgram& c, std::ostream* out) { *out << c.name; }

const BatchProgram kPrograms[] = {
    {.name = "Tabulo04",
     .program = "tabulo04",
     .field = "TABULO04",
     .screenStart = {"Conversione del database biblio.dat ver.0.4 a testo",
                     "Scegliere il carattere di separazione tra i campi:", "1 - '#'", "2 - '$'", "3 - '%'",
                     "4 - '|'"},
     .goOn = {{kAskSeparator, "1"}, {kConfirm, "SI"}},
     .refuse = {{kAskSeparator, "2"}, {kConfirm, "si"}},
     .beforeFailure = kExportStart,
     .beforeFailureRow = 9,
     .notReached = "terminata",
     .endingInputs = {"1\r", "", "1\rS"},  // at the confirmation, at the choice, in the middle of a line
     .beforeInputReport = {},
     .namesWithoutWork = {},
     .f8Prompt = kAskSeparator,
     .f8Answer = "1",
     .emergencyExit = kExportEmergencyExit,
     .withSource = false,
     .namesAfterF8 = {}},
    {.name = "Trav0304",
     .program = "trav0304",
     .field = "TRAV0304",
     .screenStart = {"Conversione del database biblio.dat ver.0.3 a ver.0.4",
                     "Il vecchio archivio 'biblio.dat' della versione 0.3 verra'", "rinominato in 'biblio.004' ."},
     .goOn = {{kConfirm, "SI"}},
     .refuse = {{kConfirm, "Si"}},
     .beforeFailure = kConfirm + "SI\n",
     .beforeFailureRow = 4,
     .notReached = "Fine della conversione",
     .endingInputs = {"", "S"},
     .beforeInputReport = {kConfirm},
     .namesWithoutWork = {kLock},
     .f8Prompt = kConfirm,
     .f8Answer = "SI",
     .emergencyExit = kMigrationEmergencyExit,
     .withSource = true,
     // The handler ran before the conversion began.
     .namesAfterF8 = {"biblio.dat", kLock}},
};

class BatchPrograms : public testing::TestWithParam<BatchProgram> {
protected:
    // The answers of a batch run: each prompt's text and a CR.
    static std::string batchInput(const Prompts& prompts) {
        std::string input;
        for (const auto& [prompt, text] : prompts) input += text + "\r";
        return input;
    }

    Session::Options onDrive(const TempDrive& drive) const {
        return {.program = GetParam().program, .drive = drive.root()};
    }
};

TEST_P(BatchPrograms, MissingFolderFailsBeforeAnythingIsWritten) {
    const BatchProgram& p = GetParam();
    TempDrive drive(false);
    const BatchResult run = runBatch(p.program, drive.root(), batchInput(p.goOn));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(hasLinesInOrder(run.out, {p.beforeFailure, reportHead(errorText::pathNotFound, p.field)}));
    EXPECT_EQ(run.out.find("Premere un tasto"), std::string::npos);  // no exit request without a terminal
    EXPECT_EQ(run.out.find(p.notReached), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(drive.root() + "/zolt"));
}

TEST_P(BatchPrograms, MissingFolderOnTheTerminalAsksForAKey) {
    const BatchProgram& p = GetParam();
    TempDrive drive(false);
    Session s(onDrive(drive));
    ASSERT_TRUE(answerAll(s, p.goOn));
    ASSERT_TRUE(s.waitForText(kExitRequest));
    ASSERT_TRUE(s.settle());
    const int row = p.beforeFailureRow;
    std::string shown = p.beforeFailure;
    if (shown.ends_with('\n')) shown.pop_back();
    s.expectRow(row, shown);
    s.expectRow(row + 1, "");
    const std::string report = reportHead(errorText::pathNotFound, p.field);
    EXPECT_EQ(s.row(row + 2).substr(0, report.size()), report);
    s.expectRow(row + 3, "");
    s.expectRow(row + 4, kExitRequest);
    EXPECT_EQ(s.pressUntilExit("Space"), 1);
    EXPECT_FALSE(std::filesystem::exists(drive.root() + "/zolt"));
}

TEST_P(BatchPrograms, BatchInputEndingAtAPromptIsAFailure) {
    const BatchProgram& p = GetParam();
    const std::string report = reportHead(errorText::inputPastEnd, p.field);
    for (const std::string& input : p.endingInputs) {
        SCOPED_TRACE("input \"" + input + "\"");
        TempDrive drive;
        const BatchResult run = runBatch(p.program, drive.root(), input);
        EXPECT_EQ(run.status, 1);
        std::vector<std::string> lines = p.beforeInputReport;
        lines.push_back(report);
        EXPECT_TRUE(hasLinesInOrder(run.out, lines));
        EXPECT_EQ(run.out.find("Programma terminato"), std::string::npos) << run.out;
        // The report ends the log: no exit request without a terminal.
        EXPECT_TRUE(lastLine(run.out).starts_with(report)) << run.out;
        EXPECT_EQ(drive.names(), p.namesWithoutWork);
    }
}

TEST_P(BatchPrograms, ScreenOfARefusal) {
    const BatchProgram& p = GetParam();
    TempDrive drive;
    Session s(onDrive(drive));
    ASSERT_TRUE(answerAll(s, p.refuse));
    ASSERT_TRUE(s.waitForText(kStoppedByUser));
    EXPECT_EQ(s.waitExit(), 0);
    std::vector<std::string> rows = p.screenStart;
    for (const auto& [prompt, text] : p.refuse) rows.push_back(prompt + text);
    rows.push_back(kStoppedByUser);
    for (std::size_t r = 0; r < rows.size(); ++r) s.expectRow(static_cast<int>(r) + 1, rows[r]);
    for (int r = static_cast<int>(rows.size()) + 1; r <= 25; ++r) s.expectRow(r, "");
    EXPECT_EQ(drive.names(), p.namesWithoutWork);
}

TEST_P(BatchPrograms, F8InAPromptEndsTheProgramAfterTheAnswer) {
    const BatchProgram& p = GetParam();
    TempDrive drive;
    if (p.withSource) drive.write("biblio.dat", slotFile(std::vector{legacyBook(1, "Primo")}));
    Session s(onDrive(drive));
    ASSERT_TRUE(waitPrompt(s, p.f8Prompt));
    s.key("F8");
    s.type(p.f8Answer);
    ASSERT_TRUE(s.waitForText(p.f8Prompt + p.f8Answer));  // the prompt is still open
    s.key("Enter");
    ASSERT_TRUE(s.waitForText(p.emergencyExit));
    EXPECT_EQ(s.waitExit(), 0);
    s.expectRow(1, p.emergencyExit);
    for (int r = 2; r <= 25; ++r) s.expectRow(r, "");
    EXPECT_EQ(drive.names(), p.namesAfterF8);
}

INSTANTIATE_TEST_SUITE_P(Programs, BatchPrograms, testing::ValuesIn(kPrograms),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace zolt::test
