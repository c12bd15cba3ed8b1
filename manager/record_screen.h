#pragma once
// The one record screen of zolt04: a record of a database file at a time,
// shown in the data area and edited on the message row. The book and the
// borrower screen are the same screen over two descriptions: their fields,
// their own commands, their file, their frame and when M asks for the code.
// The commands they share, the searches, the help and the loans use the
// screen; the screen uses none of them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manager/run_state.h"
#include "storage/records.h"

namespace zolt::manager {

class RecordScreen;

// A field shown in the data area, one row each: its label (17 characters),
// M's prompt for it, and where the record keeps it.
struct ScreenField {
    std::string_view label;
    std::string_view prompt;
    Field field;
};

// A command: the keys that run it (both cases of a letter) and what it does.
struct Command {
    std::string_view keys;
    void (*run)(RecordScreen& screen);
};

// When M asks for the record's code.
enum class CodeEntry {
    everyModify,  // every M asks; Enter, 0 or no number keeps the shown code
    newOnly,      // only the M that N hands over to: a code is typed once
};

// Where a record keeps a loan, for a screen that shows one.
struct LoanFields {
    Field borrower;
    Field date;
};

// What makes a screen the book or the borrower screen.
struct ScreenDescription {
    ScreenMode mode;                  // the screenMode the screen runs under
    std::string_view path;            // its database file
    std::size_t recordSize;           // the bytes of its record in a slot
    int32_t RunState::*currentSlot;   // currentBookSlot or currentUserSlot
    void (*drawFrame)();              // its frame on a cleared screen
    int dataRows;                     // rows blanked from the data area's top before a record shows
    std::string_view codeLabel;       // the label of the code on the top row
    std::span<const ScreenField> fields;  // the rows after the code, in screen order
    CodeEntry codeEntry;
    std::string_view askCode;         // M's code prompt
    std::span<const Command> commands;    // its own, beside the commands both screens have
    const LoanFields* loan = nullptr;     // loaded with the record when set
    // Rows after the fields' (the loan lines), written before the status line.
    void (*showBelow)(RecordScreen& screen) = nullptr;
};

// A loan as shown: the borrower's slot (0 when not lent) and the date.
struct ShownLoan {
    int32_t borrower = 0;
    std::string date;
};

// The record as shown and edited; the file sees it only through S.
struct ShownValues {
    float code = 0;                  // may carry a fraction while typed
    std::vector<std::string> texts;  // by the description's fields: any length, loaded with all stored bytes
    ShownLoan loan;                  // for a screen that shows a loan
};

// Per screen; a new one each time the main loop starts the screen.
struct SearchState {
    std::string searchKey;   // set with C, any length, initially empty
    bool searchHit = false;  // the last field search ended on a hit
};

class RecordScreen {
public:
    explicit RecordScreen(const ScreenDescription& description);

    const ScreenDescription& description;
    int fileNumber = 0;    // bookFile or userFile, open while the screen runs
    SlotBytes record;      // the record of the current slot as last read
    ShownValues values;
    SearchState search;
    // Set by N for the M it hands over to; cleared before every key read.
    bool newRecordMode = false;

    // currentBookSlot or currentUserSlot of the run state.
    int32_t& currentSlot() const;
    // Reads the slot into the record buffer (the current slot is not
    // changed) and gives the code read; a slot past the end gives 0. Ends at
    // a step, so a scan polls the traps after every record.
    int16_t readSlot(int32_t slot);
    // The code held in the buffer: the stored code, not an unsaved edit.
    int16_t bufferCode() const;
    // loadBookValues / loadUserValues: the shown values from the buffer.
    void loadValues();
    // showBook / showUser: the data area, then the status line.
    void show();
    // The shown value of one of the description's fields.
    const std::string& shownText(const Field& field) const;

    // Has the loop carry out `key` next, at once: no key read, statusCode
    // and newRecordMode kept.
    void handOver(char key) { handOver_ = key; }
    // The key handed over by the command that just ran, if any.
    std::optional<char> takeHandOver();

    // P, L, N, M and S.
    void nextRecord();
    void previousRecord();
    void newRecord();
    void modify();
    void save();

private:
    // M's code, or none when it is refused: typed (when the description
    // asks for it now) or the shown one, then the duplicate check and the
    // range the code field can hold.
    std::optional<float> acceptedCode();
    // Whether a slot from 1 up to the end of the data holds this code.
    bool codeInUse(float code);
    // The field typed on the message row; Enter keeps its value.
    void editField(std::string_view prompt, std::string& value);

    std::optional<char> handOver_;
};

}  // namespace zolt::manager
