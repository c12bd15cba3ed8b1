#pragma once
// The terminal as a view of the grid: the bytes that turn a terminal showing
// one frame into one showing the next. No I/O; the terminal writes what it
// gets. A Renderer remembers what it left on the terminal besides the cells
// (the pen, where the cursor stands, whether it is shown and its shape), so
// that the next update starts from there instead of resetting it. That is
// all it holds: copying one is cheap.
//
// Output uses only: absolute and relative cursor moves (with CR, BS, HT to
// the tab stops it set itself with TBC and HTS where the terminal has them,
// and, where the driver passes it as it is, LF), SGR with explicit
// colours (never the terminal's defaults; PC colours 0-7 map to ANSI
// 0,4,2,6,1,5,3,7, 8-15 to the bright variants, bit 7 to blink), erases
// (ED, EL, ECH) and character deletion (DCH, which erases the row's end)
// only on a terminal that erases in the pen's colours, the
// UTF-8 glyphs of code page 437, DECTCEM for cursor visibility and DECSCUSR
// for its shape. No alternate screen, and cell (25, 80) is written without
// scrolling.
#include <cstdint>
#include <memory>
#include <string>

#include "console/charset.h"
#include "console/grid.h"
#include "console/render_moves.h"
#include "console/terminfo.h"

namespace zolt {

// How the terminal fills what it erases. `inPen`: blanks in the colours of
// the pen in force (background colour erase), as xterm, VTE, libvterm, the
// Linux console, tmux and the like do. `unreliable`: perhaps in its own
// default colours, so nothing is erased and every blank is written.
enum class Erases : uint8_t { inPen, unreliable };

namespace render {
// What one terminal is sent: its moves, the bytes of each glyph.
struct TerminalProfile;
struct RowMoveSizes;
}  // namespace render

class Renderer {
public:
    // An xterm-like terminal in UTF-8.
    explicit Renderer(Erases erases = Erases::inPen);
    // The terminal the capabilities describe, its text in `charset`: moves
    // it has; each glyph as the charset's character, else from the
    // terminal's line-drawing set (box drawing, double lines as single),
    // else box drawing as + - |, else '?'.
    Renderer(const terminfo::Capabilities& terminal, const charset::Table& charset, Erases erases);

    // The erase behaviour of a terminal: trusted where it has every erase
    // the renderer writes (EL, ECH, DCH, ED) and fills them in the pen's
    // colours (bce). `noErase` (from ZOLT_NO_ERASE), when set and not
    // empty, asks for the safe path anyway.
    static Erases erasesFor(const terminfo::Capabilities& terminal, const char* noErase);

    // Only the cells that differ, then the cursor when it is shown, or a
    // whole repaint when that is shorter. A hidden cursor stays where the
    // painting ends. The terminal is assumed to show `last`, with the pen
    // and cursor this renderer left there.
    std::string diff(const Frame& last, const Frame& next);
    // The same onto the end of `out`, which then needs no string of its own.
    void diff(const Frame& last, const Frame& next, std::string& out);

    // A whole repaint, for a terminal whose content is unknown (start,
    // SIGWINCH, SIGCONT). Assumes nothing about the pen or the cursor.
    std::string full(const Frame& next);

    // Bytes that give the terminal back at the end: cursor shown, default
    // cursor shape, pen reset, the standard tab stops (every 8 columns across
    // the window's `windowColumns`) where the renderer set its own, cursor
    // placed where the frame has it. What the renderer knew of the terminal
    // is forgotten.
    std::string restore(const Frame& last, int windowColumns = kColumns);

    // Someone else may have written to the terminal, or changed its modes:
    // pen, cursor place, visibility and shape, tab stops become unknown.
    void forget();

    // Whether the renderer sets tab stops of its own on this terminal: the
    // columns its long moves keep ending in get one, the terminal's own
    // cleared before the first.
    bool setsTabStops() const;

    // The terminal's standard tab stops put back across a window
    // `windowColumns` wide, from wherever the cursor stands; it ends in
    // column 1 of that row.
    static std::string standardTabStops(int windowColumns);

    Erases erases() const { return erases_; }

    // Whether a line feed reaches the terminal as it is, so that it can move
    // the cursor down a row: true unless the terminal's driver processes
    // output (and would send CR LF).
    void setLineFeeds(bool lineFeeds) { lineFeeds_ = lineFeeds; }

    // What the renderer believes the terminal has. -1 (0 for the cursor
    // row) where it does not know.
    struct State {
        int pen = -1;
        int cursorRow = 0;
        int cursorColumn = 0;
        bool wrapPending = false;  // column 80 written, the wrap held back
        int cursorVisible = -1;
        int cursorShape = -1;      // a CursorShape
    };
    const State& state() const { return state_; }

private:
    void changes(const Frame& last, const Frame& next, std::string& out);
    void paint(const Frame* last, const Frame& next, std::string& out);
    std::string repaint(const Frame& next);
    void showCursor(std::string& out, const Frame& next);

    const render::RowMoveSizes& rowMoves();

    std::shared_ptr<const render::TerminalProfile> profile_;
    Erases erases_;
    bool lineFeeds_ = true;
    State state_;
    // The tab stops the renderer set, and the sizes of the row moves with them.
    render::TabState tabs_;
    std::shared_ptr<const render::RowMoveSizes> tabMoves_;
    bool tabsChanged_ = false;  // the terminal's own stops cleared, not yet put back
};

}  // namespace zolt
