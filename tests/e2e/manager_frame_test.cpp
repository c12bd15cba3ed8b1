// The manager's frame, its two menu pages, the status line and the help pages.
#include <memory>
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

// A box line is one corner, 77 line bytes and one corner, 79 columns in all, so column 80 stays
// outside the box. The repeated byte is already a code page 437 value and is joined to the
// converted corners as it is.
const std::string kTop = cp437("╔") + std::string(77, '\xCD') + cp437("╗");
const std::string kBottom = cp437("╚") + std::string(77, '\xCD') + cp437("╝");
const std::string kMenu1a =
    cp437("║ (P)succ. (L)prec. (M)modif. (S)salva (C)chiave (T)cerca tit.    (W)altro    ║");
const std::string kMenu1b =
    cp437("║ (F)codice (N)nuovo (U)prest. (B)gest. bibl. (G)gest. ut. (X)esci    (H)elp  ║");
const std::string kMenu2a =
    cp437("║ (W)altro (Q)query (E)cerca edit. (K)cerca class. (O)cerca cog. (J)cerca nom.║");
const std::string kMenu2b =
    cp437("║ (1)cerca tel. (I)cerca ind. (A)cerca aut.                           (H)elp  ║");
const std::string kBlankMessageRow = zolt::test::messageRow("");

const std::string kHelpPrompt = "Premi 'H' per continuare l'aiuto, altro tasto per tornare alla gestione.";
// Four rows stand above the body on both help pages, so the body begins on row 5. That is the row
// the tests wait on to tell one page from the other.
const std::vector<std::string> kHelpHead = {
    kHelpTitle,
    "La finestra in alto mostra la serie di comandi possibili, di cui basta premere",
    "la prima lettera (quella tra parentesi):",
    "",
};
const std::vector<std::string> kHelpTail = {
    "",
    "La finestra in basso contiene i messaggi di errore o le richieste di input",
    "dati per la registrazione dei record .",
};
const std::vector<std::string> kHelpPage1Body = {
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
};
const std::vector<std::string> kHelpPage2Body = {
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
};

// Both pages share head and tail and differ only in the body. Page 1 comes to 4 + 10 + 3 = 17
// rows, page 2 to 4 + 13 + 3 = 20.
std::vector<std::string> helpPage(const std::vector<std::string>& body) {
    std::vector<std::string> rows = kHelpHead;
    rows.insert(rows.end(), body.begin(), body.end());
    rows.insert(rows.end(), kHelpTail.begin(), kHelpTail.end());
    return rows;
}

// Each test gets its own drive with books 10 and 20 and a session already on the book screen. The
// tests send a key, wait for text that only the result shows, and then compare rows and colours.
// Where a key leaves the screen looking the same, barrier() takes the place of the wait.
class ManagerFrame : public testing::Test {
protected:
    void SetUp() override {
        // The file has to be there before the session starts the program. Two books give P one
        // step forward and then the end of the records. No borrower file is written.
        drive_.write("biblio.004", bookSlot(10, "Primo") + bookSlot(20, "Secondo"));
        session_ = std::make_unique<Session>(Session::Options{.program = "zolt04", .drive = drive_.root()});
        Session& s = *session_;
        ASSERT_TRUE(zolt::test::reachBookScreen(s));
        ASSERT_TRUE(bookShown("10"));
    }

    Session& s() { return *session_; }

    // The blank after the code ends the number, so waiting for 10 is not met by 100. Row 13 and
    // the settling come after it, so that the lower rows of the display are also in place before a
    // test reads them.
    testing::AssertionResult bookShown(std::string_view code) {
        if (auto ok = s().waitForRow(7, kCodeLabel + " " + std::string(code) + " "); !ok) return ok;
        if (auto ok = s().waitForRow(13, kLentTo); !ok) return ok;
        return s().settle();
    }

    // The full name is needed: inside the class the plain name finds this member and not the
    // function of the fixture header.
    testing::AssertionResult barrier() { return zolt::test::barrier(s()); }

