// The book screen: moving, showing a book and its loan, M, N, S, G.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/manager_fixture.h"

namespace {

using namespace zolt::test::texts;

using zolt::test::Book;
using zolt::test::cp437;
using zolt::test::messageRow;
using zolt::test::Session;
using zolt::test::TempDrive;

// Tests compare this with the first 112 bytes of a slot only. Slots are 128 bytes apart, so bytes
// 112 to 127 stay outside such a check.
std::string record(const Book& b) { return zolt::test::recordBytes(b); }
std::string slots(const std::vector<Book>& books) { return zolt::test::booksFile(books); }

// Gives a borrower file with a single entry. Tests join two of them to fill consecutive slots:
// userSlot(5, ...) + userSlot(77, ...) puts code 77 in slot 2, which is the number a book's
// borrower field must hold.
std::string userSlot(int16_t code, std::string_view surname, std::string_view name) {
    return zolt::test::usersFile({{code, std::string(surname), std::string(name), "0123", "Via Larga 1"}});
}

// Slots count from 1 and the code is a signed 16-bit number, low byte first: slot 2 starts at byte
// 128, and FB FF there gives 0xFFFB, or -5. A file too short for the slot makes at() throw, so the
// test fails instead of reading past the end.
int16_t codeAt(const std::string& file, int slot) {
    // The cast to an unsigned byte matters where char is signed: a low byte of 0xFB would
    // otherwise widen to a negative int and set the high bits of the result.
    const auto lo = static_cast<uint8_t>(file.at((slot - 1) * 128));
    const auto hi = static_cast<uint8_t>(file.at((slot - 1) * 128 + 1));
    return static_cast<int16_t>(lo | (hi << 8));
}

const Book kFirst{10, "Primo", "Autore Uno", "ABC", "Editrice Uno"};
const Book kSecond{20, "Secondo", "Autore Due", "DEF", "Editrice Due"};
const Book kThird{30, "Terzo", "Autore Tre", "GHI", "Editrice Tre"};
const std::string kNoBorrower = kNoBorrowerLine;
const std::string kBlankMessageRow = zolt::test::messageRow("");

// The number includes its sign column, " 10" or "-5". The closing blank ends it, so waiting for "
// 1" is not satisfied by " 10".
std::string codeRow(std::string_view number) { return kCodeLabel + std::string(number) + " "; }

// Each test writes its data files to drive_ and then calls start, which runs the program on that
// drive. From there the helpers type commands, wait for the screen to answer, and compare the
// screen with the bytes on the disk. Tests that loop over cases build a drive and a session of
// their own for each case.
class ManagerBook : public testing::Test {
protected:
    void start(const std::vector<Book>& books) {
        // With no books the file is not written at all, so the program starts on a drive without
        // biblio.004 and the first screen must show code 0.
        if (!books.empty()) drive_.write("biblio.004", slots(books));
        session_ = std::make_unique<Session>(Session::Options{.program = "zolt04", .drive = drive_.root()});
        ASSERT_TRUE(zolt::test::reachBookScreen(s(), "a"));
        // The blank put before the code stands for the sign column, so the first book given here
        // needs a code that is not negative.
        ASSERT_TRUE(shown(books.empty() ? " 0" : " " + std::to_string(books[0].code)));
    }

    // Valid only after start, which creates the session.
    Session& s() { return *session_; }

    // The book with this code (as written, sign included) is on the screen.
    testing::AssertionResult shown(std::string_view number) {
        // The code row alone doesn't prove that the whole book is drawn, so the loan row is
        // awaited too, then a quiet screen. The label on row 13 is there for lent and unlent books
        // alike.
        if (auto ok = s().waitForRow(7, codeRow(number)); !ok) return ok;
        if (auto ok = s().waitForRow(13, kLentTo); !ok) return ok;
        return s().settle();
    }

