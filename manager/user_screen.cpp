#include "manager/user_screen.h"

#include <optional>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "console/text.h"
#include "manager/frame.h"
#include "manager/help.h"
#include "manager/loans.h"
#include "manager/search.h"
#include "storage/record_file.h"

namespace zolt::manager {
namespace {

constexpr std::string_view kCodeLabel = "Codice utente:   ";
constexpr std::string_view kSurnameLabel = "Cognome:         ";
constexpr std::string_view kNameLabel = "Nome:            ";
constexpr std::string_view kAddressLabel = "Indirizzo:       ";
constexpr std::string_view kPhoneLabel = "Telefono:        ";

constexpr std::string_view kAskCode = "Digita il codice : ";
constexpr std::string_view kAskSurname = "Digita il cognome (max 15 car.): ";
constexpr std::string_view kAskName = "Digita il nome (max 15 car.) :";
constexpr std::string_view kAskAddress = "Digita l'indirizzo (max 50 car.) :";
constexpr std::string_view kAskPhone = "Digita il telefono (max 15 car.) :";

constexpr int kDataRows = 6;      // rows 7 to 12
constexpr int kDataWidth = 71;    // columns 1 to 71

}  // namespace

int16_t UserScreen::readUser(int32_t slot) {
    RecordFile::read(userFile, slot, userRecord.data());
    console().step();
    return userRecord.code();
}

void UserScreen::loadUserValues() {
    userValues.code = userRecord.code();
    userValues.surname = userRecord.surname();
    userValues.name = userRecord.name();
    userValues.phone = userRecord.phone();
    userValues.address = userRecord.address();
}

std::string UserScreen::fieldBytes(FieldId field) const {
    switch (field) {
    case FieldId::surname: return userRecord.surname();
    case FieldId::name: return userRecord.name();
    case FieldId::phone: return userRecord.phone();
    case FieldId::address: return userRecord.address();
    default: return {};
    }
}

void UserScreen::showUser() {
    auto& con = console();
    con.locate(7, 1);
    for (int row = 0; row < kDataRows; ++row) con.writeText(std::string(kDataWidth, ' '), true);

    // The address comes before the phone here, unlike in the record.
    con.locate(7, 1);
    con.writeText(kCodeLabel);
    con.writeNumber(userValues.code, true);
    con.writeText(kSurnameLabel);
    con.writeText(userValues.surname, true);
    con.writeText(kNameLabel);
    con.writeText(userValues.name, true);
    con.writeText(kAddressLabel);
    con.writeText(userValues.address, true);
    con.writeText(kPhoneLabel);
    con.writeText(userValues.phone, true);
    con.writeText("", true);
    showStatus();
}

void UserScreen::dispatch(const std::string& key) {
    if (key.size() != 1) return;
    switch (key[0]) {
    case 'x': case 'X': exitCommand(); break;
    case 'n': case 'N': newRecord(); break;
    case 'p': case 'P': nextRecord(); break;
    case 'l': case 'L': previousRecord(); break;
    case 'm': case 'M': modifyUser(); break;
    case 's': case 'S': saveUser(); break;
    case 'f': case 'F': findByCode(*this); break;
    case 'o': case 'O': searchField(*this, FieldId::surname); break;
    case 'j': case 'J': searchField(*this, FieldId::name); break;
    case '1': searchField(*this, FieldId::phone); break;
    case 'i': case 'I': searchField(*this, FieldId::address); break;
    case 'c': case 'C': setSearchKey(*this); break;
    case 'q': case 'Q':
        listLoans(*this, userValues.code, userValues.name, userValues.surname);
        break;
    case 'h': case 'H': helpCommand(*this); break;
    case 'w': case 'W': toggleMenu(); break;
    case 'b': case 'B': goToBooks(); break;
    default: break;  // the book screen's keys and the rest do nothing here
    }
}

std::optional<float> UserScreen::acceptedCode() {
    float code = userValues.code;
    if (newRecordMode) {
        clearMessageRow();
        const std::string answer = console().promptText(kAskCode, false, false);
        // A typed code never ends the program: what the field cannot hold is
        // refused like a duplicate.
        const std::optional<float> typed = numberThatFits(answer);
        if (!typed || !fitsCodeField(*typed) || codeInUse(*typed)) return std::nullopt;
        code = *typed;
    }
    // Outside N this refuses an empty slot: only N fills one.
    if (code == 0 || code >= 32768.0f) return std::nullopt;
    return code;
}

void UserScreen::modifyUser() {
    if (!confirmModify()) return;
    const std::optional<float> code = acceptedCode();
    if (!code) {
        refuseCode();
        return;
    }
    userValues.code = *code;
    showUser();

    editField(kAskSurname, userValues.surname);
    editField(kAskName, userValues.name);
    editField(kAskAddress, userValues.address);
    editField(kAskPhone, userValues.phone);

    offerSave();
}

void UserScreen::saveUser() {
    if (!confirmSave()) return;
    userRecord.setCode(integerField(roundHalfEven(userValues.code)));
    userRecord.setSurname(userValues.surname);
    userRecord.setName(userValues.name);
    userRecord.setPhone(userValues.phone);
    userRecord.setAddress(userValues.address);
    writeAndConfirm(userRecord.data());
}

void UserScreen::goToBooks() { runState().screenMode = 1; }

void runUserScreen() {
    auto& state = runState();
    if (state.currentUserSlot == 0) state.currentUserSlot = 1;
    UserScreen screen;
    screen.userFile = nextFreeFileNumber();
    RecordFile::open(paths::users, screen.userFile);
    console().step();
    screen.readUser(UserScreen::currentUserSlot());
    screen.loadUserValues();
    screen.showUser();
    screen.runLoop(2);
    RecordFile::close(screen.userFile);
}

}  // namespace zolt::manager
