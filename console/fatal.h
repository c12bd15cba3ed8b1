#pragma once
// The one path on which every failure ends a program: the report line, all
// files closed, the exit request when keyboard and screen are terminals, the
// terminal restored. A fatal error exits with status 1, a break with 130
// (the normal end and the emergency exits keep 0).
#include <source_location>
#include <string>
#include <string_view>

#include "common/error_numbers.h"

namespace zolt {

// A note (one plain line naming the folder or file to mend) goes to standard
// error once the terminal is given back, after the program's name; the
// screen's report is the same with or without it.
[[noreturn]] void fatalError(int errorNumber, std::source_location where = std::source_location::current(),
                             std::string_view note = {});

// Ctrl+C or Ctrl+Break read by the line editor: "*Interruzione*" right after
// the typed text, then files closed, the exit request, the end.
[[noreturn]] void breakProgram();

// A program that cannot start: the failure's text alone on a new line.
[[noreturn]] void startFailure(int errorNumber);

// One plain line for standard error, written by the fatal path once the
// terminal is given back (the screen report stays as it is): what the
// report alone cannot say, such as the folder that another program holds.
void setFailureNote(std::string note);

}  // namespace zolt
