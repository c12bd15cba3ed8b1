#pragma once
// The book screen: one book of biblio.004 at a time with its loan.
#include <cstdint>
#include <string>
#include <string_view>

#include "manager/frame.h"
#include "manager/record_screen.h"
#include "manager/run_state.h"
#include "storage/records.h"

namespace zolt::manager {

// The book as shown and edited; the file sees it only through S.
struct BookValues {
    float code = 0;            // may carry a fraction while typed
    std::string title;         // any length; loaded with all 40 stored bytes
    std::string author;        // 25
    std::string classification;  // 10
    std::string publisher;     // 25
    int32_t borrower = 0;      // slot in utenti.004, 0 when not lent
    std::string loanDate;      // 8
};

// The borrower the loan line names.
struct LoanBorrower {
    int16_t code = 0;
    std::string surname;
    std::string name;
};

class BookScreen final : public RecordScreen {
public:
    int bookFile = 0;
    BookRecord bookRecord;
    BookValues bookValues;

    static int32_t& currentBookSlot() { return runState().currentBookSlot; }

    // Reads slot n of bookFile into bookRecord; gives its code.
    int16_t readBook(int32_t slot);
    void loadBookValues();
    void showBook();
    // Opens utenti.004 under its own file number for the one read.
    LoanBorrower lookupBorrower();

    int32_t& currentSlot() override { return currentBookSlot(); }
    int16_t readSlot(int32_t slot) override { return readBook(slot); }
    int16_t bufferCode() const override { return bookRecord.code(); }
    std::string_view fieldBytes(const Field& field) const override { return bookRecord.view(field); }
    void loadValues() override { loadBookValues(); }
    void show() override { showBook(); }
    void drawFrame() override { drawBookFrame(); }
    int& fileNumber() override { return bookFile; }
    int16_t storedCode(int32_t slot) override { return readStoredCode<BookRecord>(bookFile, slot); }
    bool runOwnCommand(char key) override;

private:
    void modifyBook();
    void saveBook();
    void goToUsers();
    // M's check of a whole code within the field: duplicate, 0, 32768 and more are refused.
    bool codeAccepted(float code);
};

// Opens bookFile, shows the current book and runs the command loop until
// screenMode is no longer 1; bookFile is closed on return.
void runBookScreen();

}  // namespace zolt::manager
