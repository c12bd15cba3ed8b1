// The borrower screen of zolt04 in a terminal: layout, navigation, M, N, S,
// the keys it ignores, and the way between the two screens.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/manager_fixture.h"

namespace {

using namespace zolt::test::texts;

using zolt::test::Book;
using zolt::test::caseName;
using zolt::test::Borrower;
using zolt::test::booksFile;
using zolt::test::kRefused;
using zolt::test::messageRow;
using zolt::test::padded;
using zolt::test::recordBytes;
using zolt::test::usersFile;

const std::vector<Borrower> kTwo = {
    {12, "Rossi", "Mario", "06 5550001", "Via Roma 1"},
    {20, "Bianchi", "Anna", "02 5550002", "Corso Italia 5"},
};

using UserScreenTest = zolt::test::ManagerScreens;

TEST_F(UserScreenTest, ShowsTheBorrowerCellForCellAndMovesWithinTheData) {
    drive.write("utenti.004", usersFile(kTwo));
    ASSERT_NO_FATAL_FAILURE(startOnUsers());

    s->expectRow(1, kUserTitle);
    s->expectColours(1, 1, 19, 7, 1);
    s->expectColours(1, 20, 61, 7, 0);
    s->expectRow(3, "\xBA (P)succ. (L)prec. (M)modif. (S)salva (C)chiave (T)cerca tit.    (W)altro    \xBA");
    expectBorrower(" 12 ", "Rossi", "Mario", "Via Roma 1", "06 5550001");
    for (int row = 6; row <= 21; ++row) {
        if (row < 7 || row > 11) s->expectRow(row, "");
        s->expectColours(row, 1, 80, 7, 0);
    }
    s->expectRow(23, messageRow(""));
    s->expectColours(23, 2, 77, 7, 0);

    // Cursor up is the next borrower, as P.
    s->key("Up");
    ASSERT_TRUE(waitRow(7, kUserCodeLabel + " 20 "));
    ASSERT_TRUE(s->settle());
    expectBorrower(" 20 ", "Bianchi", "Anna", "Corso Italia 5", "02 5550002");

    // At the last borrower P stays, rings and says so.
    const int bells = s->bells();
    s->type("P");
    ASSERT_TRUE(waitMessage(kEndOfRecords));
    ASSERT_TRUE(s->settle());
    EXPECT_EQ(s->bells(), bells + 1);
    expectBorrower(" 20 ", "Bianchi", "Anna", "Corso Italia 5", "02 5550002");

    // The book screen's keys do nothing here: no search, no loan, no switch.
    s->type("tTeEkKaAuUgG");
    s->type("W");
    ASSERT_TRUE(waitRow(3, "\xBA (W)altro (Q)query (E)cerca edit. (K)cerca class. (O)cerca cog. (J)cerca nom.\xBA"));
    ASSERT_TRUE(s->settle());
    s->expectRow(1, kUserTitle);
    s->expectRow(23, messageRow(kEndOfRecords));
    s->expectRow(21, "");
    expectBorrower(" 20 ", "Bianchi", "Anna", "Corso Italia 5", "02 5550002");

    // Cursor down is the previous one; at slot 1 L shows slot 1 again, quietly.
    s->key("Down");
    ASSERT_TRUE(waitRow(7, kUserCodeLabel + " 12 "));
    ASSERT_TRUE(s->settle());
    s->expectRow(23, messageRow(""));
    // W after L shows when L is done (menuPage is 1 now, so page 1 comes back).
    s->type("LW");
    ASSERT_TRUE(waitRow(3, "\xBA (P)succ. (L)prec. (M)modif. (S)salva (C)chiave (T)cerca tit.    (W)altro    \xBA"));
    ASSERT_TRUE(s->settle());
    expectBorrower(" 12 ", "Rossi", "Mario", "Via Roma 1", "06 5550001");
    s->expectRow(23, messageRow(""));
    EXPECT_EQ(s->bells(), bells + 1);
    EXPECT_EQ(drive.read("utenti.004"), usersFile(kTwo));
}

TEST_F(UserScreenTest, ModifyAsksNoCodeAndSaveWritesAllFiveFields) {
    drive.write("utenti.004", usersFile(kTwo));
    ASSERT_NO_FATAL_FAILURE(startOnUsers());

    const std::string address = "Via " + std::string(50, 'a') + "123456";  // 60 characters
    s->type("M");
    ASSERT_TRUE(answer(kAskModify, "s"));
    // Straight to the texts, in this order: surname, name, address, phone.
    ASSERT_TRUE(answer(kAskSurname, "Verdi"));
    ASSERT_TRUE(answer(kAskName, ""));
    ASSERT_TRUE(answer(kAskAddress, address));
    ASSERT_TRUE(answer(kAskPhone, "  333, 4 "));
    ASSERT_TRUE(s->waitForRow(23, "\xBAPremi S per salvare.."));
    ASSERT_TRUE(s->settle());
    expectBorrower(" 12 ", "Verdi", "Mario", address, "  333, 4");
    // The address was echoed from column 36 like any written text: past
    // column 80 it went on at row 24, over the box. The status line blanks
    // columns 2 to 78 and the message row 2 to 75, so its last two letters on
    // row 23 and its last fifteen on row 24 stay until the frame is drawn again.
    s->expectRow(23, "\xBA" + padded(kPressSToSave, 77) + "aa");
    s->expectRow(24, "aaaaaaaaa123456" + std::string(63, '\xCD') + "\xBC");
    s->expectColours(23, 79, 2, 7, 0);
    s->expectColours(24, 1, 15, 7, 0);
    s->expectColours(24, 16, 64, 0, 2);

    // No: nothing written, the question and the answer stay.
    s->type("S");
    ASSERT_TRUE(answer(kAskSave, "n"));
    ASSERT_TRUE(waitMessage(kAskSave + "n"));
    ASSERT_TRUE(s->settle());
    EXPECT_EQ(drive.read("utenti.004"), usersFile(kTwo));

    // The help redraws the frame and the edits as they stand.
    s->type("H");
    ASSERT_TRUE(s->waitForRow(1, kHelpTitle));
    s->key("Space");
    ASSERT_TRUE(waitRow(8, kSurnameLabel + "Verdi"));
    ASSERT_TRUE(s->settle());
    s->expectRow(1, kUserTitle);
    expectBorrower(" 12 ", "Verdi", "Mario", address, "  333, 4");

    s->type("S");
    ASSERT_TRUE(answer(kAskSave, "s"));
    ASSERT_TRUE(waitMessage(kSaved));
    ASSERT_TRUE(s->settle());
    // Shown whole until read again.
    expectBorrower(" 12 ", "Verdi", "Mario", address, "  333, 4");
    std::vector<Borrower> saved = kTwo;
    saved[0] = {12, "Verdi", "Mario", "  333, 4 ", address};
    EXPECT_EQ(drive.read("utenti.004"), usersFile(saved));

    // Read again: the stored 50; the blanking covers columns 1 to 71 only.
    s->type("P");
    ASSERT_TRUE(waitRow(7, kUserCodeLabel + " 20 "));
    s->type("L");
    ASSERT_TRUE(waitRow(7, kUserCodeLabel + " 12 "));
    ASSERT_TRUE(s->settle());
    EXPECT_EQ(s->row(10), padded(kAddressLabel + address.substr(0, 50) + "    123456"));
}

// N and M answered with anything but s or S: the message row blanked, no
// field prompt, the same slot current and nothing written.
TEST_F(UserScreenTest, NewAndModifyAnsweredNoChangeNothing) {
    drive.write("utenti.004", usersFile(kTwo));
    ASSERT_NO_FATAL_FAILURE(startOnUsers());
    s->type("N");
    ASSERT_TRUE(answer(kAskNew, "n"));
    ASSERT_TRUE(waitMessage(""));
    s->type("M");
    ASSERT_TRUE(answer(kAskModify, "si"));
    ASSERT_TRUE(waitMessage(""));
    ASSERT_TRUE(s->settle());
    expectBorrower(" 12 ", "Rossi", "Mario", "Via Roma 1", "06 5550001");
    s->expectRow(23, messageRow(""));

    // Still on slot 1, not on the free slot N would have looked for.
    s->type("P");
    ASSERT_TRUE(waitRow(7, kUserCodeLabel + " 20 "));
    EXPECT_EQ(drive.read("utenti.004"), usersFile(kTwo));
}

class EmptyBorrowerFile : public UserScreenTest, public testing::WithParamInterface<bool> {};

TEST_P(EmptyBorrowerFile, ShowsAnEmptySlotOneAndTakesTheFirstBorrowerOnlyThroughN) {
    if (GetParam()) drive.write("utenti.004", "");
    ASSERT_NO_FATAL_FAILURE(startOnUsers());
    // Slot 1 past the end: code 0, fields of NULs, shown blank.
    expectBorrower(" 0 ", "", "", "", "");

    const int bells = s->bells();
    s->type("P");
    ASSERT_TRUE(waitMessage(kEndOfRecords));
    ASSERT_TRUE(s->settle());
    EXPECT_EQ(s->bells(), bells + 1);
    expectBorrower(" 0 ", "", "", "", "");

    // M fills no empty slot: refused without a single prompt.
    s->type("M");
    ASSERT_TRUE(answer(kAskModify, "s"));
    ASSERT_TRUE(waitMessage(kRefused));
    ASSERT_TRUE(s->settle());
    expectBorrower(" 0 ", "", "", "", "");

    s->type("N");
    ASSERT_TRUE(answer(kAskNew, "s"));
    ASSERT_TRUE(answer(kAskUserCode, "7"));
    ASSERT_TRUE(answer(kAskSurname, "Rossi"));
    ASSERT_TRUE(answer(kAskName, "Mario"));
    ASSERT_TRUE(answer(kAskAddress, "Via Roma 1"));
    ASSERT_TRUE(answer(kAskPhone, "06 123"));
    ASSERT_TRUE(waitMessage(kPressSToSave));
    s->type("S");
    ASSERT_TRUE(answer(kAskSave, "S"));
    ASSERT_TRUE(waitMessage(kSaved));
    ASSERT_TRUE(s->settle());
    expectBorrower(" 7 ", "Rossi", "Mario", "Via Roma 1", "06 123");
    EXPECT_EQ(drive.read("utenti.004"), recordBytes(Borrower{7, "Rossi", "Mario", "06 123", "Via Roma 1"}));
}

INSTANTIATE_TEST_SUITE_P(MissingOrEmpty, EmptyBorrowerFile, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& test) {
                             return test.param ? std::string("EmptyFile") : std::string("NoFile");
                         });


