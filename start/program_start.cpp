/*
 * Starts the console before the handlers and traps that use it, and takes the writer lock last, so
 * a second writer is refused only once the ending steps are registered.
 */
#include "start/program_start.h"

#include "console/console.h"
#include "console/fatal.h"
#include "storage/failure.h"
#include "storage/file_table.h"
#include "storage/writer_lock.h"

namespace zolt {

void startProgram(int argc, char** argv, const ProgramStart& start) {
    readCommandLine(argc, argv, start.program);
    startConsole(start);
}

void startConsole(const ProgramStart& start) {
    auto& con = console();
    con.start(start.program.name, {&KeyTrap::stop, &closeAllFiles});
    if (start.needsScreen) con.requireScreen();
    setStorageFailureHandler(&fatalError);
    if (start.waitsInConsole) {
        setStorageWaitHandler([](int fd, int timeoutMs) { console().waitWhileHeld(fd, timeoutMs); });
    }
    for (const ArmedTrap& trap : start.traps) KeyTrap::arm(trap.key, trap.handler);
    if (start.writes) {
        if (auto refused = takeWriterLock(start.program.name)) {
            // fatalError ends the program, so the note has to be set before it.
            setFailureNote(refused->note);
            fatalError(refused->errorNumber);
        }
    }
}

}  // namespace zolt