    testing::AssertionResult answer(std::string_view prompt, std::string_view text) {
        return zolt::test::answer(s(), prompt, text, zolt::test::kMessagePrompt);
    }

    void expectMenu(const std::string& a, const std::string& b) {
        s().expectRow(3, a);
        s().expectRow(4, b);
    }

    void expectHelpPage(const std::vector<std::string>& rows) {
        // Rows past the end of the page must be blank. Going back from page 2 to page 1 this
        // covers rows 18 to 20, where the longer page had text.
        for (int r = 1; r <= 24; ++r) {
            s().expectRow(r, r <= static_cast<int>(rows.size()) ? rows[r - 1] : std::string());
        }
        s().expectRow(25, kHelpPrompt);
        // The arguments are row, first column, number of columns and the two colours: 11 columns
        // of the title stand out, and the other 69 fill the row to 80.
        s().expectColours(1, 1, 11, 7, 1);
        s().expectColours(1, 12, 69, 7, 0);
        for (int r = 2; r <= 25; ++r) s().expectColours(r, 1, 80, 7, 0);
    }

    // With page 1 up and menuPage 1: W draws page 1 again, the W after it page 2.
    void expectPageOneThenPageTwo() {
        // This W draws what is already up, so there is no new text to wait for; the barrier shows
        // that the key has been carried out. The second W changes row 3 and can be waited for
        // directly.
        s().type("W");
        ASSERT_TRUE(barrier());
        expectMenu(kMenu1a, kMenu1b);
        s().type("W");
        ASSERT_TRUE(s().waitForRow(3, kMenu2a));
        expectMenu(kMenu2a, kMenu2b);
    }

    // The frame of either screen as it stands after the first display.
    void expectFrame(std::string_view title) {
        s().expectRow(1, title);
        s().expectColours(1, 1, 19, 7, 1);
        s().expectColours(1, 20, 61, 7, 0);
        s().expectRow(2, kTop);
        expectMenu(kMenu1a, kMenu1b);
        s().expectRow(5, kBottom);
        for (int r = 2; r <= 5; ++r) {
            s().expectColours(r, 1, 79, 0, 2);
            s().expectColours(r, 80, 1, 7, 0);
        }
        s().expectRow(6, "");
        // Rows 7 to 14 are left out of the text checks, because they differ between the book and
        // the borrower screen; their colours are checked further down.
        for (int r = 15; r <= 21; ++r) s().expectRow(r, "");
        s().expectRow(22, kTop);
        s().expectRow(23, kBlankMessageRow);
        s().expectRow(24, kBottom);
        s().expectRow(25, "");
        s().expectColours(22, 1, 79, 0, 2);
        // The message row has the box colours only on its two sides, columns 1 and 79; the 77
        // columns between them have the colours of the plain screen.
        s().expectColours(23, 1, 1, 0, 2);
        s().expectColours(23, 2, 77, 7, 0);  // the status line's blanks
        s().expectColours(23, 79, 1, 0, 2);
        s().expectColours(24, 1, 79, 0, 2);
        for (int r : {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 25}) {
            s().expectColours(r, 1, 80, 7, 0);
        }
    }

    // Members are destroyed in reverse order, so the session goes before the drive its program
    // works on. Keep the drive declared first.
    TempDrive drive_;
    std::unique_ptr<Session> session_;
};

TEST_F(ManagerFrame, BookFrameCellForCell) { expectFrame(kBookTitle); }

// G and B draw the frame again with page 1 whatever page was up; menuPage
// carries over, so the first W after the change draws page 1 once more.
TEST_F(ManagerFrame, ChangeOfScreenDrawsPageOneAndKeepsMenuPage) {
    // Page 2 is brought up first, so that page 1 after G can only come from a new drawing of the
    // frame.
    s().type("W");
    ASSERT_TRUE(s().waitForRow(3, kMenu2a));
    s().type("G");
    // The four blanks belong to the text waited for: remains of the book title right after the
    // shorter text would not pass.
    ASSERT_TRUE(s().waitForRow(1, kUserTitle + "    "));
    ASSERT_TRUE(s().waitForRow(7, "Codice utente:"));
    ASSERT_TRUE(s().settle());
    expectFrame(kUserTitle + "    ");

    // A failed ASSERT in a helper returns only from the helper; this wrapper makes it end the test
    // too.
    ASSERT_NO_FATAL_FAILURE(expectPageOneThenPageTwo());

    s().type("B");
    ASSERT_TRUE(bookShown("10"));
    expectMenu(kMenu1a, kMenu1b);
    // The helper left page 2 up, B drew page 1, and this W draws page 1 once more. Nothing visible
    // changes, hence the barrier before the check.
    s().type("W");
    ASSERT_TRUE(barrier());
    expectMenu(kMenu1a, kMenu1b);
}