struct CodeCase {
    const char* name;
    const char* typed;
};
void PrintTo(const CodeCase& c, std::ostream* out) { *out << c.name; }

class RefusedNewCode : public UserScreenTest, public testing::WithParamInterface<CodeCase> {};

// Every refusal, the mended ones too: the message, the free slot shown empty,
// nothing written, and the program goes on.
TEST_P(RefusedNewCode, IsRefusedAndLeavesTheFreeSlotShown) {
    drive.write("utenti.004", usersFile(kTwo));
    ASSERT_NO_FATAL_FAILURE(startOnUsers());
    s->type("N");
    ASSERT_TRUE(answer(kAskNew, "s"));
    ASSERT_TRUE(answer(kAskUserCode, GetParam().typed));
    ASSERT_TRUE(waitMessage(kRefused));
    ASSERT_TRUE(s->settle());
    expectBorrower(" 0 ", "", "", "", "");
    EXPECT_TRUE(s->running());
    EXPECT_EQ(drive.read("utenti.004"), usersFile(kTwo));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, RefusedNewCode,
    testing::Values(CodeCase{"CodeOfSlot1", "12"}, CodeCase{"CodeOfTheLastSlot", "20"},
                    CodeCase{"Enter", ""}, CodeCase{"Zero", "0"}, CodeCase{"NoNumber", "abc"},
                    CodeCase{"TooHigh", "32768"}, CodeCase{"WithAFraction", "12.5"},
                    CodeCase{"BelowTheField", "-32769"}, CodeCase{"BeyondTheSingleRange", "1E40"},
                    CodeCase{"WrongTypeMark", "1.5%"}),
    caseName<CodeCase>);

