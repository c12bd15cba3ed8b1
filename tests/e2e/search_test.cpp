// The searches of zolt04 on both screens: find by code, the search key and
// the field searches, hit after hit, the return point, and scans caught in
// the middle by a key.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/manager_fixture.h"

namespace {

using namespace zolt::test::texts;

using zolt::test::Book;
using zolt::test::HoldMark;
using zolt::test::caseName;
using zolt::test::Borrower;
using zolt::test::booksFile;
using zolt::test::kNotFound;
using zolt::test::messageRow;
using zolt::test::padded;
using zolt::test::Session;
using zolt::test::usersFile;

std::string bookCodeRow(std::string_view number) { return kCodeLabel + std::string(number); }
std::string userCodeRow(std::string_view number) { return kUserCodeLabel + std::string(number); }


class Search : public zolt::test::ManagerScreens {
protected:
    // F with this answer.
    void find(std::string_view answer) {
        s->type("F");
        ASSERT_NO_FATAL_FAILURE(this->answer(kAskCodeToFind, answer));
    }

    // M on the current book with this code answer and title, the other
    // fields kept; done once the save reminder shows.
    void modifyBook(std::string_view code, std::string_view title) {
        s->type("M");
        ASSERT_TRUE(answer(kAskModify, "s"));
        ASSERT_TRUE(answer(kAskRecordCode, code));
        ASSERT_TRUE(answer(kAskTitle, title));
        ASSERT_TRUE(answer(kAskAuthor, ""));
        ASSERT_TRUE(answer(kAskClassification, ""));
        ASSERT_TRUE(answer(kAskPublisher, ""));
        ASSERT_TRUE(waitMessage(kPressSToSave));
    }

    // C with this answer; done once row 21 shows it.
    void setKey(std::string_view typed, std::string_view key) {
        s->type("C");
        ASSERT_TRUE(answer(kAskSearchKey, typed));
        ASSERT_TRUE(waitRow(21, " Chiave di ricerca: " + std::string(key)));
    }
    void setKey(std::string_view key) { setKey(key, key); }

    // Row 7 shows this code row and the status line this message (blank for a hit).
    testing::AssertionResult shown(const std::string& codeRow, std::string_view message = "") {
        if (auto ok = waitRow(7, codeRow); !ok) return ok;
        if (auto ok = waitMessage(message); !ok) return ok;
        return s->settle();
    }
    testing::AssertionResult book(std::string_view number, std::string_view message = "") {
        if (auto ok = shown(bookCodeRow(number), message); !ok) return ok;
        return s->waitForRow(13, kLentTo);
    }
    testing::AssertionResult user(std::string_view number, std::string_view message = "") {
        return shown(userCodeRow(number), message);
    }

    // The failing read's report, and the program waiting for its last key.
    void expectReadFailure() {
        ASSERT_TRUE(s->waitForText(zolt::test::reportHead(zolt::test::errorText::deviceError, "ZOLT04  ")));
        ASSERT_TRUE(s->waitForText(zolt::test::kExitRequest));
    }

