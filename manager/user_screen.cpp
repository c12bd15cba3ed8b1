// The borrower screen's description.
#include "manager/user_screen.h"

#include <string_view>

#include "manager/commands.h"
#include "manager/frame.h"
#include "manager/loans.h"
#include "manager/record_screen.h"
#include "manager/run_state.h"
#include "manager/search.h"
#include "storage/data_folder.h"
#include "storage/records.h"

namespace zolt::manager {
namespace {

using Fields = UserRecord::Fields;

// Rows 8 to 11: the address comes before the phone here, unlike in the record.
constexpr ScreenField kShownFields[] = {
    {"Cognome:         ", "Digita il cognome (max 15 car.): ", Fields::surname},
    {"Nome:            ", "Digita il nome (max 15 car.) :", Fields::name},
    {"Indirizzo:       ", "Digita l'indirizzo (max 50 car.) :", Fields::address},
    {"Telefono:        ", "Digita il telefono (max 15 car.) :", Fields::phone},
};

// Name goes before surname here, the reverse of their order on the screen. The code comes from the
// loaded values, not from the record buffer.
void listThisBorrowersLoans(RecordScreen& s) {
    listLoans(s, s.values.code, s.shownText(Fields::name), s.shownText(Fields::surname));
}

// Letters are listed in both cases because each string holds the keys that run its command. B
// opens nothing itself: it only changes screenMode, and the command loop ends on that.
constexpr Command kOwnCommands[] = {
    {"oO", [](RecordScreen& s) { searchField(s, Fields::surname); }},
    {"jJ", [](RecordScreen& s) { searchField(s, Fields::name); }},
    {"1", [](RecordScreen& s) { searchField(s, Fields::phone); }},
    {"iI", [](RecordScreen& s) { searchField(s, Fields::address); }},
    {"qQ", listThisBorrowersLoans},
    {"bB", [](RecordScreen&) { runState().screenMode = ScreenMode::books; }},
};

// The six rows are what showFields fills when no value wraps: the code on row 7, the four fields
// on 8 to 11, the closing empty line on 12. A fifth field would need dataRows raised too.
constexpr ScreenDescription kUserScreen{
    .mode = ScreenMode::users,
    .path = paths::users,
    .recordSize = UserRecord::kSize,
    .currentSlot = &RunState::currentUserSlot,
    .drawFrame = drawUserFrame,
    .dataRows = 6,  // rows 7 to 12
    .codeLabel = "Codice utente:   ",
    .fields = kShownFields,
    .codeEntry = CodeEntry::newOnly,
    .askCode = "Digita il codice : ",
    .commands = kOwnCommands,
};

}  // namespace

void runUserScreen() {
    auto& state = runState();
    // Slots count from 1, so 0 stands for no current borrower yet; any other slot is kept and
    // shown again.
    if (state.currentUserSlot == 0) state.currentUserSlot = 1;
    runScreen(kUserScreen);
}

}  // namespace zolt::manager
