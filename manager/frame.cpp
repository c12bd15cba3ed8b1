/*
 * Draws the fixed parts of the manager's screens and writes the message row inside the lower box.
 * Text goes out at the console's cursor in the colours in force, so the order of locating,
 * colouring and writing matters throughout. Frame and menu drawing switch to the box colours and
 * end in the text colours, which the message functions then use as they find them. The run state
 * supplies the menu page to draw and the status to report; only the menu page is changed here.
 */
#include "manager/frame.h"

#include <algorithm>
#include <array>
#include <string>

#include "console/console.h"
#include "manager/run_state.h"

namespace zolt::manager {
namespace {

using namespace frame;

// Box lines of code page 437: 201 205 187 / 186 / 200 205 188, 79 cells each.
const std::string kTopBorder = "\xC9" + std::string(kBoxInsideWidth, '\xCD') + "\xBB";
const std::string kBottomBorder = "\xC8" + std::string(kBoxInsideWidth, '\xCD') + "\xBC";
const std::string kBoxMiddle = "\xBA" + std::string(kBoxInsideWidth, ' ') + "\xBA";

using MenuLines = std::array<std::string_view, 2>;
// The labels are padded by hand to the 77 cells between the borders, so a longer or shorter label
// needs its blanks adjusted to keep the right border in column 79.
constexpr MenuLines kMenuPage1 = {
    "\xBA (P)succ. (L)prec. (M)modif. (S)salva (C)chiave (T)cerca tit.    (W)altro    \xBA",
    "\xBA (F)codice (N)nuovo (U)prest. (B)gest. bibl. (G)gest. ut. (X)esci    (H)elp  \xBA",
};
constexpr MenuLines kMenuPage2 = {
    "\xBA (W)altro (Q)query (E)cerca edit. (K)cerca class. (O)cerca cog. (J)cerca nom.\xBA",
    "\xBA (1)cerca tel. (I)cerca ind. (A)cerca aut.                           (H)elp  \xBA",
};

constexpr std::string_view kBookTitle = "GESTIONE BIBLIOTECA";
// The trailing blanks bring this title to the 19 characters of the book title, so the title
// colours cover the same width on both screens.
constexpr std::string_view kUserTitle = "GESTIONE UTENTI    ";

// By Status.
constexpr std::array<std::string_view, 4> kStatusMessages = {
    "",
    "Fine dei record!",
    "Record non trovato - fine ricerca",
    "Codice duplicato o errato! ricominciare la procedura.",
};

// Rows 2 to 5 from the cursor, in the colours in force.
void writeMenuBox(const MenuLines& page) {
    auto& con = console();
    con.writeText(kTopBorder, true);
    con.writeText(page[0], true);
    con.writeText(page[1], true);
    con.writeText(kBottomBorder, true);
}

void drawFrame(std::string_view title) {
    auto& con = console();
    con.clearScreen();
    setColors(colors::title);
    // The line end matters: it takes the cursor to row 2, where writeMenuBox starts without
    // locating.
    con.writeText(title, true);
    setColors(colors::box);
    writeMenuBox(kMenuPage1);
    con.locate(kMessageBoxTopRow, 1);
    setColors(colors::box);
    con.writeText(kTopBorder, true);
    con.writeText(kBoxMiddle, true);
    // No line end on row 24: it would scroll the screen.
    con.writeText(kBottomBorder);
    setColors(colors::text);
}

}  // namespace

void setColors(Colors colors) { console().setColor(colors.foreground, colors.background); }

void drawBookFrame() { drawFrame(kBookTitle); }
void drawUserFrame() { drawFrame(kUserTitle); }

// menuPage holds the page to draw next, not the one on display. If it is second, this call draws
// page 2 and stores first, so the following call brings page 1 back.
void toggleMenu() {
    auto& con = console();
    auto& state = runState();
    setColors(colors::box);
    con.locate(kMenuBoxTopRow, 1);
    const bool second = state.menuPage == MenuPage::second;
    writeMenuBox(second ? kMenuPage2 : kMenuPage1);
    state.menuPage = second ? MenuPage::first : MenuPage::second;
    setColors(colors::text);
}

void clearMessageRow() {
    auto& con = console();
    con.locate(kMessageRow, kMessageColumn);
    con.writeText(blanks(kMessageClearWidth));
    // Back to column 2, so that whatever is written next starts at the left edge of the cleared
    // row.
    con.locate(kMessageRow, kMessageColumn);
}

void blankMessageRowToLineEnd() {
    auto& con = console();
    con.locate(kMessageRow, kMessageColumn);
    con.writeText(blanks(kMessageLineEndWidth), true);
    // Needed because the line end above has moved the cursor off row 23.
    con.locate(kMessageRow, kMessageColumn);
}

void showStatus() {
    auto& con = console();
    const Status status = runState().statusCode;
    if (status == Status::none) {
        // The whole inside of the box, up to its right border.
        con.locate(kMessageRow, kMessageColumn);
        // 77 blanks from column 2 reach column 78, leaving the border in column 79 intact. The
        // cursor is not moved back afterwards.
        con.writeText(blanks(kBoxInsideWidth));
    } else {
        clearMessageRow();
        // The status value is the index, unchecked: a new Status needs its text at the same
        // position in the table.
        con.writeText(kStatusMessages[static_cast<std::size_t>(status)], true);
    }
}

std::string_view blanks(int width) {
    static constexpr std::string_view kRow =
        "                                                                                ";
    static_assert(kRow.size() == 80);
    // The view points into static storage, so it stays valid after the return. Widths are clamped
    // to 0 to 80: -5 gives an empty view, 100 gives 80 blanks.
    return kRow.substr(0, static_cast<std::size_t>(std::clamp(width, 0, int(kRow.size()))));
}

// The whole answer is compared, so "si" or an empty one counts as no. Clearing the row afterwards
// is left to the caller, as exitCommand does.
bool askYesNo(std::string_view question) {
    clearMessageRow();
    const std::string answer = console().promptText(question, false, false);
    return answer == "s" || answer == "S";
}

}  // namespace zolt::manager
