#pragma once
// The run of a record screen: its command loop, and the commands both
// screens have (X, N, P, L, M, S, F, C, H, W) beside a screen's own.
#include "manager/record_screen.h"

namespace zolt::manager {

// The screen of the description: its frame, its file opened, the current
// record shown, the command loop while screenMode names it, the file closed.
void runScreen(const ScreenDescription& description);

}  // namespace zolt::manager
