#include "manager/user_screen.h"

#include <optional>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "console/text.h"
#include "manager/frame.h"
#include "manager/help.h"
#include "manager/loans.h"
#include "manager/screen_fields.h"
#include "manager/search.h"
#include "storage/record_file.h"

namespace zolt::manager {
namespace {

constexpr std::string_view kCodeLabel = "Codice utente:   ";
constexpr std::string_view kAskCode = "Digita il codice : ";

using Fields = UserRecord::Fields;
// Rows 8 to 11: the address comes before the phone here, unlike in the record.
constexpr ScreenField<UserValues> kShownFields[] = {
    {"Cognome:         ", "Digita il cognome (max 15 car.): ", Fields::surname, &UserValues::surname},
    {"Nome:            ", "Digita il nome (max 15 car.) :", Fields::name, &UserValues::name},
    {"Indirizzo:       ", "Digita l'indirizzo (max 50 car.) :", Fields::address, &UserValues::address},
    {"Telefono:        ", "Digita il telefono (max 15 car.) :", Fields::phone, &UserValues::phone},
};

constexpr int kDataRows = 6;      // rows 7 to 12

}  // namespace

int16_t UserScreen::readUser(int32_t slot) { return readRecord(userFile, slot, userRecord); }

void UserScreen::loadUserValues() { loadFields<UserRecord, UserValues>(userRecord, userValues, kShownFields); }

void UserScreen::showUser() {
    showFields<UserValues>(kDataRows, kCodeLabel, userValues, kShownFields);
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
    case 'o': case 'O': searchField(*this, Fields::surname); break;
    case 'j': case 'J': searchField(*this, Fields::name); break;
    case '1': searchField(*this, Fields::phone); break;
    case 'i': case 'I': searchField(*this, Fields::address); break;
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

    editFields<UserValues>(*this, userValues, kShownFields);

    offerSave();
}

void UserScreen::saveUser() {
    if (!confirmSave()) return;
    saveFields<UserRecord, UserValues>(userRecord, userValues, kShownFields);
    writeAndConfirm(userRecord.data());
}

void UserScreen::goToBooks() { runState().screenMode = ScreenMode::books; }

void runUserScreen() {
    auto& state = runState();
    if (state.currentUserSlot == 0) state.currentUserSlot = 1;
    UserScreen screen;
    screen.drawFrame();
    screen.userFile = nextFreeFileNumber();
    RecordFile::open(paths::users, screen.userFile);
    console().step();
    screen.readUser(UserScreen::currentUserSlot());
    screen.loadUserValues();
    screen.showUser();
    screen.runLoop(ScreenMode::users);
    RecordFile::close(screen.userFile);
}

}  // namespace zolt::manager