TEST_F(ManagerFrame, MenuToggle) {
    // On a fresh start the first W goes straight to page 2, unlike the W after a change of screen
    // or after the help. Small and capital letter are each used once.
    s().type("w");
    ASSERT_TRUE(s().waitForRow(3, kMenu2a));
    ASSERT_TRUE(s().settle());
    s().expectRow(2, kTop);
    expectMenu(kMenu2a, kMenu2b);
    s().expectRow(5, kBottom);
    for (int r = 2; r <= 5; ++r) s().expectColours(r, 1, 79, 0, 2);
    s().type("W");
    ASSERT_TRUE(s().waitForRow(3, kMenu1a));
    ASSERT_TRUE(s().settle());
    expectMenu(kMenu1a, kMenu1b);
}

TEST_F(ManagerFrame, HelpWithPageTwoUpRedrawsPageOneAndTheNextWKeepsIt) {
    s().type("W");
    ASSERT_TRUE(s().waitForRow(3, kMenu2a));
    s().type("H");
    ASSERT_TRUE(s().waitForRow(1, kHelpTitle));
    // Any key but H and the trapped ones leaves the help.
    s().type("z");
    ASSERT_TRUE(bookShown("10"));
    expectMenu(kMenu1a, kMenu1b);
    ASSERT_NO_FATAL_FAILURE(expectPageOneThenPageTwo());
}

TEST_F(ManagerFrame, HelpPagesAndTheKeyThatLeavesThem) {
    s().type("h");
    ASSERT_TRUE(s().waitForRow(25, kHelpPrompt));
    ASSERT_TRUE(s().settle());
    expectHelpPage(helpPage(kHelpPage1Body));

    s().type("h");
    // Title and key prompt are the same on both pages, so only row 5 shows that the page has
    // changed.
    ASSERT_TRUE(s().waitForRow(5, "F - codice"));
    ASSERT_TRUE(s().settle());
    expectHelpPage(helpPage(kHelpPage2Body));

    s().type("H");
    ASSERT_TRUE(s().waitForRow(5, "P - succ."));
    ASSERT_TRUE(s().settle());
    expectHelpPage(helpPage(kHelpPage1Body));

    // Trapped keys do nothing here and leave nothing behind.
    s().key("F1");
    s().key("Up");
    s().key("Down");
    // These keys should change nothing, so there is no text to wait for; the test waits for the
    // program to be idle and then looks at the page again.
    ASSERT_TRUE(s().idle());
    s().expectRow(5, "P - succ. : vai al record successivo");

    // P leaves the help and is not taken as a command.
    s().type("P");
    ASSERT_TRUE(bookShown("10"));
    // Had P also run as a command, book 20 would be up. The barrier gives such a command time to
    // finish before the code is read.
    ASSERT_TRUE(barrier());
    s().expectRow(1, kBookTitle);
    s().expectRow(7, kCodeLabel + " 10 ");
    s().expectRow(23, kBlankMessageRow);

    // From page 2 as well.
    s().type("H");
    ASSERT_TRUE(s().waitForRow(5, "P - succ."));
    s().type("h");
    ASSERT_TRUE(s().waitForRow(5, "F - codice"));
    s().type("P");
    ASSERT_TRUE(bookShown("10"));
    ASSERT_TRUE(barrier());
    s().expectRow(1, kBookTitle);
    s().expectRow(7, kCodeLabel + " 10 ");
}

