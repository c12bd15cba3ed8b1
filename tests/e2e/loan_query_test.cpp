// Q on the borrower screen of zolt04: the books lent to the current borrower,
// ten a page, and the way back to the borrower screen.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/manager_fixture.h"

namespace {

using namespace zolt::test;

constexpr std::string_view kRule = "************* Risultato della ricerca: **************************";

// Rossi in slot 2 has code 12: books are matched by the slot, never the code.
const std::vector<Borrower> kBorrowers = {
    {3, "Verdi", "Giuseppe", "011 1", "Via Po 1"},
    {12, "Rossi", "Mario", "06 2", "Via Roma 2"},
    {2, "Rossetti", "Anna", "02 3", "Corso Como 3"},
};
// Row 2 of the header for Rossi: the code as a number, a blank, the 15
// characters of the name and of the surname with a blank between them.
const std::string kRossiRow = " 12  " + padded("Mario", 15) + " " + padded("Rossi", 15);

Book lentTo(int16_t slot, int16_t code, std::string title = "Libro",
                std::string author = "Autore", std::string publisher = "Editore") {
    return {code, std::move(title), std::move(author), "CLS", std::move(publisher), slot, "01/01/01"};
}

std::string bookLine(int code) { return " " + std::to_string(code) + " : Libro, di Autore; Editore"; }

class LoanQueryTest : public ManagerScreens {
protected:
    // The borrower screen on the borrower of the slot, the status line blank.
    void startOn(int slot, const std::vector<Book>& books, bool withBookFile = true,
                 Session::Options options = {}) {
        if (withBookFile) drive.write("biblio.004", booksFile(books));
        drive.write("utenti.004", usersFile(kBorrowers));
        ASSERT_NO_FATAL_FAILURE(startOnUsers(std::move(options)));
        // G opened the screen on whichever borrower book 1 names: find ours by code.
        const Borrower& wanted = kBorrowers.at(static_cast<std::size_t>(slot - 1));
        s->type("F");
        ASSERT_TRUE(answer(kAskCodeToFind, std::to_string(wanted.code)));
        ASSERT_TRUE(s->waitForRow(8, kSurnameLabel + wanted.surname));
        ASSERT_NO_FATAL_FAILURE(barrier());
    }

    std::vector<std::string> screenRows() { return zolt::test::screenRows(*s); }

    // Rows 1 to 5 of a page, cell for cell and colour for colour.
    void expectHeader(const std::string& borrowerRow) {
        s->expectRow(1, kQueryTitle);
        s->expectColours(1, 1, static_cast<int>(kQueryTitle.size()), 7, 1);
        s->expectColours(1, static_cast<int>(kQueryTitle.size()) + 1, 80 - static_cast<int>(kQueryTitle.size()), 7, 0);
        s->expectRow(2, borrowerRow);
        s->expectColours(2, 1, static_cast<int>(borrowerRow.size()), 0, 2);
        s->expectColours(2, static_cast<int>(borrowerRow.size()) + 1, 80 - static_cast<int>(borrowerRow.size()), 7,
                          0);
        s->expectRow(3, "");
        s->expectRow(4, kRule);
        s->expectRow(5, "");
        for (int r = 3; r <= 25; ++r) s->expectColours(r, 1, 80, 7, 0);
    }

    // A page prompt at row 23, column 2, the cursor after it, the page complete.
    testing::AssertionResult waitPagePrompt(std::string_view prompt) {
        if (auto ok = waitPrompt(prompt); !ok) return ok;
        return s->settle();
    }

    // Rows 6 to 22 of a page: the lines from row 6, blanks below them.
    void expectBody(const std::vector<std::string>& lines) {
        for (int r = 6; r <= 22; ++r) {
            const std::size_t i = static_cast<std::size_t>(r - 6);
            s->expectRow(r, i < lines.size() ? lines[i] : "");
        }
    }

    void expectClosingPage(const std::string& borrowerRow, const std::vector<std::string>& lines) {
        ASSERT_TRUE(waitPagePrompt(kBackToUsers));
        expectHeader(borrowerRow);
        expectBody(lines);
        s->expectRow(23, " " + kBackToUsers);
        s->expectRow(24, "");
        s->expectRow(25, "");
    }