    testing::AssertionResult answer(std::string_view prompt, std::string_view text) {
        return zolt::test::answer(s(), prompt, text, zolt::test::kMessagePrompt);
    }

    // M past its question: the code answer, then the four fields.
    void modify(std::string_view code, const std::array<std::string, 4>& fields = {}) {
        // Leaves the edited book in the buffer, not on the disk; a test that wants it stored calls
        // save next. The default fields are four empty answers, which keep the texts the book
        // already has.
        s().type("m");
        ASSERT_TRUE(answer(kAskModify, "s"));
        ASSERT_TRUE(answer(kAskRecordCode, code));
        editFields(fields);
    }

    void editFields(const std::array<std::string, 4>& fields) {
        // Shared by M and N, which ask for the same fields in the same order: title, author,
        // classification, publisher. The final wait matters because the edited book is checked on
        // the screen right afterwards.
        for (std::size_t i = 0; i < fields.size(); ++i) ASSERT_TRUE(answer(kBookFieldPrompts[i], fields[i]));
        ASSERT_TRUE(s().waitForText(kPressSToSave));
        ASSERT_TRUE(s().settle());
    }

    // Waits for the saved message before returning, so a test may read the file at once without
    // racing the write.
    void save() {
        s().type("S");
        ASSERT_TRUE(answer(kAskSave, "s"));
        ASSERT_TRUE(s().waitForText(kSaved));
        ASSERT_TRUE(s().settle());
    }

    // For keys that should change nothing: there is no new text to wait for, and checking at once
    // could look before the key was handled.
    testing::AssertionResult barrier() { return zolt::test::barrier(s()); }

    // The number and the loan line are passed apart from the book because they can differ from it:
    // after M, a book built with code 10 is expected as " 15", and the loan line depends on the
    // borrower file.
    void expectBook(const Book& b, std::string_view number, const std::string& loanLine, std::string_view date) {
        s().expectRow(7, codeRow(number));
        s().expectRow(8, kTitleLabel + b.title);
        s().expectRow(9, kAuthorLabel + b.author);
        s().expectRow(10, kClassificationLabel + b.classification);
        s().expectRow(11, kPublisherLabel + b.publisher);
        s().expectRow(12, "");
        s().expectRow(13, loanLine);
        s().expectRow(14, kLentFrom + std::string(date));
        for (int r = 7; r <= 14; ++r) s().expectColours(r, 1, 80, 7, 0);
    }

