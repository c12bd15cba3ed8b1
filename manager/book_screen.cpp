#include "manager/book_screen.h"

#include <optional>
#include <string_view>

#include "console/console.h"
#include "console/text.h"
#include "manager/frame.h"
#include "manager/help.h"
#include "manager/loans.h"
#include "manager/search.h"
#include "storage/record_file.h"

namespace zolt::manager {
namespace {

constexpr std::string_view kCodeLabel = "Codice:          ";
constexpr std::string_view kTitleLabel = "Titolo:          ";
constexpr std::string_view kAuthorLabel = "Autore:          ";
constexpr std::string_view kClassificationLabel = "Classificazione: ";
constexpr std::string_view kPublisherLabel = "Editore:         ";
constexpr std::string_view kLookingUp = "Ricerca utente - attendere....";
constexpr std::string_view kLentTo = "Prestato all'utente : ";
constexpr std::string_view kLentFrom = "Dalla data: ";
constexpr std::string_view kNoBorrowerName = "---------------";

constexpr std::string_view kAskCode = "Digita il codice (invio per lo stesso): ";
constexpr std::string_view kAskTitle = "Digita il titolo (max 40 car.): ";
constexpr std::string_view kAskAuthor = "Digita l'autore (max 25 car.) :";
constexpr std::string_view kAskClassification = "Digita la classificazione (max 10 car.) :";
constexpr std::string_view kAskPublisher = "Digita l'editore (max 25 car.) :";

constexpr int kDataRows = 8;      // rows 7 to 14
constexpr int kDataWidth = 71;    // columns 1 to 71

}  // namespace

int16_t BookScreen::readBook(int32_t slot) {
    RecordFile::read(bookFile, slot, bookRecord.data());
    console().step();
    return bookRecord.code();
}

void BookScreen::loadBookValues() {
    bookValues.code = bookRecord.code();
    bookValues.title = bookRecord.title();
    bookValues.author = bookRecord.author();
    bookValues.classification = bookRecord.classification();
    bookValues.publisher = bookRecord.publisher();
    bookValues.borrower = bookRecord.borrower();
    bookValues.loanDate = bookRecord.loanDate();
}

std::string BookScreen::fieldBytes(FieldId field) const {
    switch (field) {
    case FieldId::title: return bookRecord.title();
    case FieldId::author: return bookRecord.author();
    case FieldId::classification: return bookRecord.classification();
    case FieldId::publisher: return bookRecord.publisher();
    default: return {};
    }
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
    con.locate(7, 1);
    for (int row = 0; row < kDataRows; ++row) con.writeText(std::string(kDataWidth, ' '), true);

    con.locate(7, 1);
    con.writeText(kCodeLabel);
    con.writeNumber(bookValues.code, true);
    con.writeText(kTitleLabel);
    con.writeText(bookValues.title, true);
    con.writeText(kAuthorLabel);
    con.writeText(bookValues.author, true);
    con.writeText(kClassificationLabel);
    con.writeText(bookValues.classification, true);
    con.writeText(kPublisherLabel);
    con.writeText(bookValues.publisher, true);
    con.writeText("", true);
    con.writeText(kLookingUp, true);

    const LoanBorrower borrower = lookupBorrower();
    con.locate(13, 1);
    con.writeText(kLentTo);
    con.writeNumber(borrower.code);
    con.writeText(" " + borrower.surname);
    con.writeText(" ");
    con.writeText(borrower.name, true);
    con.writeText(kLentFrom);
    con.writeText(bookValues.loanDate, true);
    showStatus();
}

void BookScreen::dispatch(const std::string& key) {
    if (key.size() != 1) return;
    switch (key[0]) {
    case 'x': case 'X': exitCommand(); break;
    case 'n': case 'N': newRecord(); break;
    case 'p': case 'P': nextRecord(); break;
    case 'l': case 'L': previousRecord(); break;
    case 'm': case 'M': modifyBook(); break;
    case 's': case 'S': saveBook(); break;
    case 'f': case 'F': findByCode(*this); break;
    case 't': case 'T': searchField(*this, FieldId::title); break;
    case 'e': case 'E': searchField(*this, FieldId::publisher); break;
    case 'k': case 'K': searchField(*this, FieldId::classification); break;
    case 'a': case 'A': searchField(*this, FieldId::author); break;
    case 'c': case 'C': setSearchKey(*this); break;
    case 'u': case 'U': registerLoan(*this); break;
    case 'h': case 'H': helpCommand(*this); break;
    case 'w': case 'W': toggleMenu(); break;
    case 'g': case 'G': goToUsers(); break;
    default: break;  // the borrower screen's keys and the rest do nothing here
    }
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

    editField(kAskTitle, bookValues.title);
    editField(kAskAuthor, bookValues.author);
    editField(kAskClassification, bookValues.classification);
    editField(kAskPublisher, bookValues.publisher);

    offerSave();
}

void BookScreen::saveBook() {
    if (!confirmSave()) return;
    bookRecord.setCode(integerField(roundHalfEven(bookValues.code)));
    bookRecord.setTitle(bookValues.title);
    bookRecord.setAuthor(bookValues.author);
    bookRecord.setClassification(bookValues.classification);
    bookRecord.setPublisher(bookValues.publisher);
    // Borrower and loan date stay as the buffer holds them.
    writeAndConfirm(bookRecord.data());
}

void BookScreen::goToUsers() {
    auto& state = runState();
    state.screenMode = 2;
    state.currentUserSlot = state.lastBorrowerSlot;
}

void runBookScreen() {
    BookScreen screen;
    screen.bookFile = nextFreeFileNumber();
    RecordFile::open(paths::books, screen.bookFile);
    console().step();
    screen.readBook(BookScreen::currentBookSlot());
    screen.loadBookValues();
    screen.showBook();
    screen.runLoop(1);
    RecordFile::close(screen.bookFile);
}

}  // namespace zolt::manager
