#pragma once
// The layout both screens share: title row, menu box, message box; the two
// menu pages, the message row and the status line.
#include <string_view>

namespace zolt::manager {

namespace frame {
// The menu box, rows 2 to 5, and the message box, rows 22 to 24; both are
// 79 cells wide, the borders' inside 77.
inline constexpr int kMenuBoxTopRow = 2;
inline constexpr int kMessageBoxTopRow = 22;
inline constexpr int kBoxInsideWidth = 77;
// The data area between the two boxes: its first row, and the columns
// (1 to 71) a screen blanks before it shows a record.
inline constexpr int kDataTopRow = 7;
inline constexpr int kDataWidth = 71;
// The message row inside the message box, written from column 2. A message
// is cleared with 74 blanks; U and C blank 73 and end the line.
inline constexpr int kMessageRow = 23;
inline constexpr int kMessageColumn = 2;
inline constexpr int kMessageClearWidth = 74;
inline constexpr int kMessageLineEndWidth = 73;
// The search key row above the message box, blanked over 75 columns from column 2.
inline constexpr int kSearchKeyRow = 21;
inline constexpr int kSearchKeyWidth = 75;
}  // namespace frame

// The colours of the manager's screens, foreground on background.
struct Colors {
    int foreground;
    int background;
};
namespace colors {
inline constexpr Colors title{7, 1};  // the title rows: light grey on blue
inline constexpr Colors box{0, 2};    // the menu and message boxes, a borrower's name: black on green
inline constexpr Colors text{7, 0};   // everything else: light grey on black
}  // namespace colors

void setColors(Colors colors);

// Clear the screen and draw the frame with menu page 1; menuPage is left alone.
void drawBookFrame();
void drawUserFrame();

// The W command: draws the page menuPage names, then switches menuPage.
void toggleMenu();

// Blanks the message row from column 2 to 75 and leaves the cursor at its column 2.
void clearMessageRow();
// The blanking U and C do themselves: columns 2 to 74 of row 23 with a line
// end after them, the cursor then back at row 23, column 2.
void blankMessageRowToLineEnd();

// The status line for statusCode: blanks for 0, the message for 1 to 3.
void showStatus();

// A question on the message row; only "s" or "S" is yes. The question and
// the answer stay on the row.
bool askYesNo(std::string_view question);
// A run of blanks of that width (at most a row's), with no string of its own.
std::string_view blanks(int width);

}  // namespace zolt::manager