    TempDrive drive_;
    // Declared after drive_, so it is destroyed first and the session is gone before its drive is.
    std::unique_ptr<Session> session_;
};

TEST_F(ManagerBook, EmptyDatabase) {
    start({});
    // The missing file is created empty; slot 1 reads as zeros.
    EXPECT_EQ(drive_.size("biblio.004"), 0);
    expectBook(Book{}, " 0", kNoBorrower, "");
    s().expectRow(23, kBlankMessageRow);

    const int bells = s().bells();
    s().type("P");
    ASSERT_TRUE(s().waitForText(kEndOfRecords));
    ASSERT_TRUE(s().settle());
    EXPECT_EQ(s().bells(), bells + 1);
    s().expectRow(7, codeRow(" 0"));
    s().expectRow(23, messageRow(kEndOfRecords));

    s().type("L");
    ASSERT_TRUE(s().waitForRow(23, kBlankMessageRow));
    ASSERT_TRUE(s().settle());
    s().expectRow(7, codeRow(" 0"));
    // L at the first slot clears the message but rings no bell, unlike P at the end.
    EXPECT_EQ(s().bells(), bells + 1);

    // M on the empty slot takes a new code; S writes the first book.
    modify("7", {"Il primo libro", "Un Autore", "NARR", "Un Editore"});
    s().expectRow(7, codeRow(" 7"));
    save();
    zolt::BookRecord expected;  // borrower and loan date of the empty slot: zeros
    expected.setCode(7);
    expected.setTitle("Il primo libro");
    expected.setAuthor("Un Autore");
    expected.setClassification("NARR");
    expected.setPublisher("Un Editore");
    // Compares the whole file, so the record must be in slot 1 with nothing before or after it.
    EXPECT_EQ(drive_.read("biblio.004"), std::string(expected.bytes.begin(), expected.bytes.end()));
    s().expectRow(23, messageRow(kSaved));
}

TEST_F(ManagerBook, NextAndPreviousStopAtTheEnds) {
    start({kFirst, kSecond, kThird});
    expectBook(kFirst, " 10", kNoBorrower, "        ");
    s().type("L");
    ASSERT_TRUE(barrier());
    s().expectRow(7, codeRow(" 10"));
    s().expectRow(23, kBlankMessageRow);
    // Counted after the L at the first book, so the single bell expected below belongs to the P
    // past the last book; the two moves that succeed must ring none.
    const int bells = s().bells();

    s().type("p");
    ASSERT_TRUE(shown(" 20"));
    s().type("P");
    ASSERT_TRUE(shown(" 30"));
    s().type("p");
    ASSERT_TRUE(s().waitForText(kEndOfRecords));
    ASSERT_TRUE(s().settle());
    expectBook(kThird, " 30", kNoBorrower, "        ");
    EXPECT_EQ(s().bells(), bells + 1);
    // The message stays until the message row is written again.
    s().type("q");
    ASSERT_TRUE(barrier());
    s().expectRow(7, codeRow(" 30"));

    s().type("l");
    ASSERT_TRUE(shown(" 20"));
    s().expectRow(23, kBlankMessageRow);
}

TEST_F(ManagerBook, CursorKeysActAsPAndL) {
    start({kFirst, kSecond, kThird});
    // Up moves to the next slot, as P does, and Down to the previous one, as L does.
    s().key("Up");
    ASSERT_TRUE(shown(" 20"));
    s().key("Up");
    ASSERT_TRUE(shown(" 30"));
    s().key("Down");
    ASSERT_TRUE(shown(" 20"));
    expectBook(kSecond, " 20", kNoBorrower, "        ");
}

TEST_F(ManagerBook, KeysOfTheBorrowerScreenDoNothingHere) {
    start({kFirst, kSecond});
    s().type("bBqQoOjJiI1");
    ASSERT_TRUE(barrier());
    s().expectRow(1, kBookTitle);
    expectBook(kFirst, " 10", kNoBorrower, "        ");
}

// M's code prompt on book 10 of three (10, 20, 30).
TEST_F(ManagerBook, ModifyCodeAnswers) {
    struct Case {
        const char* typed;
        bool accepted;
        int16_t code;           // the code kept or taken
        const char* shownCode;  // as written on row 7
    };
    // Enter, 0 and text without a number keep code 10, and typing 10 is no duplicate of the book
    // itself. "15.0" passes because its value is whole, while 0.3 is refused and not taken as 0.
    // 20 and 30 belong to other books; 32768 and -32769 lie just outside the 16-bit range.
    const Case cases[] = {
        {"", true, 10, " 10"},          {"10", true, 10, " 10"},
        {"0", true, 10, " 10"},         {"abc", true, 10, " 10"},
        {"-5", true, -5, "-5"},         {"32767", true, 32767, " 32767"},
        {"-32768", true, -32768, "-32768"}, {"15.0", true, 15, " 15"},
        {"20", false, 10, " 10"},       {"30", false, 10, " 10"},
        {"32768", false, 10, " 10"},    {"0.3", false, 10, " 10"},
        {"12.4", false, 10, " 10"},     {"-40000", false, 10, " 10"},
        {"-32769", false, 10, " 10"},   {"1E40", false, 10, " 10"},
        {"1.5%", false, 10, " 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("code typed as \"") + c.typed + "\"");
        // A new drive for each case, so a code saved by one case can't count as a duplicate in the
        // next.
        TempDrive drive;
        const std::string books = slots({kFirst, kSecond, kThird});
        drive.write("biblio.004", books);
        Session s({.program = "zolt04", .drive = drive.root()});
        ASSERT_TRUE(zolt::test::reachBookScreen(s, "a"));
        ASSERT_TRUE(s.waitForRow(7, codeRow(" 10")));
        s.type("M");
        ASSERT_TRUE(zolt::test::answerAll(s, {{kAskModify, "S"}, {kAskRecordCode, c.typed}},
                                          zolt::test::kMessagePrompt));
        if (c.accepted) {
            // An accepted code is on row 7 before the title is asked for; a refused one ends the
            // command without reaching the fields.
            ASSERT_TRUE(zolt::test::waitPrompt(s, kAskTitle, zolt::test::kMessagePrompt));
            ASSERT_TRUE(s.settle());
            s.expectRow(7, codeRow(c.shownCode));
            for (const std::string& prompt : kBookFieldPrompts)
                ASSERT_TRUE(zolt::test::answer(s, prompt, "", zolt::test::kMessagePrompt));
            ASSERT_TRUE(s.waitForText(kPressSToSave));
            s.type("s");
            ASSERT_TRUE(zolt::test::answer(s, kAskSave, "s", zolt::test::kMessagePrompt));
            ASSERT_TRUE(s.waitForText(kSaved));
            const std::string after = drive.read("biblio.004");
            EXPECT_EQ(codeAt(after, 1), c.code);
            // Everything after the two code bytes must be as before, in this slot and in the
            // others.
            EXPECT_EQ(after.substr(2), books.substr(2));
        } else {
            ASSERT_TRUE(s.waitForText(kRefused));
            ASSERT_TRUE(s.settle());
            s.expectRow(7, codeRow(" 10"));
            s.expectRow(23, messageRow(kRefused));
            EXPECT_TRUE(s.running());
            EXPECT_EQ(drive.read("biblio.004"), books);
        }
    }
}

