// U on the book screen of zolt04: the two prompts, the borrower lookup, the
// loan in the buffer and on the screen, the S/R choice, and what reaches the disk.
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/manager_fixture.h"

namespace {

using namespace zolt::test;

// Slot 3 and slot 4 share code 5; slot 5 has a negative code.
const std::vector<Borrower> kBorrowers = {
    {3, "Verdi", "Giuseppe", "011 1", "Via Po 1"},
    {7, "Rossi", "Mario", "06 2", "Via Roma 2"},
    {5, "Bianchi", "Anna", "02 3", "Corso Como 3"},
    {5, "Neri", "Carla", "055 4", "Via Larga 4"},
    {-4, "Gialli", "Luca", "081 5", "Via Toledo 5"},
};

// Lent to Verdi (slot 1) since 01/02/98.
const Book kLent{10, "Primo", "Autore Uno", "ABC", "Editrice Uno", 1, "01/02/98"};
const Book kOther{20, "Secondo", "Autore Due", "DEF", "Editrice Due", 0, "        "};

std::string loanLine(std::string_view number, std::string_view surname, std::string_view name) {
    return kLentTo + std::string(number) + "  " + padded(surname, 15) + " " + padded(name, 15);
}
const std::string kVerdiLine = loanLine(" 3", "Verdi", "Giuseppe");

class LoanTest : public ManagerScreens {
protected:
    std::time_t started = std::time(nullptr);

    void start(const std::vector<Book>& books, const std::vector<Borrower>& users = kBorrowers,
               Session::Options options = {}) {
        drive.write("biblio.004", booksFile(books));
        drive.write("utenti.004", usersFile(users));
        ASSERT_NO_FATAL_FAILURE(startOnBooks(std::move(options)));
    }

    // The date the prompt proposes, checked against the clock around the run
    // (the day may turn while the test runs).
    std::string proposedDate() {
        const std::string shown = s->text(23, 35, 8);
        const std::string before = loanDateOn(started), after = loanDateOn(std::time(nullptr));
        EXPECT_TRUE(shown == before || shown == after) << shown << " is neither " << before << " nor " << after;
        return shown;
    }

    // U: the code answer, then the date answer; gives the date proposed.
    std::string lend(std::string_view code, std::string_view date) {
        s->type("U");
        return answerLoan(code, date);
    }
    // The two answers of a pass already started.
    std::string answerLoan(std::string_view code, std::string_view date) {
        EXPECT_TRUE(answer(kAskBorrowerCode, code));
        EXPECT_TRUE(waitDatePrompt());
        const std::string today = proposedDate();
        s->typeLine(date);
        return today;
    }

    testing::AssertionResult waitDatePrompt() { return waitLoanDatePrompt(*s); }

    testing::AssertionResult waitSaveOrRepeat() {
        if (auto ok = waitPrompt(kAskSaveOrRepeat); !ok) return ok;
        return s->settle();
    }

    void saveConfirmed() {
        s->type("S");
        ASSERT_TRUE(answer(kAskSave, "s"));
        ASSERT_TRUE(waitMessage(kSaved));
    }

