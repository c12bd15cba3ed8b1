#include "manager/user_screen.h"

#include <optional>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "console/text.h"
#include "manager/frame.h"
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

bool UserScreen::runOwnCommand(char key) {
    static constexpr Command<UserScreen> kCommands[] = {
        {"mM", [](UserScreen& s) { s.modifyUser(); }},
        {"sS", [](UserScreen& s) { s.saveUser(); }},
        {"oO", [](UserScreen& s) { searchField(s, Fields::surname); }},
        {"jJ", [](UserScreen& s) { searchField(s, Fields::name); }},
        {"1", [](UserScreen& s) { searchField(s, Fields::phone); }},
        {"iI", [](UserScreen& s) { searchField(s, Fields::address); }},
        {"qQ", [](UserScreen& s) { listLoans(s, s.userValues.code, s.userValues.name, s.userValues.surname); }},
        {"bB", [](UserScreen& s) { s.goToBooks(); }},
    };
    return runCommand(*this, kCommands, key);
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
    screen.run(paths::users, ScreenMode::users);
}

}  // namespace zolt::manager