    // A line typed at a prompt has been taken once the cursor is hidden again.
    testing::AssertionResult promptDone() {
        if (auto ok = s->waitFor([&] { return !s->cursorVisible(); }, 15000, "the cursor hidden"); !ok) return ok;
        return s->settle();
    }
};

// ---------------------------------------------------------------------------
// Find by code.

// Slot 5 ends the data: the book after it is never found.
const std::vector<Book> kCodes = {
    {.code = 10, .title = "Primo"},  {.code = 20, .title = "Secondo"}, {.code = 12, .title = "Terzo"},
    {.code = 20, .title = "Quarto"}, {.code = 0},                      {.code = 99, .title = "Oltre"},
};

struct FindCase {
    const char* name;
    const char* typed;
    const char* shownCode;  // what row 7 shows afterwards
    const char* title;
    const char* nextTitle;  // what P shows next: the slot after the current one
    bool found;
};
void PrintTo(const FindCase& c, std::ostream* out) { *out << c.name; }

class FindByCode : public Search, public testing::WithParamInterface<FindCase> {};

TEST_P(FindByCode, EndsOnTheFirstSlotWithTheCodeOrBackOnTheBookBefore) {
    const FindCase& c = GetParam();
    drive.write("biblio.004", booksFile(kCodes));
    ASSERT_NO_FATAL_FAILURE(startOnBooks());
    ASSERT_NO_FATAL_FAILURE(find(c.typed));
    ASSERT_TRUE(book(c.shownCode, c.found ? "" : kNotFound));
    s->expectRow(8, kTitleLabel + std::string(c.title));
    EXPECT_TRUE(s->running());
    s->type("P");
    ASSERT_TRUE(waitRow(8, kTitleLabel + std::string(c.nextTitle)));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FindByCode,
    testing::Values(FindCase{"Found", "12", " 12 ", "Terzo", "Quarto", true},
                    FindCase{"LowestSlotOfTwoWins", "20", " 20 ", "Secondo", "Terzo", true},
                    FindCase{"BlanksBetweenDigits", "1 2", " 12 ", "Terzo", "Quarto", true},
                    FindCase{"Hexadecimal", "&HC", " 12 ", "Terzo", "Quarto", true},
                    FindCase{"LettersAfterTheNumber", "12abc", " 12 ", "Terzo", "Quarto", true},
                    FindCase{"FractionNeverMatches", "12.5", " 10 ", "Primo", "Secondo", false},
                    FindCase{"Enter", "", " 10 ", "Primo", "Secondo", false},
                    FindCase{"NoNumber", "abc", " 10 ", "Primo", "Secondo", false},
                    FindCase{"Zero", "0", " 10 ", "Primo", "Secondo", false},
                    FindCase{"OnlyAfterACodeZeroSlot", "99", " 10 ", "Primo", "Secondo", false},
                    // No record holds a number no single can: not found, and the program goes on.
                    FindCase{"BeyondTheSingleRange", "1E40", " 10 ", "Primo", "Secondo", false},
                    FindCase{"WrongTypeMark", "1.5%", " 10 ", "Primo", "Secondo", false}),
    caseName<FindCase>);

// The return point is the book current before F, not slot 1.
TEST_F(Search, FindNotFoundGoesBackToTheBookCurrentBefore) {
    drive.write("biblio.004", booksFile(kCodes));
    ASSERT_NO_FATAL_FAILURE(startOnBooks());
    s->type("PP");
    ASSERT_TRUE(book(" 12 "));
    ASSERT_NO_FATAL_FAILURE(find("77"));
    ASSERT_TRUE(book(" 12 ", kNotFound));
    s->expectRow(8, kTitleLabel + "Terzo");
    s->type("P");
    ASSERT_TRUE(book(" 20 "));
    s->expectRow(8, kTitleLabel + "Quarto");
}

TEST_F(Search, FindOnTheBorrowerScreen) {
    drive.write("utenti.004", usersFile({{5, "Rossi", "Mario", "", ""}, {7, "Verdi", "Anna", "", ""}}));
    ASSERT_NO_FATAL_FAILURE(startOnUsers());
    s->type("P");
    ASSERT_TRUE(user(" 7 "));
    ASSERT_NO_FATAL_FAILURE(find("5"));
    ASSERT_TRUE(user(" 5 "));
    expectBorrower(" 5 ", "Rossi", "Mario", "", "");
    ASSERT_NO_FATAL_FAILURE(find("6"));
    ASSERT_TRUE(user(" 5 ", kNotFound));
    s->type("f");
    ASSERT_TRUE(answer(kAskCodeToFind, "7"));
    ASSERT_TRUE(user(" 7 "));
    expectBorrower(" 7 ", "Verdi", "Anna", "", "");
}

// F on the stored code of the current record: not a read, not a redraw; the
// unsaved edit stays shown, the prompt and the answer stay on the message row.
TEST_F(Search, FindOnTheCurrentCodeDoesNothingAtAll) {
    drive.write("biblio.004", booksFile(kCodes));
    // Read 1 shows slot 1; a second read would fail and end the program.
    ASSERT_NO_FATAL_FAILURE(startOnBooks(
        {.env = {{"ZOLT_FAULT", "pread:EIO:2"}, {"ZOLT_FAULT_PATH", "biblio.004"}}, .faultShim = true}));
    ASSERT_NO_FATAL_FAILURE(modifyBook("", "Cambiato"));

    ASSERT_NO_FATAL_FAILURE(find(" 10 "));
    ASSERT_TRUE(promptDone());
    s->expectRow(23, messageRow(kAskCodeToFind + " 10"));
    EXPECT_FALSE(s->cursorVisible());  // back at the command wait
    s->expectRow(7, bookCodeRow(" 10 "));
    s->expectRow(8, kTitleLabel + "Cambiato");
    EXPECT_TRUE(s->running());

    // The next read is the one that fails: the rule was in force.
    s->type("P");
    ASSERT_NO_FATAL_FAILURE(expectReadFailure());
}

// The code F compares with is the one in the buffer, as stored: a code
// typed with M and not saved is not the current record's.
TEST_F(Search, FindComparesWithTheStoredCodeNotAnUnsavedOne) {
    drive.write("biblio.004", booksFile(kCodes));
    ASSERT_NO_FATAL_FAILURE(startOnBooks());
    ASSERT_NO_FATAL_FAILURE(modifyBook("15", "Cambiato"));

    // The stored code: nothing happens, the edits stay shown.
    ASSERT_NO_FATAL_FAILURE(find("10"));
    ASSERT_TRUE(promptDone());
    s->expectRow(23, messageRow(kAskCodeToFind + "10"));
    s->expectRow(7, bookCodeRow(" 15 "));
    s->expectRow(8, kTitleLabel + "Cambiato");

    // The typed code: a scan, which no slot ends on, and the stored book again.
    ASSERT_NO_FATAL_FAILURE(find("15"));
    ASSERT_TRUE(book(" 10 ", kNotFound));
    s->expectRow(8, kTitleLabel + "Primo");
}

TEST_F(Search, EmptyDatabaseFindsNothingAndZeroIsTheCurrentCode) {
    ASSERT_NO_FATAL_FAILURE(startOnBooks());
    ASSERT_NO_FATAL_FAILURE(find("5"));
    ASSERT_TRUE(book(" 0 ", kNotFound));
    ASSERT_NO_FATAL_FAILURE(find("0"));
    ASSERT_TRUE(promptDone());
    s->expectRow(23, messageRow(kAskCodeToFind + "0"));
    setKey("a");
    s->type("T");
    ASSERT_TRUE(book(" 0 ", kNotFound));
    s->expectRow(8, "Titolo:");
    s->expectRow(13, zolt::test::kNoBorrowerLine);
}

// ---------------------------------------------------------------------------
// The search key.

TEST_F(Search, KeyLineAndPrompt) {
    drive.write("biblio.004", booksFile(kCodes));
    ASSERT_NO_FATAL_FAILURE(startOnBooks());
    s->type("c");
    ASSERT_TRUE(answer(kAskSearchKey, "rosa"));
    ASSERT_TRUE(waitRow(21, " Chiave di ricerca: rosa"));
    ASSERT_TRUE(s->settle());
    s->expectColours(21, 1, 80, 7, 0);
    // Nothing is read or shown again: the answer stays after its prompt.
    s->expectRow(23, messageRow(kAskSearchKey + "rosa"));
    s->expectColours(23, 2, 77, 7, 0);
    s->expectRow(7, bookCodeRow(" 10 "));

    // A new key replaces the line; the record display leaves it alone.
    setKey("ab");
    s->type("P");
    ASSERT_TRUE(book(" 20 "));
    s->expectRow(21, " Chiave di ricerca: ab");

    // The help clears it; the key itself stays set.
    s->type("H");
    ASSERT_TRUE(s->waitForRow(1, kHelpTitle));
    s->key("Space");
    ASSERT_TRUE(waitRow(1, kBookTitle));
    ASSERT_TRUE(book(" 20 "));
    s->expectRow(21, "");
    s->type("T");
    ASSERT_TRUE(book(" 20 ", kNotFound));
    s->expectRow(21, "");
}

// Label and key are written one after the other: a key too long for the
// rest of row 21 starts at column 1 of row 22, over the box's top border.
TEST_F(Search, KeyTooLongForRow21GoesOnAtRow22) {
    drive.write("biblio.004", booksFile(kCodes));
    ASSERT_NO_FATAL_FAILURE(startOnBooks());
    const std::string key = std::string(60, 'k') + "X";  // 61: one more than the room left
    s->type("C");
    ASSERT_TRUE(answer(kAskSearchKey, key));
    ASSERT_TRUE(waitRow(21, " Chiave di ricerca:"));
    ASSERT_TRUE(s->waitForRow(22, key));
    ASSERT_TRUE(s->settle());
    s->expectRow(22, key + std::string(17, '\xCD') + "\xBB");
    s->expectColours(22, 1, 61, 7, 0);
    s->expectColours(22, 62, 18, 0, 2);
}

// A new run of the screen starts with no key: switching and back empties it.
TEST_F(Search, SwitchingScreensEmptiesTheBookScreensKey) {
    drive.write("biblio.004", booksFile(kCodes));
    ASSERT_NO_FATAL_FAILURE(startOnBooks());
    setKey("Terzo");
    s->type("T");
    ASSERT_TRUE(book(" 12 "));
    s->type("G");
    ASSERT_TRUE(waitRow(1, kUserTitle));
    ASSERT_TRUE(s->waitForRow(7, "Codice utente:"));
    s->type("B");
    ASSERT_TRUE(waitRow(1, kBookTitle));
    ASSERT_TRUE(book(" 12 "));
    s->expectRow(21, "");
    s->type("T");
    ASSERT_TRUE(waitMessage(kNoSearchKey));
    ASSERT_TRUE(s->settle());
    s->expectRow(7, bookCodeRow(" 12 "));
}

// The key is a prompted answer: blanks at its ends and commas need quotes,
// and a key so typed is compared with its blanks.
struct KeyCase {
    const char* name;
    const char* typed;
    const char* key;
    const char* foundCode;
};
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class TypedKey : public Search, public testing::WithParamInterface<KeyCase> {};

TEST_P(TypedKey, IsComparedAsTheAnswerGivesIt) {
    const KeyCase& c = GetParam();
    drive.write("biblio.004", booksFile({{.code = 1, .title = "Primo"},
                                         {.code = 2, .title = "rosa blu"},
                                         {.code = 3, .title = "La rosa"},
                                         {.code = 4, .title = "a, b"}}));
    ASSERT_NO_FATAL_FAILURE(startOnBooks());
    setKey(c.typed, c.key);
    s->type("T");
    ASSERT_TRUE(book(c.foundCode));
}

INSTANTIATE_TEST_SUITE_P(Keys, TypedKey,
                         testing::Values(KeyCase{"BlanksLostUnquoted", " ro ", "ro", " 2 "},
                                         KeyCase{"QuotedLeadingBlank", "\" ro\"", " ro", " 3 "},
                                         KeyCase{"QuotedComma", "\"a, b\"", "a, b", " 4 "}),
                         caseName<KeyCase>);

// ---------------------------------------------------------------------------
// Field searches: which key looks into which field.

// "ZZ" stands in one field of each slot from 2 on, a different field each time.
const std::vector<Book> kOneFieldEach = {
    {.code = 1, .title = "Uno", .author = "Autore", .classification = "CL", .publisher = "Editore"},
    {.code = 2, .title = "xZZx", .author = "Autore", .classification = "CL", .publisher = "Editore"},
    {.code = 3, .title = "Tre", .author = "Autore", .classification = "CL", .publisher = "Ed ZZ"},
    {.code = 4, .title = "Quattro", .author = "Autore", .classification = "ZZ", .publisher = "Editore"},
    {.code = 5, .title = "Cinque", .author = "ZZ Autore", .classification = "CL", .publisher = "Editore"},
};
const std::vector<Borrower> kOneFieldEachUser = {
    {1, "Uno", "Nome", "0000", "Via Uno"},  {2, "xZZx", "Nome", "0000", "Via Due"},
    {3, "Tre", "ZZ", "0000", "Via Tre"},    {4, "Quattro", "Nome", "00ZZ", "Via Quattro"},
    {5, "Cinque", "Nome", "0000", "Via ZZ"},
};

struct FieldCase {
    const char* name;
    bool borrowers;
    const char* key;
    const char* foundCode;
};
void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }

