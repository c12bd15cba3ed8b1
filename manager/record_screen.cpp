#include "manager/record_screen.h"

#include <cmath>
#include <utility>

#include "console/console.h"
#include "console/text.h"
#include "manager/frame.h"
#include "storage/record_file.h"
#include "storage/slot_scan.h"

namespace zolt::manager {
namespace {

// Both layouts keep the code in their first two bytes.
constexpr Field kCode = BookRecord::Fields::code;
static_assert(kCode == UserRecord::Fields::code);

constexpr std::string_view kAskNew = "Vuoi inserire un nuovo record? (S/N): ";
constexpr std::string_view kAskModify = "Vuoi modificare questo record? (S/N): ";
constexpr std::string_view kOfferSave = "Premi S per salvare..             ";
constexpr std::string_view kAskSave = "Sei sicuro di salvare? (S/N)";
constexpr std::string_view kSaved = "RECORD CORRENTE SALVATO!";

// The codes M accepts are the whole numbers the 16-bit field holds, 0 (the
// code that ends the data) excepted. A typed code that is not whole or lies
// below the field is refused before the duplicate check; 0 and 32768 or
// more after it, which is the order of M's own rule.
bool wholeAndNotBelowField(float code) { return std::trunc(code) == code && code >= -32768.0f; }
bool zeroOrAboveField(float code) { return code == 0 || code >= 32768.0f; }

}  // namespace

RecordScreen::RecordScreen(const ScreenDescription& of) : description(of) {
    values.texts.resize(of.fields.size());
}

int32_t& RecordScreen::currentSlot() const { return runState().*description.currentSlot; }

int16_t RecordScreen::readSlot(int32_t slot) {
    RecordFile::read(fileNumber, slot, record.data().first(description.recordSize));
    console().step();
    return bufferCode();
}

int16_t RecordScreen::bufferCode() const { return record.integer(kCode); }

void RecordScreen::loadValues() {
    values.code = bufferCode();
    for (std::size_t i = 0; i < description.fields.size(); ++i) {
        values.texts[i].assign(record.view(description.fields[i].field));
    }
    if (const LoanFields* loan = description.loan) {
        values.loan.borrower = record.integer(loan->borrower);
        values.loan.date.assign(record.view(loan->date));
    }
}

// The data area blanked, then from its top row the code line and each field
// (label, then value and a line end: a value too long for its row goes on
// into the next, and the labels after it follow it down).
void RecordScreen::show() {
    auto& con = console();
    con.locate(frame::kDataTopRow, 1);
    for (int row = 0; row < description.dataRows; ++row) con.writeText(blanks(frame::kDataWidth), true);

    con.locate(frame::kDataTopRow, 1);
    con.writeText(description.codeLabel);
    con.writeNumber(values.code, true);
    for (std::size_t i = 0; i < description.fields.size(); ++i) {
        con.writeText(description.fields[i].label);
        con.writeText(values.texts[i], true);
    }
    con.writeText("", true);
    if (description.showBelow) description.showBelow(*this);
    showStatus();
}

const std::string& RecordScreen::shownText(const Field& field) const {
    std::size_t i = 0;
    while (description.fields[i].field != field) ++i;
    return values.texts[i];
}

std::optional<char> RecordScreen::takeHandOver() { return std::exchange(handOver_, std::nullopt); }

void RecordScreen::nextRecord() {
    int32_t& slot = currentSlot();
    ++slot;
    if (endsData(readSlot(slot))) {
        // Past the last record: stay on it.
        --slot;
        readSlot(slot);
        console().beep();
        runState().statusCode = Status::endOfRecords;
    }
    loadValues();
    show();
}

void RecordScreen::previousRecord() {
    int32_t& slot = currentSlot();
    if (slot > 1) --slot;
    readSlot(slot);
    loadValues();
    show();
}

void RecordScreen::newRecord() {
    if (!askYesNo(kAskNew)) {
        clearMessageRow();
        return;
    }
    // The first free slot; the shown values stay as the new record's start.
    const auto read = [this](int64_t slot) { return readSlot(currentSlot() = static_cast<int32_t>(slot)); };
    scanData(1, read, [](int64_t, bool atEnd) { return atEnd; });
    newRecordMode = true;
    handOver('m');
}

std::optional<float> RecordScreen::acceptedCode() {
    float code = values.code;
    if (newRecordMode || description.codeEntry == CodeEntry::everyModify) {
        clearMessageRow();
        const std::string answer = console().promptText(description.askCode, false, false);
        // A typed code never ends the program: what the field cannot hold is
        // refused like a duplicate.
        const std::optional<float> typed = numberThatFits(answer);
        if (!typed || !wholeAndNotBelowField(*typed)) return std::nullopt;
        // Outside N, 0 (Enter, or no number at the start) keeps the shown code.
        if (*typed != 0 || newRecordMode) code = *typed;
        const bool checked = newRecordMode || code != values.code;
        if (checked && codeInUse(code)) return std::nullopt;
    }
    // Where the code is not typed, this refuses an empty slot: only N fills one.
    if (zeroOrAboveField(code)) return std::nullopt;
    return code;
}

bool RecordScreen::codeInUse(float code) {
    SlotBytes stored;
    // Read into a record of its own: the screen's buffer stays as it is.
    const auto read = [&](int64_t slot) {
        RecordFile::read(fileNumber, slot, stored.data().first(description.recordSize));
        return stored.integer(kCode);
    };
    return scanData(1, read, [&](int64_t, bool) {
               console().step();
               return stored.integer(kCode) == code;
           }).has_value();
}

void RecordScreen::editField(std::string_view prompt, std::string& value) {
    clearMessageRow();
    std::string line = console().promptLine(prompt);
    if (!line.empty()) value = std::move(line);
    show();
}

void RecordScreen::modify() {
    // No question after N; "no" clears the message row.
    if (!newRecordMode && !askYesNo(kAskModify)) {
        clearMessageRow();
        return;
    }
    const std::optional<float> code = acceptedCode();
    if (!code) {
        // Status 3, and the stored record shown again: nothing of the attempt stays.
        runState().statusCode = Status::badCode;
        readSlot(currentSlot());
        loadValues();
        show();
        return;
    }
    values.code = *code;
    show();
    for (std::size_t i = 0; i < description.fields.size(); ++i) {
        editField(description.fields[i].prompt, values.texts[i]);
    }
    clearMessageRow();
    console().writeText(kOfferSave, true);
}

void RecordScreen::save() {
    // Any answer but s or S: the question and the answer stay.
    if (!askYesNo(kAskSave)) return;
    // The shown code and texts into the buffer; other fields (a loan) stay as it holds them.
    record.setInteger(kCode, integerField(values.code));
    for (std::size_t i = 0; i < description.fields.size(); ++i) {
        record.setText(description.fields[i].field, values.texts[i]);
    }
    // Only a record on the disk is "saved".
    RecordFile::save(fileNumber, currentSlot(), record.data().first(description.recordSize));
    console().step();
    clearMessageRow();
    console().writeText(kSaved, true);
}

}  // namespace zolt::manager