    void expectBookRows(const Book& b, const std::string& loan, std::string_view date) {
        s->expectRow(7, kCodeLabel + " " + std::to_string(b.code) + " ");
        s->expectRow(8, kTitleLabel + b.title);
        s->expectRow(9, kAuthorLabel + b.author);
        s->expectRow(10, kClassificationLabel + b.classification);
        s->expectRow(11, kPublisherLabel + b.publisher);
        s->expectRow(12, "");
        s->expectRow(13, loan);
        s->expectRow(14, kLentFrom + std::string(date));
    }
};

TEST_F(LoanTest, DatePromptRowIsLaidOutColumnByColumn) {
    ASSERT_NO_FATAL_FAILURE(start({kLent}));
    s->type("u");
    ASSERT_TRUE(waitPrompt(kAskBorrowerCode));
    ASSERT_TRUE(s->settle());
    s->expectRow(23, messageRow(kAskBorrowerCode));
    EXPECT_EQ(s->cursor(), (Position{23, 44}));

    ASSERT_TRUE(answer(kAskBorrowerCode, "7"));
    ASSERT_TRUE(waitDatePrompt());
    ASSERT_TRUE(s->settle());
    const std::string today = proposedDate();
    EXPECT_EQ(s->text(23, 2, 33), kAskLoanDate);  // columns 2 to 34
    EXPECT_EQ(s->text(23, 35, 8), today);     // 35 to 42
    EXPECT_EQ(s->text(23, 43, 3), " : ");     // 43 to 45
    EXPECT_EQ(s->text(23, 46, 1), " ");       // the prompt itself
    s->expectRow(23, messageRow(kAskLoanDate + today + " :  "));
    s->expectColours(23, 2, 77, 7, 0);

    // The answer is typed from column 47.
    s->type("15/06/99");
    ASSERT_TRUE(s->waitFor([&] { return s->text(23, 47, 8) == "15/06/99"; }, 15000, "the typed date"));
    s->key("Enter");
    ASSERT_TRUE(waitSaveOrRepeat());
    expectBookRows(kLent, loanLine(" 7", "Rossi", "Mario"), "15/06/99");
    s->expectRow(23, messageRow(kAskSaveOrRepeat));
    EXPECT_EQ(s->cursor(), (Position{23, 2 + static_cast<int>(kAskSaveOrRepeat.size())}));
    // The borrower file was opened for the lookup and the display only.
    EXPECT_EQ(openDataFiles(s->pid(), drive.root()), std::vector<std::string>{"biblio.004"});
}

// A pass that the lookup accepts, then S and "s": the loan on the screen and
// bytes 102 to 111 of the slot on the disk.
struct AcceptedLoan {
    const char* name;
    const char* code;
    const char* date;
    int16_t borrowerSlot;
    const char* storedDate;  // nullptr: the date of the day
    const char* number;      // the borrower's code as the loan line shows it
    const char* surname;
    const char* givenName;
};
void PrintTo(const AcceptedLoan& c, std::ostream* out) { *out << c.name; }

class AcceptedLoanTest : public LoanTest, public testing::WithParamInterface<AcceptedLoan> {};

TEST_P(AcceptedLoanTest, IsShownAndSavedIntoTheBooksSlot) {
    const AcceptedLoan& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start({kLent, kOther}));
    const std::string today = lend(c.code, c.date);
    ASSERT_TRUE(waitSaveOrRepeat());
    const std::string date = c.storedDate ? c.storedDate : today;
    const std::string line = c.borrowerSlot == 0 ? kNoBorrowerLine : loanLine(c.number, c.surname, c.givenName);
    expectBookRows(kLent, line, date);
    // Nothing reaches the disk before the save.
    EXPECT_EQ(drive.read("biblio.004"), booksFile({kLent, kOther}));

    ASSERT_TRUE(answer(kAskSaveOrRepeat, "S"));
    ASSERT_TRUE(answer(kAskSave, "s"));
    ASSERT_TRUE(waitMessage(kSaved));
    Book stored = kLent;
    stored.borrower = c.borrowerSlot;
    stored.loanDate = date;
    const std::string file = drive.read("biblio.004");
    EXPECT_EQ(file, booksFile({stored, kOther}));
    // Bytes 102 and 103 the slot, little-endian; 104 to 111 the date.
    const std::string slotBytes{static_cast<char>(c.borrowerSlot & 0xFF), static_cast<char>(c.borrowerSlot >> 8)};
    EXPECT_EQ(file.substr(102, 10), slotBytes + date);
    expectBookRows(kLent, line, date);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AcceptedLoanTest,
    testing::Values(
        // Enter and Enter: not lent, but from the date of the day.
        AcceptedLoan{"EnterThenEnter", "", "", 0, nullptr},
        AcceptedLoan{"EnterThenBigX", "", "X", 0, "        "},
        AcceptedLoan{"EnterThenSmallX", "", "x", 0, "        "},
        AcceptedLoan{"BlanksAroundX", "", "  x  ", 0, "        "},
        AcceptedLoan{"NoNumberThenXx", "abc", "xx", 0, "xx      "},
        AcceptedLoan{"ZeroThenADate", "0", "15/06/99", 0, "15/06/99"},
        AcceptedLoan{"LeadingZeros", "007", "31/12/1998", 2, "31/12/19", " 7", "Rossi", "Mario"},
        AcceptedLoan{"TextAfterTheNumber", "7 libri", "1/3", 2, "1/3     ", " 7", "Rossi", "Mario"},
        AcceptedLoan{"SharedCodeTakesTheLowerSlot", "5", "", 3, nullptr, " 5", "Bianchi", "Anna"},
        AcceptedLoan{"NegativeCode", "-4", "any text", 5, "any text", "-4", "Gialli", "Luca"},
        AcceptedLoan{"SameBorrowerAgain", "3", "02/03/04", 1, "02/03/04", " 3", "Verdi", "Giuseppe"}),
    [](const testing::TestParamInfo<AcceptedLoan>& tested) { return std::string(tested.param.name); });

// Codes no borrower of the file can answer to: the message, and nothing of the
// pass remains. None of them ends the program.
struct RefusedCode {
    const char* name;
    const char* code;
};
void PrintTo(const RefusedCode& c, std::ostream* out) { *out << c.name; }

class RefusedCodeTest : public LoanTest, public testing::WithParamInterface<RefusedCode> {};

