#include "manager/record_screen.h"

#include <cmath>
#include <utility>

#include "console/console.h"
#include "console/traps.h"
#include "manager/frame.h"
#include "manager/help.h"
#include "manager/search.h"
#include "manager/run_state.h"
#include "storage/record_file.h"
#include "storage/records.h"

namespace zolt::manager {

bool fitsCodeField(float code) { return std::trunc(code) == code && code >= -32768.0f; }

void waitForCommand() {
    auto& con = console();
    auto& state = runState();
    // Trap keys pressed while the last command ran (several in one prompt,
    // say) have their handlers run now, one per step, before the command key
    // is emptied: like any key pressed during a command, they are lost.
    while (KeyTrap::anyPending()) con.step();
    state.commandKey.clear();
    while (state.commandKey.empty()) {
        // readKey runs pending trap handlers first; they may fill commandKey.
        std::string key = con.readKey();
        if (!key.empty()) {
            state.commandKey = std::move(key);
        } else if (state.commandKey.empty()) {
            con.waitForInput();
        }
    }
}

void RecordScreen::dispatch(const std::string& key) {
    static constexpr Command<RecordScreen> kSharedCommands[] = {
        {"xX", [](RecordScreen&) { exitCommand(); }},
        {"nN", [](RecordScreen& s) { s.newRecord(); }},
        {"pP", [](RecordScreen& s) { s.nextRecord(); }},
        {"lL", [](RecordScreen& s) { s.previousRecord(); }},
        {"fF", [](RecordScreen& s) { findByCode(s); }},
        {"cC", [](RecordScreen& s) { setSearchKey(s); }},
        {"hH", [](RecordScreen& s) { helpCommand(s); }},
        {"wW", [](RecordScreen&) { toggleMenu(); }},
    };
    if (key.size() != 1) return;
    // The other screen's keys and the rest do nothing.
    if (!runCommand(*this, kSharedCommands, key[0])) runOwnCommand(key[0]);
}

void RecordScreen::run(std::string_view path, ScreenMode mode) {
    drawFrame();
    int& file = fileNumber();
    file = nextFreeFileNumber();
    RecordFile::open(path, file);
    console().step();
    readSlot(currentSlot());
    loadValues();
    show();
    runLoop(mode);
    RecordFile::close(file);
}

void RecordScreen::runLoop(ScreenMode mode) {
    auto& state = runState();
    while (state.screenMode == mode) {
        waitForCommand();
        state.statusCode = Status::none;
        newRecordMode = false;
        std::string key = state.commandKey;
        for (;;) {
            handOver_.clear();
            dispatch(key);
            if (handOver_.empty()) break;
            key = std::move(handOver_);
        }
    }
}

void RecordScreen::handOver(std::string key) {
    runState().commandKey = key;
    handOver_ = std::move(key);
}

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
    if (!askYesNo("Vuoi inserire un nuovo record? (S/N): ")) {
        clearMessageRow();
        return;
    }
    // The first free slot; the shown values stay as the new record's start.
    int32_t& slot = currentSlot();
    slot = 1;
    while (!endsData(readSlot(slot))) ++slot;
    newRecordMode = true;
    handOver("m");
}

bool RecordScreen::confirmModify() {
    if (newRecordMode || askYesNo("Vuoi modificare questo record? (S/N): ")) return true;
    clearMessageRow();
    return false;
}

void RecordScreen::editField(std::string_view prompt, std::string& value) {
    clearMessageRow();
    std::string line = console().promptLine(prompt);
    if (!line.empty()) value = std::move(line);
    show();
}

void RecordScreen::refuseCode() {
    runState().statusCode = Status::badCode;
    readSlot(currentSlot());
    loadValues();
    show();
}

void RecordScreen::offerSave() {
    clearMessageRow();
    console().writeText("Premi S per salvare..             ", true);
}

bool RecordScreen::codeInUse(float code) {
    for (int32_t slot = 1;; ++slot) {
        const int16_t stored = storedCode(slot);
        console().step();
        if (stored == code) return true;
        if (endsData(stored)) return false;
    }
}

bool RecordScreen::confirmSave() { return askYesNo("Sei sicuro di salvare? (S/N)"); }

void RecordScreen::writeAndConfirm(std::span<const uint8_t> record) {
    // Only a record on the disk is "saved".
    RecordFile::save(fileNumber(), currentSlot(), record);
    console().step();
    clearMessageRow();
    console().writeText("RECORD CORRENTE SALVATO!", true);
}

void exitCommand() {
    if (askYesNo("Sei sicuro di uscire dal programma? (S/N): ")) runState().screenMode = ScreenMode::end;
    clearMessageRow();
}

}  // namespace zolt::manager