class FieldKey : public Search, public testing::WithParamInterface<FieldCase> {};

TEST_P(FieldKey, SearchesItsOwnField) {
    const FieldCase& c = GetParam();
    drive.write("biblio.004", booksFile(kOneFieldEach));
    drive.write("utenti.004", usersFile(kOneFieldEachUser));
    if (c.borrowers) {
        ASSERT_NO_FATAL_FAILURE(startOnUsers());
    } else {
        ASSERT_NO_FATAL_FAILURE(startOnBooks());
    }
    setKey("ZZ");
    s->type(c.key);
    ASSERT_TRUE(c.borrowers ? user(c.foundCode) : book(c.foundCode));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FieldKey,
    testing::Values(FieldCase{"T", false, "T", " 2 "}, FieldCase{"t", false, "t", " 2 "},
                    FieldCase{"E", false, "E", " 3 "}, FieldCase{"e", false, "e", " 3 "},
                    FieldCase{"K", false, "K", " 4 "}, FieldCase{"k", false, "k", " 4 "},
                    FieldCase{"A", false, "A", " 5 "}, FieldCase{"a", false, "a", " 5 "},
                    FieldCase{"O", true, "O", " 2 "}, FieldCase{"o", true, "o", " 2 "},
                    FieldCase{"J", true, "J", " 3 "}, FieldCase{"j", true, "j", " 3 "},
                    FieldCase{"One", true, "1", " 4 "}, FieldCase{"I", true, "I", " 5 "},
                    FieldCase{"i", true, "i", " 5 "}),
    caseName<FieldCase>);