TEST_F(ManagerBook, ModifyAnsweredNoAndRefusedCodeDropEdits) {
    start({kFirst, kSecond});
    s().type("m");
    // Only the exact answer counts: "si" begins with s but is taken as a no.
    ASSERT_TRUE(answer(kAskModify, "si"));
    ASSERT_TRUE(s().waitForRow(23, kBlankMessageRow));

    modify("", {"Titolo nuovo", "", "", ""});
    s().expectRow(8, kTitleLabel + "Titolo nuovo");
    s().type("m");  // a duplicate code is refused before the fields: back to the stored book
    ASSERT_TRUE(answer(kAskModify, "s"));
    ASSERT_TRUE(answer(kAskRecordCode, "20"));
    ASSERT_TRUE(s().waitForText(kRefused));
    ASSERT_TRUE(s().settle());
    expectBook(kFirst, " 10", kNoBorrower, "        ");
}

// The duplicate check reads the books only: a code that stands in a slot
// after the first code-0 slot alone is free.
TEST_F(ManagerBook, DuplicateCheckEndsAtTheFirstCodeZeroSlot) {
    start({kFirst, Book{}, kThird});
    // Slot 2 has code 0 and ends the search, so the 30 in slot 3 is not seen. After the save both
    // slot 1 and slot 3 hold code 30.
    modify("30");
    s().expectRow(7, codeRow(" 30"));
    save();
    Book stored = kFirst;
    stored.code = 30;
    EXPECT_EQ(drive_.read("biblio.004"), slots({stored, Book{}, kThird}));
}