struct AcceptedCase {
    const char* name;
    const char* typed;
    int16_t stored;
    const char* shown;
};
void PrintTo(const AcceptedCase& c, std::ostream* out) { *out << c.name; }

// N with a code and a surname, Enter at the other fields, then S confirmed.
class NewBorrowerTest : public UserScreenTest {
protected:
    void addBorrower(std::string_view code, std::string_view surname) {
        s->type("N");
        ASSERT_TRUE(answer(kAskNew, "s"));
        ASSERT_TRUE(answer(kAskUserCode, code));
        ASSERT_TRUE(answer(kAskSurname, surname));
        ASSERT_TRUE(answer(kAskName, ""));
        ASSERT_TRUE(answer(kAskAddress, ""));
        ASSERT_TRUE(answer(kAskPhone, ""));
        ASSERT_TRUE(waitMessage(kPressSToSave));
        s->type("S");
        ASSERT_TRUE(answer(kAskSave, "s"));
        ASSERT_TRUE(waitMessage(kSaved));
    }
};

class AcceptedNewCode : public NewBorrowerTest, public testing::WithParamInterface<AcceptedCase> {};

// Enter at every field keeps the borrower shown before N: the new one is its copy.
TEST_P(AcceptedNewCode, GoesIntoTheFirstFreeSlot) {
    drive.write("utenti.004", usersFile(kTwo));
    ASSERT_NO_FATAL_FAILURE(startOnUsers());
    ASSERT_NO_FATAL_FAILURE(addBorrower(GetParam().typed, ""));
    ASSERT_TRUE(s->settle());
    expectBorrower(GetParam().shown, "Rossi", "Mario", "Via Roma 1", "06 5550001");
    Borrower copy = kTwo[0];
    copy.code = GetParam().stored;
    EXPECT_EQ(drive.read("utenti.004"), usersFile(kTwo) + recordBytes(copy));
}