// With a key set, the other screen's search keys still do nothing.
TEST_F(Search, EachScreenIgnoresTheOtherScreensSearchKeys) {
    drive.write("biblio.004", booksFile(kOneFieldEach));
    drive.write("utenti.004", usersFile(kOneFieldEachUser));
    ASSERT_NO_FATAL_FAILURE(startOnBooks());
    setKey("ZZ");
    s->type("oOjJ1iI");
    ASSERT_NO_FATAL_FAILURE(barrier());
    s->expectRow(7, bookCodeRow(" 1 "));

    s->type("G");
    ASSERT_TRUE(waitRow(1, kUserTitle));
    ASSERT_TRUE(user(" 1 "));
    setKey("ZZ");
    s->type("tTeEkKaA");
    ASSERT_NO_FATAL_FAILURE(barrier());
    s->expectRow(7, userCodeRow(" 1 "));
}

// ---------------------------------------------------------------------------
// How a field is compared: exact bytes, case kept, every start position.

TEST_F(Search, CaseCounts) {
    drive.write("utenti.004", usersFile({{1, "Bianchi", "", "", ""}, {2, "Rossi", "", "", ""}}));
    ASSERT_NO_FATAL_FAILURE(startOnUsers());
    setKey("rossi");
    s->type("O");
    ASSERT_TRUE(user(" 1 ", kNotFound));
    setKey("Rossi");
    s->type("O");
    ASSERT_TRUE(user(" 2 "));
}

