#pragma once
// The borrower screen: one borrower of utenti.004 at a time. A borrower's
// code is typed only when the borrower is created; M never changes it.

namespace zolt::manager {

// Opens userFile, shows the current borrower and runs the command loop until
// screenMode is no longer 2; userFile is closed on return.
void runUserScreen();

}  // namespace zolt::manager