TEST_F(ManagerBook, FieldsKeepWhatIsTypedAndSaveCutsThem) {
    start({kFirst, kSecond});
    // The first 40 characters end with the blank after "blanks:", so the cut to the stored width
    // drops exactly the ten digits.
    const std::string title50 = "Una storia lunga, con virgole e blanks: 0123456789";
    ASSERT_EQ(title50.size(), 50u);
    modify("", {title50, "  Rossi, Mario  ", "", ""});
    s().expectRow(8, kTitleLabel + title50);
    // The trailing blanks typed are left out here, as they look the same as an empty row; the
    // leading ones must show.
    s().expectRow(9, kAuthorLabel + "  Rossi, Mario");
    save();
    // S doesn't show the book again: the title is still whole on the screen.
    s().expectRow(8, kTitleLabel + title50);
    Book stored = kFirst;
    stored.title = title50.substr(0, 40);
    stored.author = "  Rossi, Mario  ";
    EXPECT_EQ(drive_.read("biblio.004").substr(0, 112), record(stored));
    // Read again, the book shows what was stored.
    s().type("p");
    ASSERT_TRUE(shown(" 20"));
    s().type("l");
    ASSERT_TRUE(shown(" 10"));
    s().expectRow(8, kTitleLabel + title50.substr(0, 40));
}

TEST_F(ManagerBook, SaveAnsweredNoKeepsTheQuestionAndWritesNothing) {
    start({kFirst});
    // Gives the buffer a code that differs from the disk, so an unwanted write would show in the
    // file.
    modify("11");
    s().type("s");
    ASSERT_TRUE(answer(kAskSave, "n"));
    ASSERT_TRUE(barrier());
    EXPECT_EQ(drive_.read("biblio.004"), slots({kFirst}));
    s().type("S");
    ASSERT_TRUE(answer(kAskSave, "n"));
    ASSERT_TRUE(s().settle());
    s().expectRow(23, messageRow(kAskSave + "n"));
    EXPECT_EQ(drive_.read("biblio.004"), slots({kFirst}));
}

TEST_F(ManagerBook, SaveWithoutModifyWritesTheBookBackUnchanged) {
    start({kFirst, kSecond});
    // Moves off slot 1 first, so a save into the wrong slot would change the file.
    s().type("p");
    ASSERT_TRUE(shown(" 20"));
    save();
    EXPECT_EQ(drive_.read("biblio.004"), slots({kFirst, kSecond}));
}

TEST_F(ManagerBook, LentBookKeepsBorrowerAndDateThroughModifyAndSave) {
    drive_.write("utenti.004", userSlot(5, "Bianchi", "Anna") + userSlot(77, "Rossi", "Mario"));
    Book lent = kFirst;
    lent.borrower = 2;  // the slot, not the code
    lent.loanDate = "01/02/98";
    start({lent, kSecond});
    // Slot 2 of the borrower file holds code 77, and the line shows that code, not the slot
    // number. The surname is padded to 15 columns before the name.
    const std::string loanLine = kLentTo + " 77  Rossi           Mario";
    expectBook(lent, " 10", loanLine, "01/02/98");

    modify("15");
    expectBook(lent, " 15", loanLine, "01/02/98");
    save();
    Book stored = lent;
    stored.code = 15;
    EXPECT_EQ(drive_.read("biblio.004").substr(0, 112), record(stored));

    // G opens the borrower screen on the slot the loan line named.
    s().type("G");
    ASSERT_TRUE(s().waitForRow(1, kUserTitle));
    ASSERT_TRUE(s().waitForRow(7, kUserCodeLabel + " 77 "));
    ASSERT_TRUE(s().waitForRow(8, kSurnameLabel + "Rossi"));
}