// A key as long as the field is compared at position 1 only; a shorter one
// at every position, up to the one that ends at the field's last character.
TEST_F(Search, KeyAsLongAsTheFieldMatchesOnlyTheWholeField) {
    drive.write("utenti.004", usersFile({{1, "Uno", "", "", ""},
                                         {2, "xABCDEFGHIJKLMN", "", "", ""},
                                         {3, "ABCDEFGHIJKLMNO", "", "", ""}}));
    ASSERT_NO_FATAL_FAILURE(startOnUsers());
    setKey("ABCDEFGHIJKLMNO");
    s->type("O");
    ASSERT_TRUE(user(" 3 "));
    // Searching on from slot 4: nothing more; then from slot 1 again.
    setKey("ABCDEFGHIJKLMN");
    s->type("O");
    ASSERT_TRUE(user(" 3 ", kNotFound));
    s->type("O");
    ASSERT_TRUE(user(" 2 "));
}

TEST_F(Search, ShorterKeyAnywhereInTheField) {
    drive.write("biblio.004", booksFile({{.code = 1, .classification = "xyz"},
                                         {.code = 2, .classification = "xxxxxxxABC"},
                                         {.code = 3, .classification = "ABC"}}));
    ASSERT_NO_FATAL_FAILURE(startOnBooks());
    setKey("ABC");
    s->type("K");
    ASSERT_TRUE(book(" 2 "));
    s->type("K");
    ASSERT_TRUE(book(" 3 "));
    // The stored blanks are part of the field: "C " stands at the end of slot 3's.
    setKey("\"C \"", "C ");
    s->type("L");
    ASSERT_TRUE(book(" 2 "));
    s->type("K");
    ASSERT_TRUE(book(" 3 "));
}

// A key longer than the field is cut to its width, and the cut key is the
// key from then on; row 21 keeps what was typed.
TEST_F(Search, LongKeyIsCutToTheFieldAndStaysCut) {
    drive.write("biblio.004", booksFile({{.code = 1, .title = "Uno"},
                                         {.code = 2, .classification = "ABCDEFGHIJ"},
                                         {.code = 3, .title = "xxABCDEFGHIJxx"},
                                         {.code = 4, .title = "ABCDEFGHIJKL"}}));
    ASSERT_NO_FATAL_FAILURE(startOnBooks());
    setKey("ABCDEFGHIJKL");
    s->type("K");
    ASSERT_TRUE(book(" 2 "));
    s->type("T");
    ASSERT_TRUE(book(" 3 "));
    s->expectRow(21, " Chiave di ricerca: ABCDEFGHIJKL");
}

// ---------------------------------------------------------------------------
// Hit after hit, and where the next search starts.