INSTANTIATE_TEST_SUITE_P(Codes, AcceptedNewCode,
                         testing::Values(AcceptedCase{"Negative", "-5", -5, "-5 "},
                                         AcceptedCase{"Lowest", "-32768", -32768, "-32768 "},
                                         AcceptedCase{"Highest", "32767", 32767, " 32767 "},
                                         AcceptedCase{"LeadingZeros", "007", 7, " 7 "}),
                         caseName<AcceptedCase>);

// N checks the borrowers only: a code that stands in a slot after the first
// code-0 slot alone is free, and the new borrower fills that code-0 slot.
TEST_F(NewBorrowerTest, CodeCheckEndsAtTheFirstCodeZeroSlot) {
    drive.write("utenti.004", usersFile({kTwo[0], Borrower{}, kTwo[1]}));
    ASSERT_NO_FATAL_FAILURE(startOnUsers());
    ASSERT_NO_FATAL_FAILURE(addBorrower("20", "Neri"));
    Borrower added = kTwo[0];
    added.code = 20;
    added.surname = "Neri";
    EXPECT_EQ(drive.read("utenti.004"), usersFile({kTwo[0], added, kTwo[1]}));
}

// B and G: the book screen keeps its book, the borrower screen opens on the
// borrower last named in the loan line, and its search state starts empty.
TEST_F(UserScreenTest, SwitchingScreensKeepsTheBookAndStartsTheBorrowerScreenAfresh) {
    drive.write("biblio.004", booksFile({{.code = 1, .title = "Primo", .borrower = 2}, {.code = 2, .title = "Secondo"}}));
    drive.write("utenti.004", usersFile({{11, "Rossi", "", "", ""}, {22, "Verdi", "", "", ""},
                                         {33, "Neri", "", "", ""}}));
    ASSERT_NO_FATAL_FAILURE(startOnBooks());
    ASSERT_TRUE(s->waitForText(kLentTo + " 22  Verdi"));
    s->type("P");
    ASSERT_TRUE(waitRow(8, kTitleLabel + "Secondo"));

    s->type("G");
    ASSERT_TRUE(waitRow(7, kUserCodeLabel + " 22 "));
    s->type("C");
    ASSERT_TRUE(answer(kAskSearchKey, "Neri"));
    ASSERT_TRUE(waitRow(21, " Chiave di ricerca: Neri"));
    s->type("O");
    ASSERT_TRUE(waitRow(7, kUserCodeLabel + " 33 "));

    s->type("B");
    ASSERT_TRUE(waitRow(1, kBookTitle));
    ASSERT_TRUE(waitRow(13, zolt::test::kNoBorrowerLine));
    ASSERT_TRUE(s->settle());
    s->expectRow(8, kTitleLabel + "Secondo");
    s->expectRow(21, "");

    // Not the borrower shown when B was pressed.
    s->type("G");
    ASSERT_TRUE(waitRow(1, kUserTitle));
    ASSERT_TRUE(waitRow(7, kUserCodeLabel + " 22 "));
    s->type("O");
    ASSERT_TRUE(waitMessage(kNoSearchKey));
    ASSERT_TRUE(s->settle());
    s->expectRow(7, kUserCodeLabel + " 22 ");
    s->expectRow(21, "");
}

TEST_F(UserScreenTest, XAnsweredYesEndsTheProgramFromTheBorrowerScreen) {
    drive.write("utenti.004", usersFile(kTwo));
    ASSERT_NO_FATAL_FAILURE(startOnUsers());
    s->type("X");
    ASSERT_TRUE(answer(kExitQuestion, "si"));
    ASSERT_TRUE(waitMessage(""));
    EXPECT_TRUE(s->running());
    s->type("X");
    ASSERT_TRUE(answer(kExitQuestion, "s"));
    EXPECT_EQ(s->waitExit(), 0);
    EXPECT_TRUE(s->contains(kCreditsTitle));
    EXPECT_EQ(drive.read("utenti.004"), usersFile(kTwo));
}

}  // namespace