    // Enter at the closing prompt: the borrower screen exactly as before Q.
    void expectBackAsBefore(const std::vector<std::string>& before) {
        ASSERT_TRUE(answer(kBackToUsers, "parole ignorate"));
        ASSERT_TRUE(s->waitForRow(1, kUserTitle));
        ASSERT_TRUE(s->waitForRow(7, "Codice utente:"));
        ASSERT_TRUE(s->settle());
        for (int r = 1; r <= 25; ++r) EXPECT_EQ(s->row(r), before[r - 1]) << "row " << r << "\n" << s->dump();
        EXPECT_EQ(openDataFiles(s->pid(), drive.root()), std::vector<std::string>{"utenti.004"});
    }
};

// Nothing to list, for whatever reason: the message on row 6, an empty row, the closing prompt.
struct NothingLent {
    const char* name;
    bool withBookFile;
    std::vector<Book> books;
};
void PrintTo(const NothingLent& c, std::ostream* out) { *out << c.name; }

class NothingLentTest : public LoanQueryTest, public testing::WithParamInterface<NothingLent> {};

TEST_P(NothingLentTest, SaysSoOnOnePage) {
    const NothingLent& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startOn(2, c.books, c.withBookFile));
    const auto before = screenRows();
    s->type("q");
    ASSERT_NO_FATAL_FAILURE(expectClosingPage(kRossiRow, {kNoBookLent}));
    EXPECT_EQ(openDataFiles(s->pid(), drive.root()), std::vector<std::string>{"utenti.004"});
    ASSERT_NO_FATAL_FAILURE(expectBackAsBefore(before));
    if (!c.withBookFile) {
        EXPECT_EQ(drive.size("biblio.004"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Books, NothingLentTest,
    testing::Values(NothingLent{"NoBookFile", false, {}}, NothingLent{"EmptyBookFile", true, {}},
                    // Lent to the slot that equals Rossi's code, and to another borrower.
                    NothingLent{"LentToOthers", true, {lentTo(12, 1), lentTo(1, 2), lentTo(0, 3)}},
                    // Lent to Rossi, but after the end of the data.
                    NothingLent{"LentAfterTheEndOfTheData", true, {lentTo(1, 1), Book{}, lentTo(2, 3)}}),
    [](const testing::TestParamInfo<NothingLent>& tested) { return std::string(tested.param.name); });

TEST_F(LoanQueryTest, ListsOneLinePerBookInSlotOrderAndWrapsWideLines) {
    const Book wide = lentTo(2, 32767, std::string(40, 'T'), std::string(25, 'A'), std::string(25, 'E'));
    // "; " no longer fits in column 80 and starts the next row.
    const std::string wideRow = " 32767 : " + std::string(40, 'T') + ", di " + std::string(25, 'A');
    const std::string wrappedRow = "; " + std::string(25, 'E');
    ASSERT_NO_FATAL_FAILURE(startOn(2, {
        lentTo(2, 5, "Il nome della rosa", "Umberto Eco", "Bompiani"),  // slot 1 is listed too
        lentTo(12, 6),
        lentTo(2, 40, "", "", ""),
        wide,
        lentTo(2, -7, "  Spazi davanti", "Uno, Due", "Ed.  Doppio"),
        lentTo(3, 8),
    }));
    const auto before = screenRows();
    s->type("Q");
    ASSERT_NO_FATAL_FAILURE(expectClosingPage(kRossiRow, {
        " 5 : Il nome della rosa, di Umberto Eco; Bompiani",
        " 40 : , di ; ",
        wideRow,
        wrappedRow,
        "-7 :   Spazi davanti, di Uno, Due; Ed.  Doppio",
    }));
    ASSERT_NO_FATAL_FAILURE(expectBackAsBefore(before));
}

TEST_F(LoanQueryTest, TenBooksFillAPageAndTheNextPageHasOnlyTheHeader) {
    std::vector<Book> books;
    std::vector<std::string> lines;
    for (int16_t code = 1; code <= 10; ++code) {
        books.push_back(lentTo(2, code));
        lines.push_back(bookLine(code));
    }
    ASSERT_NO_FATAL_FAILURE(startOn(2, books));
    const auto before = screenRows();
    s->type("q");
    // The page break follows the tenth line at once.
    ASSERT_TRUE(waitPagePrompt(kNextPage));
    expectHeader(kRossiRow);
    expectBody(lines);
    s->expectRow(23, " " + kNextPage);

    ASSERT_TRUE(answer(kNextPage, "avanti"));
    ASSERT_NO_FATAL_FAILURE(expectClosingPage(kRossiRow, {}));
    ASSERT_NO_FATAL_FAILURE(expectBackAsBefore(before));
}

TEST_F(LoanQueryTest, ThePageBreakCountsBooksNotRows) {
    // Ten books of two rows each scroll the page; the break still comes after the tenth.
    std::vector<Book> books;
    for (int16_t code = 1; code <= 10; ++code) {
        books.push_back(lentTo(2, code, std::string(40, 'T'), std::string(25, 'A'), std::string(25, 'E')));
    }
    ASSERT_NO_FATAL_FAILURE(startOn(2, books));
    s->type("q");
    ASSERT_TRUE(waitPagePrompt(kNextPage));
    // Twenty rows from row 6 scrolled the page twice; the prompt writes over the last row's start.
    s->expectRow(1, "");
    s->expectRow(2, kRule);
    s->expectRow(22, " 10 : " + std::string(40, 'T') + ", di " + std::string(25, 'A') + "; ");
    s->expectRow(23, "E" + kNextPage);
    ASSERT_TRUE(answer(kNextPage, ""));
    ASSERT_NO_FATAL_FAILURE(expectClosingPage(kRossiRow, {}));
}

TEST_F(LoanQueryTest, TheEleventhBookGoesOnTheSecondPage) {
    // Rossi's books among books of other borrowers: the page counts his alone.
    std::vector<Book> books;
    std::vector<std::string> lines;
    for (int16_t code = 1; code <= 11; ++code) {
        books.push_back(lentTo(2, code));
        books.push_back(lentTo(1, static_cast<int16_t>(100 + code)));
        lines.push_back(bookLine(code));
    }
    ASSERT_NO_FATAL_FAILURE(startOn(2, books));
    s->type("q");
    ASSERT_TRUE(waitPagePrompt(kNextPage));
    expectBody({lines.begin(), lines.begin() + 10});
    ASSERT_TRUE(answer(kNextPage, ""));
    ASSERT_NO_FATAL_FAILURE(expectClosingPage(kRossiRow, {lines[10]}));
}

TEST_F(LoanQueryTest, HeaderShowsUnsavedEditsAndTheScreenKeepsThem) {
    ASSERT_NO_FATAL_FAILURE(startOn(2, {lentTo(2, 1)}));
    s->type("M");
    ASSERT_TRUE(answer(kAskModify, "s"));
    ASSERT_TRUE(answerAll(*s, {{kAskSurname, "Rossini"}, {kAskName, "Maria Luisa"}, {kAskAddress, ""}, {kAskPhone, ""}},
                          kMessagePrompt));
    ASSERT_TRUE(s->waitForText(kPressSToSave));
    ASSERT_NO_FATAL_FAILURE(barrier());
    const auto before = screenRows();

    s->type("Q");
    ASSERT_NO_FATAL_FAILURE(expectClosingPage(" 12  Maria Luisa Rossini", {bookLine(1)}));
    ASSERT_NO_FATAL_FAILURE(expectBackAsBefore(before));
    EXPECT_EQ(drive.read("utenti.004"), usersFile(kBorrowers));
}

TEST_F(LoanQueryTest, LeavesTheSearchAndTheBookScreenWhereTheyWere) {
    drive.write("biblio.004", booksFile({lentTo(0, 10), lentTo(1, 20)}));
    drive.write("utenti.004", usersFile(kBorrowers));
    ASSERT_NO_FATAL_FAILURE(startOnBooks());
    s->type("P");
    ASSERT_TRUE(s->waitForRow(7, kCodeLabel + " 20 "));
    s->type("G");  // onto Verdi, named by book 20's loan
    ASSERT_TRUE(s->waitForRow(8, kSurnameLabel + "Verdi"));

    // A hit on Rossi: the next field search starts after his slot.
    s->type("C");
    ASSERT_TRUE(answer(kAskSearchKey, "Ross"));
    ASSERT_TRUE(s->waitForText(kSearchKeyLabel + "Ross"));
    s->type("o");
    ASSERT_TRUE(s->waitForRow(8, kSurnameLabel + "Rossi "));
    ASSERT_TRUE(s->settle());

    s->type("q");
    ASSERT_NO_FATAL_FAILURE(expectClosingPage(kRossiRow, {kNoBookLent}));
    ASSERT_TRUE(answer(kBackToUsers, ""));
    ASSERT_TRUE(s->waitForRow(1, kUserTitle));
    ASSERT_TRUE(s->waitForRow(8, kSurnameLabel + "Rossi "));
    // The cleared screen took the key line with it; the key itself stays.
    ASSERT_TRUE(s->settle());
    EXPECT_FALSE(s->contains("Chiave di ricerca"));
    s->type("o");
    ASSERT_TRUE(s->waitForRow(8, kSurnameLabel + "Rossetti"));

    s->type("B");
    ASSERT_TRUE(s->waitForRow(1, kBookTitle));
    ASSERT_TRUE(s->waitForRow(7, kCodeLabel + " 20 "));
}

TEST_F(LoanQueryTest, AFailingOpenOfTheBookFileEndsTheProgram) {
    // The first open is the book screen's at the start; the second is the query's.
    ASSERT_NO_FATAL_FAILURE(startOn(2, {lentTo(2, 1)}, true, faultOptions("open:EIO:2", "biblio.004")));
    s->type("q");
    ASSERT_NO_FATAL_FAILURE(expectFatalReport(errorText::deviceError));
    EXPECT_EQ(drive.read("utenti.004"), usersFile(kBorrowers));
}

}  // namespace
