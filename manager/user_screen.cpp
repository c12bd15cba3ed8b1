#include "manager/user_screen.h"

#include <string>

#include "manager/frame.h"
#include "manager/help.h"
#include "manager/record_screen.h"
#include "manager/run_state.h"

namespace zolt::manager {

// A stand-in until the borrower screen is written: only B, X, H and W.
void runUserScreen() {
    auto& state = runState();
    if (state.currentUserSlot == 0) state.currentUserSlot = 1;
    while (state.screenMode == 2) {
        waitForCommand();
        state.statusCode = 0;
        const std::string key = state.commandKey;
        if (key == "b" || key == "B") {
            state.screenMode = 1;
        } else if (key == "x" || key == "X") {
            exitCommand();
        } else if (key == "h" || key == "H") {
            showHelp();
            drawUserFrame();
        } else if (key == "w" || key == "W") {
            toggleMenu();
        }
    }
}

}  // namespace zolt::manager
