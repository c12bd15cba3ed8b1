// U on the book screen: the borrower and the loan date of the current book.
#include "manager/loans.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/text.h"
#include "manager/record_screen.h"
#include "manager/frame.h"
#include "storage/data_folder.h"
#include "storage/record_file.h"
#include "storage/records.h"
#include "storage/slot_scan.h"

namespace zolt::manager {
namespace {

constexpr std::string_view kAskBorrowerCode = "Digita il codice utente (invio per canc.):";
constexpr std::string_view kAskLoanDate = "Data di prestito ('X' per canc.) ";
constexpr std::string_view kDateSeparator = " : ";
constexpr std::string_view kDatePrompt = " ";
constexpr std::string_view kWrongBorrower = "Codice utente errato! ripetere la procedura.";
constexpr std::string_view kAskSaveOrRepeat = "Digita (S) per salvare o (R) per ripetere: ";

constexpr int32_t kLastStorableSlot = 32767;  // the borrower field is 16 bits

// The date of the day as dd/mm/yy, from the mm-dd-yyyy of the clock.
std::string loanDateOfToday() {
    const std::string today = todayText();
    return today.substr(3, 2) + "/" + today.substr(0, 2) + "/" + today.substr(8, 2);
}

// The slot of the first borrower with the code, scanning utenti.004 from
// slot 1 to the end of the data; none when no borrower has it.
std::optional<int32_t> findBorrowerSlot(float code) {
    auto& con = console();
    const OpenRecordFile users(paths::users);
    con.step();
    UserRecord user;
    const std::optional<int64_t> found = scanData(1, readingInto(users.number(), user), [&](int64_t, bool) {
        con.step();
        // Compared as numbers: a code with a fraction matches no borrower.
        return static_cast<float>(user.code()) == code;
    });
    if (!found) return std::nullopt;
    return static_cast<int32_t>(*found);
}

}  // namespace

void registerLoan(RecordScreen& screen) {
    auto& con = console();

    blankMessageRowToLineEnd();
    const std::string codeAnswer = con.promptText(kAskBorrowerCode, false, false);
    // A code beyond the number range is refused like an unknown one rather
    // than ending the program.
    const std::optional<float> code = numberThatFits(codeAnswer);

    blankMessageRowToLineEnd();
    const std::string today = loanDateOfToday();
    con.writeText(kAskLoanDate);
    con.writeText(today);
    con.writeText(kDateSeparator);
    std::string loanDate = con.promptText(kDatePrompt, false, false);
    if (loanDate.empty()) {
        loanDate = today;
    } else if (loanDate == "x" || loanDate == "X") {
        loanDate.clear();
    }

    std::optional<int32_t> borrowerSlot;
    if (code.has_value() && *code == 0) {
        borrowerSlot = 0;  // the loan is cleared, nobody looked up
    } else if (code.has_value()) {
        borrowerSlot = findBorrowerSlot(*code);
    }
    // A slot the book's field cannot hold names no borrower it could keep.
    if (!borrowerSlot.has_value() || *borrowerSlot > kLastStorableSlot) {
        blankMessageRowToLineEnd();
        con.writeText(kWrongBorrower, true);
        return;
    }

    const LoanFields& loan = *screen.description.loan;
    screen.record.setInteger(loan.borrower, static_cast<int16_t>(*borrowerSlot));
    screen.record.setText(loan.date, loanDate);
    screen.loadValues();
    screen.show();

    blankMessageRowToLineEnd();
    const std::string choice = con.promptText(kAskSaveOrRepeat, false, false);
    if (choice == "s" || choice == "S") {
        screen.handOver('s');
    } else if (choice == "r" || choice == "R") {
        screen.handOver('u');
    }
    // Any other answer leaves the loan in the buffer, unsaved.
}

}  // namespace zolt::manager