TEST_F(Search, HitAfterHitThenNotFoundThenFromSlotOneAgain) {
    drive.write("biblio.004", booksFile({{.code = 1, .title = "Uno"},
                                         {.code = 2, .title = "rosa"},
                                         {.code = 3, .title = "la rosa"},
                                         {.code = 4, .title = "Quattro"},
                                         {.code = 5, .title = "rosa rossa"},
                                         {.code = 6, .title = "una rosa"}}));
    ASSERT_NO_FATAL_FAILURE(startOnBooks());
    setKey("rosa");
    s->type("T");
    ASSERT_TRUE(book(" 2 "));
    // P moves the starting point: after slot 3, so slot 3 itself is passed over.
    s->type("P");
    ASSERT_TRUE(book(" 3 "));
    s->type("T");
    ASSERT_TRUE(book(" 5 "));
    s->type("T");
    ASSERT_TRUE(book(" 6 "));
    s->expectRow(8, kTitleLabel + "una rosa");
    // After the hit on the last book: the end, the hit book again, the message.
    s->type("T");
    ASSERT_TRUE(book(" 6 ", kNotFound));
    s->expectRow(8, kTitleLabel + "una rosa");
    s->type("T");
    ASSERT_TRUE(book(" 2 "));
}

// searchHit belongs to the screen: a new key, another field or an F still
// continue after the current record.
TEST_F(Search, AfterAHitEverySearchContinuesAfterTheCurrentRecord) {
    drive.write("biblio.004", booksFile({{.code = 1, .title = "Alfa", .author = "Alfa"},
                                         {.code = 2, .title = "rosa"},
                                         {.code = 3, .author = "Alfa Autore"},
                                         {.code = 4, .title = "Alfa"},
                                         {.code = 5, .title = "Cinque"},
                                         {.code = 6, .title = "Alfa sei"}}));
    ASSERT_NO_FATAL_FAILURE(startOnBooks());
    setKey("rosa");
    s->type("T");
    ASSERT_TRUE(book(" 2 "));
    setKey("Alfa");
    s->type("A");
    ASSERT_TRUE(book(" 3 "));
    s->type("T");
    ASSERT_TRUE(book(" 4 "));
    ASSERT_NO_FATAL_FAILURE(find("5"));
    ASSERT_TRUE(book(" 5 "));
    s->type("T");
    ASSERT_TRUE(book(" 6 "));
    s->type("T");
    ASSERT_TRUE(book(" 6 ", kNotFound));
    s->type("T");
    ASSERT_TRUE(book(" 1 "));
}

// Only a field search changes searchHit: any other command given on the
// record of a hit leaves the next search going on after that record.
class HitKeptBy : public Search, public testing::WithParamInterface<const char*> {};

TEST_P(HitKeptBy, TheNextSearchGoesOnAfterTheHit) {
    const std::string_view command = GetParam();
    // From slot 1 the next T would stop on slot 2 again, after it on slot 3.
    drive.write("biblio.004", booksFile({{.code = 1, .title = "Uno"},
                                         {.code = 2, .title = "rosa"},
                                         {.code = 3, .title = "rosa due"}}));
    ASSERT_NO_FATAL_FAILURE(startOnBooks());
    setKey("rosa");
    s->type("T");
    ASSERT_TRUE(book(" 2 "));

    if (command == "Help") {
        s->type("H");
        ASSERT_TRUE(s->waitForRow(1, kHelpTitle));
        s->key("Space");
        ASSERT_TRUE(waitRow(1, kBookTitle));
    } else if (command == "MenuPage") {
        s->type("W");
        ASSERT_TRUE(s->waitForRow(3, "\xBA (W)altro"));
    } else if (command == "LoanCleared") {
        s->type("U");
        ASSERT_TRUE(answer(kAskBorrowerCode, ""));
        ASSERT_TRUE(zolt::test::waitLoanDatePrompt(*s));
        s->typeLine("X");
        ASSERT_TRUE(answer(kAskSaveOrRepeat, ""));
    } else if (command == "ModifyAnsweredNo") {
        s->type("M");
        ASSERT_TRUE(answer(kAskModify, "n"));
    } else if (command == "SaveConfirmed") {
        s->type("S");
        ASSERT_TRUE(answer(kAskSave, "s"));
        ASSERT_TRUE(waitMessage(kSaved));
    } else if (command == "BorrowerScreenKeys") {
        s->type("bBqQ");
    }
    ASSERT_NO_FATAL_FAILURE(barrier());
    s->expectRow(7, bookCodeRow(" 2 "));

    s->type("T");
    ASSERT_TRUE(book(" 3 "));
}

INSTANTIATE_TEST_SUITE_P(Commands, HitKeptBy,
                         testing::Values("Help", "MenuPage", "LoanCleared", "ModifyAnsweredNo", "SaveConfirmed",
                                         "BorrowerScreenKeys"),
                         [](const testing::TestParamInfo<const char*>& test) { return std::string(test.param); });

