#pragma once
// What a terminal can do, read from the terminfo database (libtinfo) for the
// terminal TERM names. Only facts are taken from the database: the renderer
// still chooses the bytes it sends, and a capability counts only in the
// form the renderer writes (ECMA-48 control sequences). The line-drawing
// strings are the exception: they are sent as the database has them.
#include <array>
#include <string>

namespace zolt::terminfo {

struct Capabilities {
    // TERM named an entry of the database. When it did not (unset, empty,
    // unknown, no database) the other fields are those of `safeDefaults()`.
    bool known = false;
    bool cursorAddressing = false;  // cup: the cursor placed by row and column
    bool rowAddress = false;        // vpa: to a row, the column kept
    bool columnAddress = false;     // hpa: to a column, the row kept
    bool relativeMoves = false;     // cuu, cud, cuf, cub with a count
    bool clearScreen = false;       // clear
    bool eraseInPen = false;        // bce: erases leave the pen's background
    bool eraseLine = false;         // el
    bool eraseCharacters = false;   // ech
    bool deleteCharacters = false;  // dch
    bool repeat = false;            // rep, as ECMA-48 REP (CSI n b) after the character
    bool tabStops = false;          // ht, hts, tbc as HT, ESC H and CSI 3 g: stops set and cleared
    int colours = 0;                // colors; 0 when the terminal has none
    // The line-drawing set (acsc with smacs and rmacs): for each VT100
    // line-drawing letter ('q' horizontal line, 'x' vertical, 'l' 'k' 'm' 'j'
    // corners, 't' 'u' 'v' 'w' tees, 'n' cross, 'a' checkerboard, '0' block,
    // ...) the byte that shows it between `enterLineDrawing` and
    // `exitLineDrawing`; 0 where the terminal has no such character. All
    // zero when the terminal has no line-drawing set. `enableLineDrawing`
    // (enacs, often empty) is sent once before the first of them. Padding is
    // removed from the strings.
    std::array<char, 128> lineDrawing{};
    std::string enterLineDrawing;
    std::string exitLineDrawing;
    std::string enableLineDrawing;

    bool hasLineDrawing() const { return !enterLineDrawing.empty(); }
};

// The capabilities of the terminal named `term` (TERM; nullptr or empty for
// none). Reads the database afresh on each call; leaves no terminal set up.
Capabilities capabilitiesFor(const char* term);

// What is assumed of a terminal the database does not know: the ANSI cursor
// moves and colours every terminal emulator in use has, nothing erased
// (so no colour question arises), no repeat, no line-drawing set.
Capabilities safeDefaults();

// An xterm-like terminal with everything the renderer can use, as the
// database has xterm-256color; for the renderer's own tests and benchmarks.
Capabilities ansiTerminal();

}  // namespace zolt::terminfo