TEST_F(ManagerFrame, F1IsHelpAndKeepsUnsavedEdits) {
    s().type("m");
    ASSERT_TRUE(answer(kAskModify, "s"));
    ASSERT_TRUE(answer(kAskRecordCode, "55"));
    // Empty answers keep the fields as they are, so the title is still Primo below and only the
    // code differs from the file.
    for (const std::string& prompt : kBookFieldPrompts) ASSERT_TRUE(answer(prompt, ""));
    ASSERT_TRUE(s().waitForText(kPressSToSave));
    s().key("F1");
    ASSERT_TRUE(s().waitForRow(1, kHelpTitle));
    s().type("q");
    // The file still holds code 10, so 55 after the help shows that the edited record was kept in
    // memory and not read again.
    ASSERT_TRUE(bookShown("55"));
    s().expectRow(1, kBookTitle);
    s().expectRow(8, kTitleLabel + "Primo");
    s().expectRow(23, kBlankMessageRow);
}

TEST_F(ManagerFrame, StatusLineMessageAndItsClearing) {
    s().type("p");
    ASSERT_TRUE(s().waitForRow(7, kCodeLabel + " 20 "));
    // Counted after the move to book 20, so that the difference below is the bell of the second P
    // alone.
    const int bells = s().bells();
    s().type("p");
    ASSERT_TRUE(s().waitForText(kEndOfRecords));
    ASSERT_TRUE(s().settle());
    EXPECT_EQ(s().bells(), bells + 1);
    // The 61 blanks and the 16 characters of the message fill the 77 columns between the sides.
    s().expectRow(23, cp437("║") + kEndOfRecords + std::string(61, ' ') + cp437("║"));
    s().expectColours(23, 2, 77, 7, 0);
    // The next display with status 0 blanks the line again.
    s().type("l");
    ASSERT_TRUE(s().waitForRow(7, kCodeLabel + " 10 "));
    ASSERT_TRUE(s().settle());
    s().expectRow(23, kBlankMessageRow);
}

// A message blanks columns 2 to 75 before it is written; the blank status
// line of code 0 covers columns 2 to 78.
TEST_F(ManagerFrame, StatusLineBlanksItsOwnColumnsOnly) {
    s().type("m");
    ASSERT_TRUE(answer(kAskModify, "s"));
    // Book 20's code, typed on to column 78: a duplicate.
    const std::string typed = "20" + std::string(32, '.') + "xyz";
    // The prompt starts in column 2, so its length and that of the typed text plus 1 give the last
    // column used. A prompt of another length fails here and not in the row comparison below.
    ASSERT_EQ(1 + kAskRecordCode.size() + typed.size(), 78u);
    ASSERT_TRUE(answer(kAskRecordCode, typed));
    ASSERT_TRUE(s().waitForText(kRefused));
    ASSERT_TRUE(s().settle());
    const std::string refused = kRefused;
    // Message and blanks together make 74 characters, columns 2 to 75: the dots are gone and xyz
    // is still there.
    s().expectRow(23, cp437("║") + refused + std::string(74 - refused.size(), ' ') + "xyz" + cp437("║"));
    s().expectColours(23, 2, 77, 7, 0);
    s().expectRow(7, kCodeLabel + " 10 ");

    // The blank line of this display covers all 77 columns, so xyz goes as well.
    s().type("L");
    ASSERT_TRUE(s().waitForRow(23, kBlankMessageRow));
    ASSERT_TRUE(s().settle());
    s().expectColours(23, 2, 77, 7, 0);
}

TEST_F(ManagerFrame, F8InTheHelpEndsTheProgram) {
    s().type("H");
    ASSERT_TRUE(s().waitForRow(1, kHelpTitle));
    // No question is open in the help, so F8 acts at once, without the Enter it needs inside a
    // prompt. The rows are read after the exit, when the last screen is complete.
    s().key("F8");
    EXPECT_EQ(s().waitExit(), 0);
    s().expectRow(1, kManagerEmergencyExit);
    s().expectRow(2, kEmergencyAdvice);
}

}  // namespace
