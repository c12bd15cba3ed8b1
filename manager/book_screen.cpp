#include "manager/book_screen.h"

#include <optional>
#include <string_view>

#include "console/console.h"
#include "console/text.h"
#include "manager/frame.h"
#include "manager/loans.h"
#include "manager/screen_fields.h"
#include "manager/search.h"
#include "storage/record_file.h"

namespace zolt::manager {
namespace {

constexpr std::string_view kCodeLabel = "Codice:          ";
constexpr std::string_view kLookingUp = "Ricerca utente - attendere....";
constexpr std::string_view kLentTo = "Prestato all'utente : ";
constexpr std::string_view kLentFrom = "Dalla data: ";
constexpr std::string_view kNoBorrowerName = "---------------";

constexpr std::string_view kAskCode = "Digita il codice (invio per lo stesso): ";

using Fields = BookRecord::Fields;
// Rows 8 to 11, in record order.
constexpr ScreenField<BookValues> kShownFields[] = {
    {"Titolo:          ", "Digita il titolo (max 40 car.): ", Fields::title, &BookValues::title},
    {"Autore:          ", "Digita l'autore (max 25 car.) :", Fields::author, &BookValues::author},
    {"Classificazione: ", "Digita la classificazione (max 10 car.) :", Fields::classification,
     &BookValues::classification},
    {"Editore:         ", "Digita l'editore (max 25 car.) :", Fields::publisher, &BookValues::publisher},
};

constexpr int kDataRows = 8;      // rows 7 to 14
// The loan lines under the record: who has the book, and since when.
constexpr int kLoanRow = 13;

}  // namespace

int16_t BookScreen::readBook(int32_t slot) { return readRecord(bookFile, slot, bookRecord); }

void BookScreen::loadBookValues() {
    loadFields<BookRecord, BookValues>(bookRecord, bookValues, kShownFields);
    bookValues.borrower = bookRecord.borrower();
    bookValues.loanDate = bookRecord.loanDate();
}

LoanBorrower BookScreen::lookupBorrower() {
    if (bookValues.borrower == 0) {
        return {0, std::string(kNoBorrowerName), std::string(kNoBorrowerName)};
    }
    const int userFile = nextFreeFileNumber();
    RecordFile::open(paths::users, userFile);
    console().step();
    UserRecord user;
    RecordFile::read(userFile, bookValues.borrower, user.data());
    console().step();
    RecordFile::close(userFile);
    runState().lastBorrowerSlot = bookValues.borrower;
    return {user.code(), user.surname(), user.name()};
}

void BookScreen::showBook() {
    auto& con = console();
    showFields<BookValues>(kDataRows, kCodeLabel, bookValues, kShownFields);
    con.writeText(kLookingUp, true);

    const LoanBorrower borrower = lookupBorrower();
    con.locate(kLoanRow, 1);
    con.writeText(kLentTo);
    con.writeNumber(borrower.code);
    con.writeText(" " + borrower.surname);
    con.writeText(" ");
    con.writeText(borrower.name, true);
    con.writeText(kLentFrom);
    con.writeText(bookValues.loanDate, true);
    showStatus();
}

bool BookScreen::runOwnCommand(char key) {
    static constexpr Command<BookScreen> kCommands[] = {
        {"mM", [](BookScreen& s) { s.modifyBook(); }},
        {"sS", [](BookScreen& s) { s.saveBook(); }},
        {"tT", [](BookScreen& s) { searchField(s, Fields::title); }},
        {"eE", [](BookScreen& s) { searchField(s, Fields::publisher); }},
        {"kK", [](BookScreen& s) { searchField(s, Fields::classification); }},
        {"aA", [](BookScreen& s) { searchField(s, Fields::author); }},
        {"uU", [](BookScreen& s) { registerLoan(s); }},
        {"gG", [](BookScreen& s) { s.goToUsers(); }},
    };
    return runCommand(*this, kCommands, key);
}

bool BookScreen::codeAccepted(float code) {
    const bool checked = newRecordMode || code != bookValues.code;
    if (checked && codeInUse(code)) return false;
    return code != 0 && code < 32768.0f;
}

void BookScreen::modifyBook() {
    if (!confirmModify()) return;
    clearMessageRow();
    const std::string answer = console().promptText(kAskCode, false, false);
    // A typed code never ends the program: what the field cannot hold is
    // refused like a duplicate.
    const std::optional<float> typed = numberThatFits(answer);
    float code = typed.value_or(0.0f);
    bool accepted = typed.has_value() && fitsCodeField(code);
    if (accepted) {
        if (code == 0 && !newRecordMode) code = bookValues.code;
        accepted = codeAccepted(code);
    }
    if (!accepted) {
        refuseCode();
        return;
    }
    bookValues.code = code;
    showBook();

    editFields<BookValues>(*this, bookValues, kShownFields);

    offerSave();
}

void BookScreen::saveBook() {
    if (!confirmSave()) return;
    saveFields<BookRecord, BookValues>(bookRecord, bookValues, kShownFields);
    // Borrower and loan date stay as the buffer holds them.
    writeAndConfirm(bookRecord.data());
}

void BookScreen::goToUsers() {
    auto& state = runState();
    state.screenMode = ScreenMode::users;
    state.currentUserSlot = state.lastBorrowerSlot;
}

void runBookScreen() {
    BookScreen screen;
    screen.run(paths::books, ScreenMode::books);
}

}  // namespace zolt::manager
