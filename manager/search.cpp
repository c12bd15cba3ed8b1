#include "manager/search.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/text.h"
#include "manager/frame.h"
#include "manager/run_state.h"
#include "storage/records.h"
#include "storage/slot_scan.h"

namespace zolt::manager {
namespace {

constexpr std::string_view kAskCode = "Codice da trovare:";
constexpr std::string_view kAskKey = "Digita la chiave di ricerca:";
constexpr std::string_view kKeyLabel = "Chiave di ricerca: ";
constexpr std::string_view kSearching = "Ricerca in corso - attendere";
constexpr std::string_view kNoKey = "Stringa di ricerca mancante!";


// Makes the slot current and reads it. readSlot ends at a step, which lets
// F8 end a long scan at once and keeps the screen sent while it runs.
int16_t visit(RecordScreen& screen, int32_t slot) {
    screen.currentSlot() = slot;
    return screen.readSlot(slot);
}

// Nothing found: the record of the return point again, and the message.
void backTo(RecordScreen& screen, int32_t returnSlot) {
    runState().statusCode = Status::notFound;
    visit(screen, returnSlot);
}

// The key anywhere in the field, as stored: exact bytes, blanks and case kept.
// find looks at the same start positions (1 to W - L + 1) as a loop of
// compares would, at a fraction of the cost per record of a long scan.
bool fieldHolds(std::string_view field, std::string_view key) { return field.find(key) != std::string_view::npos; }

}  // namespace

void findByCode(RecordScreen& screen) {
    clearMessageRow();
    const std::string answer = console().promptText(kAskCode, false, false);
    // A target no single can hold (1E40, 1.5%) is one that no record has:
    // the scan runs to the end instead of ending the program.
    const std::optional<float> target = numberThatFits(answer);
    const int32_t returnSlot = screen.currentSlot();
    // The stored code, not an unsaved edit: then nothing at all happens.
    if (target && *target == screen.bufferCode()) return;

    int16_t code = 0;
    const auto read = [&](int64_t slot) { return code = visit(screen, static_cast<int32_t>(slot)); };
    if (!scanData(1, read, [&](int64_t, bool atEnd) { return !atEnd && target && *target == code; }))
        backTo(screen, returnSlot);
    screen.loadValues();
    screen.show();
}

void setSearchKey(RecordScreen& screen) {
    auto& con = console();
    blankMessageRowToLineEnd();
    screen.search.searchKey = con.promptText(kAskKey, false, false);

    con.locate(frame::kSearchKeyRow, 2);
    con.writeText(std::string(frame::kSearchKeyWidth, ' '), true);
    con.locate(frame::kSearchKeyRow, 2);
    // Label and key are two writes: a key too long for the rest of the row
    // starts on the next one.
    con.writeText(kKeyLabel);
    con.writeText(screen.search.searchKey, true);
}

void searchField(RecordScreen& screen, const Field& field) {
    auto& con = console();
    SearchState& search = screen.search;
    clearMessageRow();
    con.writeText(kSearching, true);
    if (search.searchKey.empty()) {
        clearMessageRow();
        con.writeText(kNoKey, true);
        return;
    }
    // On the terminal before the first read, however soon the scan ends.
    con.flush();

    const int32_t returnSlot = screen.currentSlot();
    const int32_t firstSlot = search.searchHit ? returnSlot + 1 : 1;
    // The cut key stays the key of this screen; row 21 keeps the typed one.
    if (search.searchKey.size() > field.width) search.searchKey.resize(field.width);
    search.searchHit = false;

    const auto read = [&](int64_t slot) { return visit(screen, static_cast<int32_t>(slot)); };
    search.searchHit = scanData(firstSlot, read, [&](int64_t, bool atEnd) {
                           return !atEnd && fieldHolds(screen.record.view(field), search.searchKey);
                       }).has_value();
    if (!search.searchHit) backTo(screen, returnSlot);
    screen.loadValues();
    screen.show();
}

}  // namespace zolt::manager
