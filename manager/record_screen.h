#pragma once
// What the two screens have in common, so that the searches run over either:
// the current slot, the record buffer, the shown values, the open file, the
// search state, and the command loop with its hand-over.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "manager/run_state.h"
#include "storage/record_file.h"
#include "storage/records.h"

namespace zolt::manager {

// A typed code the 16-bit code field can hold: whole and not below -32768.
// M refuses the others like a duplicate; the upper bound is part of M's own
// rule (32768 and more are refused).
bool fitsCodeField(float code);

// Per screen; a new one each time the main loop starts the screen.
struct SearchState {
    std::string searchKey;   // set with C, any length, initially empty
    bool searchHit = false;  // the last field search ended on a hit
};

class RecordScreen {
public:
    virtual ~RecordScreen() = default;

    // currentBookSlot / currentUserSlot of the run state.
    virtual int32_t& currentSlot() = 0;
    // Reads the slot into the screen's record buffer (the current slot is
    // not changed) and gives the code read; a slot past the end gives 0.
    // Ends at a step, so a scan polls the traps after every record.
    virtual int16_t readSlot(int32_t slot) = 0;
    // The code held in the buffer: the stored code, not an unsaved edit.
    virtual int16_t bufferCode() const = 0;
    // A text field's bytes in the buffer, its whole fixed width as stored.
    virtual std::string_view fieldBytes(const Field& field) const = 0;
    // loadBookValues / loadUserValues.
    virtual void loadValues() = 0;
    // showBook / showUser: data area, then the status line.
    virtual void show() = 0;
    // The screen's frame on a cleared screen (title, menu page 1, message box).
    virtual void drawFrame() = 0;
    // The file number of bookFile / userFile.
    virtual int& fileNumber() = 0;
    // The code stored in a slot, read into a record of its own: the screen's
    // buffer stays as it is.
    virtual int16_t storedCode(int32_t slot) = 0;

    // Carries out one command key (never read from commandKey here, so a
    // trap that fires during a command cannot start another one): the
    // commands of both screens, then the screen's own.
    void dispatch(const std::string& key);
    // The screen's own commands; false for a key that is none of them.
    virtual bool runOwnCommand(char key) = 0;

    // The screen's run: its frame, its file opened, the current record
    // shown, the command loop while screenMode is `mode`, the file closed.
    void run(std::string_view path, ScreenMode mode);
    // The command loop: runs while screenMode is `mode`.
    void runLoop(ScreenMode mode);

    // Has the loop carry out `key` next, at once: no key read, statusCode
    // and newRecordMode kept. commandKey is set to it as well.
    void handOver(std::string key);

    // P, L and N, the same on both screens.
    void nextRecord();
    void previousRecord();
    void newRecord();
    // M's steps, the same on both screens: the question (none after N; "no"
    // clears the message row), one field typed (Enter keeps its value), a
    // refused code (status 3, the stored record shown again), the closing
    // "Premi S per salvare..".
    bool confirmModify();
    void editField(std::string_view prompt, std::string& value);
    void refuseCode();
    void offerSave();
    // Whether a slot from 1 up to the end of the data holds this code.
    bool codeInUse(float code);
    // S: its question (the question and answer stay when it is not s or S),
    // then the record buffer written to the current slot and made durable,
    // then confirmed on the message row.
    bool confirmSave();
    void writeAndConfirm(std::span<const uint8_t> record);

    SearchState search;
    // Set by N for the M it hands over to; cleared before every key read.
    bool newRecordMode = false;

private:
    std::string handOver_;
};

// A command of a screen: the keys that run it (both cases of a letter) and what it does.
template <class Screen>
struct Command {
    std::string_view keys;
    void (*run)(Screen& screen);
};

template <class Screen, std::size_t N>
bool runCommand(Screen& screen, const Command<Screen> (&commands)[N], char key) {
    for (const Command<Screen>& command : commands) {
        if (command.keys.find(key) == std::string_view::npos) continue;
        command.run(screen);
        return true;
    }
    return false;
}

template <class Record>
int16_t readStoredCode(int fileNumber, int32_t slot) {
    Record record;
    RecordFile::read(fileNumber, slot, record.data());
    return record.code();
}

// Empties commandKey and waits until a key or a trap handler fills it.
void waitForCommand();

// The X command of both screens.
void exitCommand();

}  // namespace zolt::manager
