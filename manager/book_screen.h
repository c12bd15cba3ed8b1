#pragma once
// The book screen: one book of biblio.004 at a time with its loan.

namespace zolt::manager {

// Opens bookFile, shows the current book and runs the command loop until
// screenMode is no longer 1; bookFile is closed on return.
void runBookScreen();

}  // namespace zolt::manager
