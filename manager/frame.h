#pragma once
// The layout both screens share: title row, menu box, message box; the two
// menu pages, the message row and the status line.
#include <string_view>

namespace zolt::manager {

namespace frame {
// The data area between the menu box and the message box: its first row,
// and the columns (1 to 71) a screen blanks before it shows a record.
inline constexpr int kDataTopRow = 7;
inline constexpr int kDataWidth = 71;
}  // namespace frame

// Clear the screen and draw the frame with menu page 1; menuPage is left alone.
void drawBookFrame();
void drawUserFrame();

// The W command: draws the page menuPage names, then switches menuPage.
void toggleMenu();

// Blanks row 23 from column 2 to 75 and leaves the cursor at row 23, column 2.
void clearMessageRow();
// The blanking U and C do themselves: columns 2 to 74 of row 23 with a line
// end after them, the cursor then back at row 23, column 2.
void blankMessageRowToLineEnd();

// The status line for statusCode: blanks for 0, the message for 1 to 3.
void showStatus();

// A question on the message row; only "s" or "S" is yes. The question and
// the answer stay on the row.
bool askYesNo(std::string_view question);

}  // namespace zolt::manager
