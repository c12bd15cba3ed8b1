#pragma once
// The terminal as a view of the grid: the bytes that turn a terminal showing
// one frame into one showing the next. Pure; the terminal writes what it gets.
//
// Output uses only: absolute and relative cursor moves, SGR with explicit
// colours (never the terminal's defaults; PC colours 0-7 map to ANSI
// 0,4,2,6,1,5,3,7, 8-15 to the bright variants, bit 7 to blink), the UTF-8
// glyphs of code page 437, DECTCEM for cursor visibility and DECSCUSR for its
// shape. No alternate screen, and cell (25, 80) is written without scrolling.
#include <string>

#include "console/grid.h"

namespace zolt {

class Renderer {
public:
    // Only the cells that differ, then the cursor. The terminal is assumed to
    // show `last` with its cursor where `last` has it.
    static std::string diff(const Frame& last, const Frame& next);

    // A whole repaint, for a terminal whose content is unknown (start,
    // SIGWINCH, SIGCONT).
    static std::string full(const Frame& next);

    // Bytes that give the terminal back at the end: cursor shown, default
    // cursor shape, pen reset, cursor placed where the frame has it.
    static std::string restore(const Frame& last);
};

}  // namespace zolt
