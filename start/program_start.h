#pragma once
// The start of the interactive programs, written once: the command line
// read, the console started with the ending steps every way out runs (the
// traps stopped, the files closed), storage failures sent down the fatal
// path, the traps armed, and the data folder's writer lock taken.
#include <initializer_list>

#include "console/options.h"
#include "console/traps.h"

namespace zolt {

struct ArmedTrap {
    TrapKey key;
    KeyTrap::Handler handler;
};

struct ProgramStart {
    const ProgramInfo& program;
    // Armed in this order once the console runs; F8 among them.
    std::initializer_list<ArmedTrap> traps;
    // A file that has to wait for someone else (a FIFO and its reader) waits
    // in the console, so that its keys and signals are still served.
    bool waitsInConsole = false;
    // A program that writes the database files: a second writer on the
    // folder ends it at once, before it shows anything.
    bool writes = false;
    // A program that draws a whole screen: a terminal that cannot place its
    // cursor (TERM=dumb) ends it at once with one line (Console::requireScreen).
    bool needsScreen = false;
};

// Reads the command line (see options.h: --help, --version and a refused
// line end the process there), then startConsole.
void startProgram(int argc, char** argv, const ProgramStart& start);

// The start after the command line, for a program that first looks at
// options of its own.
void startConsole(const ProgramStart& start);

}  // namespace zolt
