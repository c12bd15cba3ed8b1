// zolt04 from start to end: the credits screen, the opening wait, the ways out.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "storage/records.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/manager_fixture.h"

namespace {

using namespace zolt::test::texts;

using zolt::test::bookSlot;
using zolt::test::cp437;
using zolt::test::Session;
using zolt::test::TempDrive;

using zolt::test::kPressToStart;

// Rows 1 to 15 of the credits screen (row 16 on is blank).
const std::vector<std::string> kCreditsRows = {
    "",
    "ZOLT 0.4 03/12/98 - Gestione semplice Biblioteca e utenti",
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

Session::Options manager(const TempDrive& drive) { return {.program = "zolt04", .drive = drive.root()}; }

// The credits rows, their colours, and blank rows 16 to 24.
void expectCreditsScreen(const Session& s) {
    for (int r = 1; r <= 15; ++r) s.expectRow(r, kCreditsRows[r - 1]);
    for (int r = 16; r <= 24; ++r) s.expectRow(r, "");
    s.expectColours(2, 1, 57, 7, 1);
    s.expectColours(2, 58, 23, 7, 0);
    s.expectColours(1, 1, 80, 7, 0);
    for (int r = 3; r <= 24; ++r) s.expectColours(r, 1, 80, 7, 0);
}

// Any key starts the manager: here a letter that is no command.
constexpr std::string_view kStartKey = "z";

using zolt::test::answer;
using zolt::test::answerAll;
using zolt::test::barrier;
using zolt::test::kMessagePrompt;
using zolt::test::waitPrompt;

TEST(ManagerStart, CreditsScreenAndOpeningPrompt) {
    TempDrive drive;
    Session s(manager(drive));
    ASSERT_TRUE(s.waitForRow(25, kPressToStart));
    ASSERT_TRUE(s.settle());
    expectCreditsScreen(s);
    s.expectRow(25, kPressToStart);
    s.expectColours(25, 1, 80, 7, 0);
    EXPECT_EQ(s.cursor(), (zolt::test::Position{25, 35}));
}

TEST(ManagerStart, TrappedKeysNeitherStartNorLeaveACommand) {
    TempDrive drive;
    drive.write("biblio.004", bookSlot(10, "Primo") + bookSlot(20, "Secondo"));
    Session s(manager(drive));
    ASSERT_TRUE(s.waitForRow(25, kPressToStart));
    s.key("F1");
    s.key("Up");
    s.key("Down");
    ASSERT_TRUE(s.idle());
    s.expectRow(25, kPressToStart);
    expectCreditsScreen(s);

    s.type("z");
    ASSERT_TRUE(s.waitForRow(13, kLentTo));
    ASSERT_TRUE(barrier(s));
    // Neither the help (F1) nor the next or previous book (cursor keys) ran.
    s.expectRow(1, kBookTitle);
    s.expectRow(7, kCodeLabel + " 10 ");
    s.expectRow(8, kTitleLabel + "Primo");
}

TEST(ManagerStart, F8AtTheOpeningIsTheEmergencyExit) {
    TempDrive drive;
    Session s(manager(drive));
    ASSERT_TRUE(s.waitForRow(25, kPressToStart));
    s.key("F8");
    EXPECT_EQ(s.waitExit(), 0);
    s.expectRow(1, kManagerEmergencyExit);
    s.expectRow(2, kEmergencyAdvice);
    for (int r = 3; r <= 25; ++r) s.expectRow(r, "");
    EXPECT_FALSE(drive.exists("biblio.004"));
}

TEST(ManagerStart, F8OnTheBookScreenLosesOnlyWhatWasNotSaved) {
    TempDrive drive;
    const std::string books = bookSlot(10, "Primo");
    drive.write("biblio.004", books);
    Session s(manager(drive));
    ASSERT_TRUE(reachBookScreen(s, kStartKey));
    s.type("m");
    ASSERT_TRUE(answerAll(s, {{kAskModify, "s"}, {kAskRecordCode, "99"}}, kMessagePrompt));
    ASSERT_TRUE(s.waitForRow(7, kCodeLabel + " 99 "));
    ASSERT_TRUE(answer(s, kAskTitle, "", kMessagePrompt));
    ASSERT_TRUE(waitPrompt(s, kAskAuthor, kMessagePrompt));
    // Inside a prompt F8 waits for the answer.
    s.key("F8");
    s.typeLine("");
    EXPECT_EQ(s.waitExit(), 0);
    s.expectRow(1, kManagerEmergencyExit);
    s.expectRow(2, kEmergencyAdvice);
    EXPECT_EQ(drive.read("biblio.004"), books);
}

// F1 and the cursor keys pressed while a question is open run their handlers
// once it is answered; the screen then empties the command before its next
// read, so nothing follows. S answered no ends right after its question.
TEST(ManagerStart, TrappedKeysPressedInAPromptAreLost) {
    TempDrive drive;
    const std::string books = bookSlot(10, "Primo") + bookSlot(20, "Secondo");
    drive.write("biblio.004", books);
    Session s(manager(drive));
    ASSERT_TRUE(reachBookScreen(s, kStartKey));
    struct Case {
        const char* command;
        std::string question;
        std::string rowAfter;  // the message row once the answer is taken
    };
    const Case cases[] = {
        {"S", kAskSave, kAskSave + "n"},
        {"X", kExitQuestion, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        s.type(c.command);
        ASSERT_TRUE(waitPrompt(s, c.question, kMessagePrompt));
        s.key("Up");
        s.key("F1");
        s.key("Down");
        s.key("Up");
        s.typeLine("n");
        // Quiet after the answer: the handlers have run before the next key.
        ASSERT_TRUE(s.waitFor([&] { return s.text(23, 2, 77) == c.rowAfter + std::string(77 - c.rowAfter.size(), ' '); }));
        ASSERT_TRUE(s.settle());
        s.expectRow(1, kBookTitle);
        s.expectRow(7, kCodeLabel + " 10 ");
        s.expectRow(8, kTitleLabel + "Primo");
        ASSERT_TRUE(barrier(s));
    }
    EXPECT_EQ(drive.read("biblio.004"), books);
}

// X and its answers: only s or S leaves, through the closing screen.
TEST(ManagerStart, ExitQuestion) {
    struct Case {
        const char* answer;
        bool leaves;
    };
    const Case cases[] = {{"n", false}, {"N", false}, {"si", false}, {"", false}, {"y", false},
                          {"s", true},  {"S", true},  {"  s  ", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("answer \"") + c.answer + "\"");
        TempDrive drive;
        Session s(manager(drive));
        ASSERT_TRUE(reachBookScreen(s, kStartKey));
        s.type("X");
        ASSERT_TRUE(waitPrompt(s, kExitQuestion, kMessagePrompt));
        s.expectRow(23, cp437("║") + kExitQuestion + std::string(34, ' ') + cp437("║"));
        ASSERT_TRUE(answer(s, kExitQuestion, c.answer, kMessagePrompt));
        if (c.leaves) {
            EXPECT_EQ(s.waitExit(), 0);
            expectCreditsScreen(s);
            s.expectRow(25, "");
            EXPECT_EQ(s.cursor(), (zolt::test::Position{16, 1}));
        } else {
            ASSERT_TRUE(s.waitFor([&] { return !s.contains(kExitQuestion); }));
            ASSERT_TRUE(s.settle());
            EXPECT_TRUE(s.running());
            s.expectRow(1, kBookTitle);
            s.expectRow(23, cp437("║") + std::string(77, ' ') + cp437("║"));
        }
    }
}

}  // namespace