TEST_P(RefusedCodeTest, ChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(start({kLent, kOther}));
    lend(GetParam().code, "02/02/02");  // the date is still asked for
    ASSERT_TRUE(waitMessage(kWrongBorrower));
    ASSERT_TRUE(s->settle());
    expectBookRows(kLent, kVerdiLine, "01/02/98");
    EXPECT_FALSE(s->cursorVisible());  // back at the command wait
    EXPECT_EQ(openDataFiles(s->pid(), drive.root()), std::vector<std::string>{"biblio.004"});

    // The buffer still holds the book as read: S writes it back unchanged.
    saveConfirmed();
    EXPECT_EQ(drive.read("biblio.004"), booksFile({kLent, kOther}));
    EXPECT_TRUE(s->running());
}

INSTANTIATE_TEST_SUITE_P(Codes, RefusedCodeTest,
                         testing::Values(RefusedCode{"Unknown", "99"}, RefusedCode{"Fraction", "7.5"},
                                         RefusedCode{"FractionTypedWhole", "5.0001"},
                                         RefusedCode{"BeyondTheNumberRange", "1E40"},
                                         RefusedCode{"FractionWithAWholeMark", "1.5%"},
                                         RefusedCode{"AboveAnyStoredCode", "32768"}),
                         [](const testing::TestParamInfo<RefusedCode>& tested) { return std::string(tested.param.name); });

// With no borrower at all, no code but 0 is found; a missing file is created empty.
class NoBorrowersTest : public LoanTest, public testing::WithParamInterface<bool> {};

TEST_P(NoBorrowersTest, RefusesEveryCodeButZero) {
    drive.write("biblio.004", booksFile({kOther}));
    if (GetParam()) drive.write("utenti.004", "");
    ASSERT_NO_FATAL_FAILURE(startOnBooks());
    lend("1", "");
    ASSERT_TRUE(waitMessage(kWrongBorrower));
    ASSERT_TRUE(s->settle());
    expectBookRows(kOther, kNoBorrowerLine, "        ");
    EXPECT_EQ(drive.size("utenti.004"), 0);

    const std::string today = lend("", "");
    ASSERT_TRUE(waitSaveOrRepeat());
    expectBookRows(kOther, kNoBorrowerLine, today);
}

INSTANTIATE_TEST_SUITE_P(EmptyOrMissing, NoBorrowersTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& tested) {
                             return std::string(tested.param ? "EmptyFile" : "MissingFile");
                         });

// The borrower field holds 16 bits: a borrower found in slot 32768 cannot be
// named by a book, so the code is refused like an unknown one.
TEST_F(LoanTest, BorrowerSlotAbove32767IsRefused) {
    std::vector<Borrower> many;
    for (int slot = 1; slot <= 32767; ++slot) many.push_back({static_cast<int16_t>(slot), "Utente", "N"});
    many.push_back({-1, "Ultimo", "Oltre"});
    ASSERT_NO_FATAL_FAILURE(start({kOther}, many));

    lend("32767", "03/03/03");
    ASSERT_TRUE(waitSaveOrRepeat());
    expectBookRows(kOther, loanLine(" 32767", "Utente", "N"), "03/03/03");
    ASSERT_TRUE(answer(kAskSaveOrRepeat, ""));

    lend("-1", "04/04/04");
    ASSERT_TRUE(waitMessage(kWrongBorrower));
    ASSERT_TRUE(s->settle());
    expectBookRows(kOther, loanLine(" 32767", "Utente", "N"), "03/03/03");

    saveConfirmed();
    const std::string stored = drive.read("biblio.004");
    EXPECT_EQ(stored.substr(102, 10), std::string("\xFF\x7F" "03/03/03"));
    EXPECT_TRUE(s->running());
}

TEST_F(LoanTest, RepeatThenAWrongCodeKeepsTheFirstPassesLoan) {
    ASSERT_NO_FATAL_FAILURE(start({kLent, kOther}));
    lend("7", "01/01/99");
    ASSERT_TRUE(answer(kAskSaveOrRepeat, "r"));
    // U again at once: the code prompt on a blanked row.
    ASSERT_TRUE(waitPrompt(kAskBorrowerCode));
    ASSERT_TRUE(s->settle());
    s->expectRow(23, messageRow(kAskBorrowerCode));
    answerLoan("99", "02/02/02");
    ASSERT_TRUE(waitMessage(kWrongBorrower));
    ASSERT_TRUE(s->settle());
    const std::string rossi = loanLine(" 7", "Rossi", "Mario");
    expectBookRows(kLent, rossi, "01/01/99");

    saveConfirmed();
    Book stored = kLent;
    stored.borrower = 2;
    stored.loanDate = "01/01/99";
    EXPECT_EQ(drive.read("biblio.004"), booksFile({stored, kOther}));
}

