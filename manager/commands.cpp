#include "manager/commands.h"

#include <string>
#include <utility>

#include "console/console.h"
#include "console/traps.h"
#include "manager/frame.h"
#include "manager/help.h"
#include "manager/run_state.h"
#include "manager/search.h"
#include "storage/record_file.h"

namespace zolt::manager {
namespace {

constexpr std::string_view kAskExit = "Sei sicuro di uscire dal programma? (S/N): ";

void exitCommand(RecordScreen&) {
    if (askYesNo(kAskExit)) runState().screenMode = ScreenMode::end;
    clearMessageRow();
}

constexpr Command kSharedCommands[] = {
    {"xX", exitCommand},
    {"nN", [](RecordScreen& s) { s.newRecord(); }},
    {"pP", [](RecordScreen& s) { s.nextRecord(); }},
    {"lL", [](RecordScreen& s) { s.previousRecord(); }},
    {"mM", [](RecordScreen& s) { s.modify(); }},
    {"sS", [](RecordScreen& s) { s.save(); }},
    {"fF", findByCode},
    {"cC", setSearchKey},
    {"hH", helpCommand},
    {"wW", [](RecordScreen&) { toggleMenu(); }},
};

bool runFrom(std::span<const Command> commands, RecordScreen& screen, char key) {
    for (const Command& command : commands) {
        if (command.keys.find(key) == std::string_view::npos) continue;
        command.run(screen);
        return true;
    }
    return false;
}

// Carries out one command key, the shared commands first, then the screen's
// own; the other screen's keys and the rest do nothing.
void dispatch(RecordScreen& screen, const std::string& key) {
    if (key.size() != 1) return;
    if (!runFrom(kSharedCommands, screen, key[0])) runFrom(screen.description.commands, screen, key[0]);
}

// The next command: a typed key, or the one a trap handler (F1, the cursor
// keys) left in commandKey while the screen waited.
std::string waitForCommand() {
    auto& con = console();
    auto& state = runState();
    // Trap keys pressed while the last command ran (several in one prompt,
    // say) have their handlers run now, one per step, before the command key
    // is emptied: like any key pressed during a command, they are lost.
    while (KeyTrap::anyPending()) con.step();
    state.commandKey.clear();
    for (;;) {
        // queuedKey runs pending trap handlers first; they may fill
        // commandKey, which a typed key then overrides. Keys not yet taken
        // in are taken by the wait, which also sends the frame first.
        std::string key = con.queuedKey();
        if (!key.empty()) return key;
        if (!state.commandKey.empty()) return std::exchange(state.commandKey, {});
        con.waitForInput();
    }
}

void runLoop(RecordScreen& screen) {
    auto& state = runState();
    while (state.screenMode == screen.description.mode) {
        std::string key = waitForCommand();
        state.statusCode = Status::none;
        screen.newRecordMode = false;
        // A command may hand over to another one, run at once (no key read,
        // statusCode and newRecordMode kept).
        for (;;) {
            dispatch(screen, key);
            const std::optional<char> next = screen.takeHandOver();
            if (!next) break;
            key = std::string(1, *next);
        }
    }
}

}  // namespace

void runScreen(const ScreenDescription& description) {
    RecordScreen screen(description);
    description.drawFrame();
    // The screen's own file, open for the screen's whole run.
    const OpenRecordFile file(description.path);
    screen.fileNumber = file.number();
    console().step();
    screen.readSlot(screen.currentSlot());
    screen.loadValues();
    screen.show();
    runLoop(screen);
}

}  // namespace zolt::manager