TEST_F(ManagerBook, NewBookStartsAsACopyAndGoesIntoTheFirstFreeSlot) {
    drive_.write("utenti.004", userSlot(5, "Bianchi", "Anna") + userSlot(77, "Rossi", "Mario"));
    Book lent = kFirst;
    lent.borrower = 2;
    lent.loanDate = "01/02/98";
    start({lent, kSecond, kThird});
    const std::string before = drive_.read("biblio.004");

    s().type("N");
    ASSERT_TRUE(answer(kAskNew, "s"));
    ASSERT_TRUE(answer(kAskRecordCode, "40"));
    editFields({"", "", "", "Nuovo Editore"});
    // The copy still shows the earlier book's loan until the slot is read again.
    Book shownCopy = lent;
    shownCopy.publisher = "Nuovo Editore";
    expectBook(shownCopy, " 40", kLentTo + " 77  Rossi           Mario", "01/02/98");
    save();

    zolt::BookRecord expected;  // the empty slot's borrower and date: zeros
    expected.setCode(40);
    expected.setTitle(lent.title);
    expected.setAuthor(lent.author);
    expected.setClassification(lent.classification);
    expected.setPublisher("Nuovo Editore");
    // The three slots must be untouched and the new record must follow them directly, in slot 4.
    EXPECT_EQ(drive_.read("biblio.004"), before + std::string(expected.bytes.begin(), expected.bytes.end()));

    // It is now the last book.
    s().type("l");
    ASSERT_TRUE(shown(" 30"));
    s().type("p");
    ASSERT_TRUE(shown(" 40"));
    s().type("p");
    ASSERT_TRUE(s().waitForText(kEndOfRecords));
}

TEST_F(ManagerBook, NewBookRefusals) {
    struct Case {
        const char* typed;
    };
    // Enter, the code of the book shown before N, a code past the range.
    for (const Case c : {Case{""}, Case{"10"}, Case{"32768"}, Case{"2.5"}}) {
        SCOPED_TRACE(std::string("code typed as \"") + c.typed + "\"");
        TempDrive drive;
        drive.write("biblio.004", slots({kFirst, kSecond}));
        Session s({.program = "zolt04", .drive = drive.root()});
        ASSERT_TRUE(zolt::test::reachBookScreen(s, "a"));
        ASSERT_TRUE(s.waitForRow(7, codeRow(" 10")));
        s.type("n");
        ASSERT_TRUE(zolt::test::answerAll(s, {{kAskNew, "S"}, {kAskRecordCode, c.typed}},
                                          zolt::test::kMessagePrompt));
        ASSERT_TRUE(s.waitForText(kRefused));
        ASSERT_TRUE(s.settle());
        // The free slot is current and shows as an empty book.
        s.expectRow(7, codeRow(" 0"));
        s.expectRow(8, "Titolo:");
        s.expectRow(13, kNoBorrower);
        EXPECT_EQ(drive.read("biblio.004"), slots({kFirst, kSecond}));
        // L leads to code 20 in slot 2, which proves the refused N left slot 3 current and did not
        // return to slot 1.
        s.type("l");
        ASSERT_TRUE(s.waitForRow(7, codeRow(" 20")));
    }
}

TEST_F(ManagerBook, NewBookAnsweredNo) {
    start({kFirst, kSecond});
    s().type("n");
    ASSERT_TRUE(answer(kAskNew, "n"));
    ASSERT_TRUE(s().waitForRow(23, kBlankMessageRow));
    ASSERT_TRUE(barrier());
    expectBook(kFirst, " 10", kNoBorrower, "        ");
}

TEST_F(ManagerBook, GoToTheBorrowerScreenAndBack) {
    start({kFirst, kSecond});
    s().type("p");
    ASSERT_TRUE(shown(" 20"));
    s().type("g");
    // The four blanks after the title make sure nothing of the earlier title is left there.
    ASSERT_TRUE(s().waitForRow(1, kUserTitle + "    "));
    ASSERT_TRUE(s().settle());
    s().expectColours(1, 1, 19, 7, 1);
    s().type("b");
    ASSERT_TRUE(s().waitForRow(1, kBookTitle));
    // B returns to the slot that was current before G, here slot 2, and not to the first book.
    ASSERT_TRUE(shown(" 20"));
    expectBook(kSecond, " 20", kNoBorrower, "        ");
}

}  // namespace
