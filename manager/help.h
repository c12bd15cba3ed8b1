#pragma once
// The two help pages and the help command (H, h, F1) of both screens.

namespace zolt::manager {

class RecordScreen;

// Shows the help pages until a key other than h or H; that key is used up here.
void showHelp();

// showHelp, then the screen's frame again and its record as it stands
// (not read again, unsaved edits kept).
void helpCommand(RecordScreen& screen);

}  // namespace zolt::manager
