#pragma once
// The borrower screen.

namespace zolt::manager {

// Runs while screenMode is 2; the borrower frame is already drawn.
void runUserScreen();

}  // namespace zolt::manager