TEST_F(LoanTest, RepeatAppliesTheSecondPassAndEnterLeavesItUnsaved) {
    ASSERT_NO_FATAL_FAILURE(start({kLent, kOther}));
    lend("7", "01/01/99");
    ASSERT_TRUE(answer(kAskSaveOrRepeat, "R"));
    answerLoan("5", "03/03/03");
    ASSERT_TRUE(waitSaveOrRepeat());
    expectBookRows(kLent, loanLine(" 5", "Bianchi", "Anna"), "03/03/03");

    // Any other answer ends the command; the prompt and the answer stay.
    ASSERT_TRUE(answer(kAskSaveOrRepeat, "n"));
    ASSERT_TRUE(waitMessage(kAskSaveOrRepeat + "n"));
    ASSERT_NO_FATAL_FAILURE(barrier());
    EXPECT_EQ(drive.read("biblio.004"), booksFile({kLent, kOther}));

    // G names the borrower of the loan line, saved or not.
    s->type("G");
    ASSERT_TRUE(s->waitForRow(1, kUserTitle));
    ASSERT_TRUE(s->waitForRow(8, kSurnameLabel + "Bianchi"));
}

TEST_F(LoanTest, SaveAnsweredNoKeepsTheLoanInTheBufferForALaterSave) {
    ASSERT_NO_FATAL_FAILURE(start({kLent, kOther}));
    const std::string today = lend("7", "");
    ASSERT_TRUE(answer(kAskSaveOrRepeat, "s"));  // hands over to S at once
    ASSERT_TRUE(answer(kAskSave, "n"));
    ASSERT_TRUE(waitMessage(kAskSave + "n"));
    ASSERT_NO_FATAL_FAILURE(barrier());
    EXPECT_EQ(drive.read("biblio.004"), booksFile({kLent, kOther}));
    expectBookRows(kLent, loanLine(" 7", "Rossi", "Mario"), today);

    saveConfirmed();
    Book stored = kLent;
    stored.borrower = 2;
    stored.loanDate = today;
    EXPECT_EQ(drive.read("biblio.004"), booksFile({stored, kOther}));
}

TEST_F(LoanTest, ReadingTheSlotAgainDropsTheUnsavedLoan) {
    ASSERT_NO_FATAL_FAILURE(start({kLent, kOther}));
    lend("", "X");
    ASSERT_TRUE(answer(kAskSaveOrRepeat, ""));
    s->type("P");
    ASSERT_TRUE(s->waitForRow(7, kCodeLabel + " 20 "));
    s->type("L");
    ASSERT_TRUE(s->waitForRow(7, kCodeLabel + " 10 "));
    ASSERT_NO_FATAL_FAILURE(barrier());
    expectBookRows(kLent, kVerdiLine, "01/02/98");
    EXPECT_EQ(drive.read("biblio.004"), booksFile({kLent, kOther}));
}

TEST_F(LoanTest, PAtTheLastBookReadsItAgainWithoutTheLoan) {
    ASSERT_NO_FATAL_FAILURE(start({kLent}));
    lend("7", "05/05/05");
    ASSERT_TRUE(answer(kAskSaveOrRepeat, ""));
    const int bells = s->bells();
    s->type("P");
    ASSERT_TRUE(waitMessage(kEndOfRecords));
    ASSERT_TRUE(s->settle());
    EXPECT_EQ(s->bells(), bells + 1);
    expectBookRows(kLent, kVerdiLine, "01/02/98");
}

TEST_F(LoanTest, ShowsTheBufferSoUnsavedEditsOfMAreReplaced) {
    ASSERT_NO_FATAL_FAILURE(start({kLent, kOther}));
    s->type("M");
    ASSERT_TRUE(answer(kAskModify, "s"));
    ASSERT_TRUE(answer(kAskRecordCode, "11"));
    ASSERT_TRUE(answer(kAskTitle, "Titolo nuovo"));
    for (const std::string& prompt : {kAskAuthor, kAskClassification, kAskPublisher}) ASSERT_TRUE(answer(prompt, ""));
    ASSERT_TRUE(s->waitForText(kPressSToSave));
    ASSERT_TRUE(s->waitForRow(8, kTitleLabel + "Titolo nuovo"));

    const std::string today = lend("3", "");
    ASSERT_TRUE(waitSaveOrRepeat());
    expectBookRows(kLent, kVerdiLine, today);
}

TEST_F(LoanTest, AFailingBorrowerReadEndsTheProgramWithTheBooksUntouched) {
    // Not lent: nothing is read from utenti.004 before U.
    ASSERT_NO_FATAL_FAILURE(start({kOther}, kBorrowers, faultOptions("pread:EIO", "utenti.004")));
    lend("7", "");
    ASSERT_NO_FATAL_FAILURE(expectFatalReport(errorText::deviceError));
    EXPECT_EQ(drive.read("biblio.004"), booksFile({kOther}));
}

}  // namespace
