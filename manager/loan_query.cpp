// Q on the borrower screen: the books whose borrower field holds the current
// borrower's slot, listed from biblio.004 ten a page.
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/text.h"
#include "manager/frame.h"
#include "manager/loans.h"
#include "storage/data_folder.h"
#include "storage/record_file.h"
#include "storage/records.h"
#include "storage/slot_scan.h"

namespace zolt::manager {
namespace {

constexpr std::string_view kQueryTitle = "ZOLT - Ricerca dei libri prestati all'utente:";
constexpr std::string_view kResultRule = "************* Risultato della ricerca: **************************";
constexpr std::string_view kNoBookLent = "Nessun libro dato in prestito!";
constexpr std::string_view kNextPage = "Premi invio per vedere la pagina seguente....";
constexpr std::string_view kBackToUsers = "Premi invio per tornare alla gestione utenti....";

constexpr int kBooksPerPage = 10;
constexpr int kPromptRow = 23;

struct Borrower {
    float code;
    std::string_view name;
    std::string_view surname;
};

// Rows 1 to 5 on a cleared screen; the colours cover only what is written.
void drawQueryHeader(const Borrower& borrower) {
    auto& con = console();
    setColors(colors::title);
    con.writeText(kQueryTitle, true);
    setColors(colors::box);
    // Each piece is a write of its own, so a piece too long for the rest of
    // the row starts on the next one.
    con.writeNumber(borrower.code);
    con.writeText(" ");
    con.writeText(borrower.name);
    con.writeText(" ");
    con.writeText(borrower.surname, true);
    setColors(colors::text);
    con.writeText("", true);
    con.writeText(kResultRule, true);
    con.writeText("", true);
}

// One listed book, never cut: piece by piece, so a line wider than the
// screen goes on to the next row where a piece no longer fits.
void writeBookLine(const BookRecord& book) {
    auto& con = console();
    con.writeNumber(book.code());
    con.writeText(": ");
    con.writeText(trimRight(book.title()));
    con.writeText(", di ");
    con.writeText(trimRight(book.author()));
    con.writeText("; ");
    con.writeText(trimRight(book.publisher()), true);
}

// The answer is not used: Enter alone goes on.
void waitAtPrompt(std::string_view prompt) {
    auto& con = console();
    con.locate(kPromptRow, 2);
    con.promptText(prompt, false, false);
}

// The pages of the list, ended by its last line: the book file is open for
// them alone (the borrower screen's own file stays open).
void listLentBooks(const Borrower& borrower, int32_t borrowerSlot) {
    auto& con = console();
    const OpenRecordFile books(paths::books);
    con.step();
    int linesOnPage = 0;
    bool listed = false;
    BookRecord book;
    scanData(1, readingInto(books.number(), book), [&](int64_t, bool atEnd) {
        con.step();
        if (atEnd || book.borrower() != borrowerSlot) return false;
        writeBookLine(book);
        ++linesOnPage;
        listed = true;
        // The break counts books, not rows, and follows the tenth at once.
        if (linesOnPage == kBooksPerPage) {
            waitAtPrompt(kNextPage);
            linesOnPage = 0;
            con.clearScreen();
            drawQueryHeader(borrower);
        }
        return false;
    });
    if (!listed) con.writeText(kNoBookLent, true);
    con.writeText("", true);
}

}  // namespace

void listLoans(RecordScreen& screen, float code, std::string_view name, std::string_view surname) {
    auto& con = console();
    const Borrower borrower{code, name, surname};
    const int32_t borrowerSlot = screen.currentSlot();

    con.clearScreen();
    drawQueryHeader(borrower);
    listLentBooks(borrower, borrowerSlot);

    waitAtPrompt(kBackToUsers);
    screen.description.drawFrame();
    screen.show();
}

}  // namespace zolt::manager