// An empty key changes nothing, not even where the next search starts.
TEST_F(Search, EmptyKeyIsMissingAndKeepsTheHit) {
    drive.write("utenti.004", usersFile({{1, "Uno", "", "", ""}, {2, "Rossi", "", "", ""},
                                         {3, "Tre", "", "", ""}, {4, "Rossini", "", "", ""}}));
    ASSERT_NO_FATAL_FAILURE(startOnUsers());
    s->type("O");
    ASSERT_TRUE(waitMessage(kNoSearchKey));
    ASSERT_TRUE(s->settle());
    s->expectRow(7, userCodeRow(" 1 "));
    setKey("Rossi");
    s->type("O");
    ASSERT_TRUE(user(" 2 "));
    setKey("");
    s->type("J");
    ASSERT_TRUE(waitMessage(kNoSearchKey));
    setKey("Rossi");
    s->type("O");
    ASSERT_TRUE(user(" 4 "));
}

// Records after the first slot with code 0 are out of every search.
TEST_F(Search, NothingAfterACodeZeroSlotIsFound) {
    drive.write("utenti.004", usersFile({{1, "Uno", "", "", ""},
                                         {2, "Due", "", "", ""},
                                         {0, "Rossi", "", "", ""},
                                         {4, "Rossi", "", "", ""}}));
    ASSERT_NO_FATAL_FAILURE(startOnUsers());
    s->type("P");
    ASSERT_TRUE(user(" 2 "));
    setKey("Rossi");
    s->type("O");
    ASSERT_TRUE(user(" 2 ", kNotFound));
    ASSERT_NO_FATAL_FAILURE(find("4"));
    ASSERT_TRUE(user(" 2 ", kNotFound));
    expectBorrower(" 2 ", "Due", "", "", "");
}

// A scan reads the records again: unsaved edits are gone afterwards, found
// or not. What reads nothing keeps them.
TEST_F(Search, ScansDropUnsavedEdits) {
    drive.write("utenti.004", usersFile({{1, "Uno", "Nome", "", ""}, {2, "Due", "", "", ""}}));
    ASSERT_NO_FATAL_FAILURE(startOnUsers());
    const auto modify = [&] {
        s->type("M");
        ASSERT_TRUE(answer(kAskModify, "s"));
        ASSERT_TRUE(answer(kAskSurname, "Cambiato"));
        ASSERT_TRUE(answer(kAskName, ""));
        ASSERT_TRUE(answer(kAskAddress, ""));
        ASSERT_TRUE(answer(kAskPhone, ""));
        ASSERT_TRUE(waitMessage(kPressSToSave));
    };
    ASSERT_NO_FATAL_FAILURE(modify());
    s->type("O");
    ASSERT_TRUE(waitMessage(kNoSearchKey));
    ASSERT_NO_FATAL_FAILURE(find("1"));
    ASSERT_TRUE(promptDone());
    s->expectRow(8, kSurnameLabel + "Cambiato");

    setKey("nessuno");
    s->type("O");
    ASSERT_TRUE(user(" 1 ", kNotFound));
    s->expectRow(8, kSurnameLabel + "Uno");

    ASSERT_NO_FATAL_FAILURE(modify());
    ASSERT_NO_FATAL_FAILURE(find("9"));
    ASSERT_TRUE(user(" 1 ", kNotFound));
    s->expectRow(8, kSurnameLabel + "Uno");

    ASSERT_NO_FATAL_FAILURE(modify());
    setKey("Nome");
    s->type("J");
    ASSERT_TRUE(waitRow(8, kSurnameLabel + "Uno"));
    ASSERT_TRUE(user(" 1 "));
}

// ---------------------------------------------------------------------------
// Reads: one per slot, nothing kept from an earlier read. With read n failing,
// a command that makes n - 1 reads ends well and one that makes more fails.

struct ReadsCase {
    const char* name;
    const char* key;     // set first with C, if any
    const char* command; // the command key
    const char* answer;  // for F
    int reads;           // the reads the command makes
    const char* shownCode;
};
void PrintTo(const ReadsCase& c, std::ostream* out) { *out << c.name; }

class ReadsPerSlot : public Search, public testing::WithParamInterface<std::tuple<ReadsCase, bool>> {};

