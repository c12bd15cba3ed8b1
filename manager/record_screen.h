#pragma once
// What the two screens have in common, so that the searches run over either:
// the current slot, the record buffer, the shown values, the open file, the
// search state, and the command loop with its hand-over.
#include <cstdint>
#include <span>
#include <string>

namespace zolt::manager {

// The text fields a search can look into, as stored in the record buffer.
enum class FieldId { title, author, classification, publisher, surname, name, phone, address };

// The stored width of a field (40, 25, 10, 25 for books; 15, 15, 15, 50 for borrowers).
int fieldWidth(FieldId field);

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
    virtual int16_t readSlot(int32_t slot) = 0;
    // The code held in the buffer: the stored code, not an unsaved edit.
    virtual int16_t bufferCode() const = 0;
    // The field's bytes in the buffer, its whole fixed width as stored.
    virtual std::string fieldBytes(FieldId field) const = 0;
    // loadBookValues / loadUserValues.
    virtual void loadValues() = 0;
    // showBook / showUser: data area, then the status line.
    virtual void show() = 0;
    // The file number of bookFile / userFile.
    virtual int fileNumber() const = 0;

    // Carries out one command key (never read from commandKey here, so a
    // trap that fires during a command cannot start another one).
    virtual void dispatch(const std::string& key) = 0;

    // The command loop: runs while screenMode is `mode`.
    void runLoop(int16_t mode);

    // Has the loop carry out `key` next, at once: no key read, statusCode
    // and newRecordMode kept. commandKey is set to it as well.
    void handOver(std::string key);

    // P, L and N, the same on both screens.
    void nextRecord();
    void previousRecord();
    void newRecord();
    // S after its question: the record buffer written to the current slot
    // and made durable, then confirmed on the message row.
    void writeAndConfirm(std::span<const uint8_t> record);

    SearchState search;
    // Set by N for the M it hands over to; cleared before every key read.
    bool newRecordMode = false;

private:
    std::string handOver_;
};

// Empties commandKey and waits until a key or a trap handler fills it.
void waitForCommand();

// The X command of both screens.
void exitCommand();

}  // namespace zolt::manager
