// The book screen's description, and its loan lines.
#include "manager/book_screen.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "manager/commands.h"
#include "manager/frame.h"
#include "manager/loans.h"
#include "manager/record_screen.h"
#include "manager/search.h"
#include "storage/data_folder.h"
#include "storage/record_file.h"
#include "storage/records.h"

namespace zolt::manager {
namespace {

constexpr std::string_view kLookingUp = "Ricerca utente - attendere....";
constexpr std::string_view kLentTo = "Prestato all'utente : ";
constexpr std::string_view kLentFrom = "Dalla data: ";
constexpr std::string_view kNoBorrowerName = "---------------";

// The loan lines under the record: who has the book, and since when.
constexpr int kLoanRow = 13;

using Fields = BookRecord::Fields;

// Rows 8 to 11, in record order.
constexpr ScreenField kShownFields[] = {
    {"Titolo:          ", "Digita il titolo (max 40 car.): ", Fields::title},
    {"Autore:          ", "Digita l'autore (max 25 car.) :", Fields::author},
    {"Classificazione: ", "Digita la classificazione (max 10 car.) :", Fields::classification},
    {"Editore:         ", "Digita l'editore (max 25 car.) :", Fields::publisher},
};

constexpr LoanFields kLoan{Fields::borrower, Fields::loanDate};

void goToUsers(RecordScreen&) {
    auto& state = runState();
    state.screenMode = ScreenMode::users;
    state.currentUserSlot = state.lastBorrowerSlot;
}

constexpr Command kOwnCommands[] = {
    {"tT", [](RecordScreen& s) { searchField(s, Fields::title); }},
    {"eE", [](RecordScreen& s) { searchField(s, Fields::publisher); }},
    {"kK", [](RecordScreen& s) { searchField(s, Fields::classification); }},
    {"aA", [](RecordScreen& s) { searchField(s, Fields::author); }},
    {"uU", registerLoan},
    {"gG", goToUsers},
};

// The borrower the loan line names.
struct LoanBorrower {
    int16_t code = 0;
    std::string surname;
    std::string name;
};

// Opens utenti.004 under its own file number for the one read; the borrower
// screen's record and values are not touched.
LoanBorrower lookupBorrower(int32_t borrowerSlot) {
    if (borrowerSlot == 0) {
        return {0, std::string(kNoBorrowerName), std::string(kNoBorrowerName)};
    }
    const OpenRecordFile users(paths::users);
    console().step();
    UserRecord user;
    RecordFile::read(users.number(), borrowerSlot, user.data());
    console().step();
    runState().lastBorrowerSlot = borrowerSlot;
    return {user.code(), user.surname(), user.name()};
}

// Row 13 says the borrower is being looked up until the loan line covers it.
void showLoanLines(RecordScreen& screen) {
    auto& con = console();
    con.writeText(kLookingUp, true);

    const LoanBorrower borrower = lookupBorrower(screen.values.loan.borrower);
    con.locate(kLoanRow, 1);
    con.writeText(kLentTo);
    con.writeNumber(borrower.code);
    // The blank and the surname as one text: the room left on the row is
    // checked for both together.
    static_assert(kNoBorrowerName.size() <= UserRecord::Fields::surname.width);
    std::array<char, 1 + UserRecord::Fields::surname.width> spacedSurname{' '};
    const std::size_t spacedLength = 1 + borrower.surname.copy(spacedSurname.data() + 1, spacedSurname.size() - 1);
    con.writeText(std::string_view(spacedSurname.data(), spacedLength));
    con.writeText(" ");
    con.writeText(borrower.name, true);
    con.writeText(kLentFrom);
    con.writeText(screen.values.loan.date, true);
}

constexpr ScreenDescription kBookScreen{
    .mode = ScreenMode::books,
    .path = paths::books,
    .recordSize = BookRecord::kSize,
    .currentSlot = &RunState::currentBookSlot,
    .drawFrame = drawBookFrame,
    .dataRows = 8,  // rows 7 to 14
    .codeLabel = "Codice:          ",
    .fields = kShownFields,
    .codeEntry = CodeEntry::everyModify,
    .askCode = "Digita il codice (invio per lo stesso): ",
    .commands = kOwnCommands,
    .loan = &kLoan,
    .showBelow = showLoanLines,
};

}  // namespace

void runBookScreen() { runScreen(kBookScreen); }

}  // namespace zolt::manager