TEST_P(ReadsPerSlot, OneReadPerSlotScanned) {
    const auto& [c, oneMore] = GetParam();
    // Six books; slot 7 lies past the end of the file.
    std::vector<Book> books;
    for (int16_t code = 1; code <= 6; ++code) books.push_back({.code = code, .title = code == 4 ? "rosa" : "Libro"});
    drive.write("biblio.004", booksFile(books));
    // Read 1 shows slot 1 at the start.
    const int failing = 1 + c.reads + (oneMore ? 1 : 0);
    ASSERT_NO_FATAL_FAILURE(startOnBooks({.env = {{"ZOLT_FAULT", "pread:EIO:" + std::to_string(failing)},
                                                  {"ZOLT_FAULT_PATH", "biblio.004"}},
                                          .faultShim = true}));
    if (*c.key) setKey(c.key);
    s->type(c.command);
    if (*c.answer) {
        ASSERT_TRUE(answer(kAskCodeToFind, c.answer));
    }
    if (oneMore) {
        // The command is done without the failing read, which the next P makes.
        ASSERT_NO_FATAL_FAILURE(barrier());
        s->expectRow(7, bookCodeRow(c.shownCode));
        s->type("P");
    }
    ASSERT_NO_FATAL_FAILURE(expectReadFailure());
}

const ReadsCase kReadsCases[] = {
    {"FindFound", "", "F", "4", 4, " 4 "},
    // Slots 1 to 7, then the return point again.
    {"FindNotFound", "", "F", "9", 8, " 1 "},
    {"FieldFound", "rosa", "T", "", 4, " 4 "},
    {"FieldNotFound", "nessuno", "T", "", 8, " 1 "},
};

INSTANTIATE_TEST_SUITE_P(Scans, ReadsPerSlot,
                         testing::Combine(testing::ValuesIn(kReadsCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<ReadsCase, bool>>& test) {
                             return std::string(std::get<0>(test.param).name) +
                                    (std::get<1>(test.param) ? "ReadsNothingMore" : "ReadsEverySlot");
                         });

// ---------------------------------------------------------------------------
// A long scan caught in the middle: read 40 waits until a key is typed.

// Many books, the key only in slot 5000; at read 40 the program waits for a
// key, and thousands of reads are left after it.
class LongScan : public Search, public testing::WithParamInterface<const char*> {
protected:
    static constexpr int kBooks = 6000;

    void SetUp() override {
        std::vector<Book> books;
        for (int code = 1; code <= kBooks; ++code) {
            books.push_back({.code = static_cast<int16_t>(code), .title = code == 5000 ? "ZZ" : "Libro"});
        }
        drive.write("biblio.004", booksFile(books));
    }

    // Starts with the hold (and more rules) in force and the scan begun.
    void startScan(const std::string& key, const std::string& moreRules = "") {
        ASSERT_NO_FATAL_FAILURE(startOnBooks({.env = {{"ZOLT_FAULT", "pread:hold:40" + moreRules},
                                                      {"ZOLT_FAULT_PATH", "biblio.004"},
                                                      {"ZOLT_FAULT_HOLD_MARK", mark.path()}},
                                              .faultShim = true}));
        if (std::string_view(GetParam()) == "F") {
            s->type("F");
            ASSERT_TRUE(answer(kAskCodeToFind, key == "ZZ" ? "5000" : "30000"));
        } else {
            setKey(key);
            s->type("T");
        }
        ASSERT_TRUE(mark.waitHeld());
        s->pump();
    }

    HoldMark mark{drive.root() + "/held"};
};

// F8 ends the program before the scan reads on: a read 5000 slots later
// would fail and report instead.
TEST_P(LongScan, F8EndsTheProgramAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startScan("nessuno", ",pread:EIO:5040+"));
    if (std::string_view(GetParam()) == "T") {
        EXPECT_EQ(s->text(23, 2, 28), kSearching);
    }
    s->key("F8");
    EXPECT_EQ(s->waitExit(), 0);
    s->expectRow(1, kManagerEmergencyExit);
    s->expectRow(2, kEmergencyAdvice);
    EXPECT_FALSE(s->contains("Errore"));
}

// Cursor down and F1 during the scan only set the command key, which the
// loop empties: the scan ends on its hit and nothing else happens.
TEST_P(LongScan, CursorAndHelpKeysDuringTheScanAreDropped) {
    ASSERT_NO_FATAL_FAILURE(startScan("ZZ"));
    s->send(Session::keyBytes("Down") + Session::keyBytes("F1"));
    ASSERT_TRUE(book(" 5000 "));
    ASSERT_NO_FATAL_FAILURE(barrier());
    s->expectRow(1, kBookTitle);
    s->expectRow(7, bookCodeRow(" 5000 "));
}

INSTANTIATE_TEST_SUITE_P(Commands, LongScan, testing::Values("T", "F"),
                         [](const testing::TestParamInfo<const char*>& test) {
                             return std::string(test.param) == "T" ? std::string("FieldSearch")
                                                                   : std::string("FindByCode");
                         });

}  // namespace
