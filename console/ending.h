#pragma once
// Every way out of a program (the normal end, F8, a fatal error, a break, an
// ending signal, the terminal going away) runs one list of ending steps. The
// steps that belong to other parts of a program (its files closed, its key
// traps stopped) are registered by the program at its start, so the console
// needs to know nothing of them. A step must not fail: nobody is left to
// report it to.
namespace zolt {

using EndingStep = void (*)();

// Adds a step; steps run in the order they were added, each registered once.
void onEnding(EndingStep step);

// Runs the registered steps that have not run yet: each step runs once in
// the life of the process, whichever way out comes first and however many
// follow it (one that starts inside a step goes on with the steps after it).
void runEndingSteps();

// How a program is on its way out. A failure may still be reported while a
// normal end runs; a way out that finds the program already on one at least
// as hard is a failure inside the ending path, and nothing more is tried.
enum class Ending { none, normal, failure };

// Marks the program as ending this way. False when it already was ending
// this way or harder.
bool beginEnding(Ending how);

}  // namespace zolt
