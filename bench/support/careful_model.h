#pragma once
// A second reference for the bytes figure beside ncurses: what a careful
// diff renderer would send, worked out from the frames alone. Per changed
// row, runs of changed cells (joined across gaps of up to three unchanged
// cells, which are written again); each run reached by the shorter of an
// absolute move and a move along the row; the pen carried from update to
// update and changed only in the parts that differ; a changed blank tail of
// one colour erased to the row's end. The first screen is erased in its
// commonest blank and the rest written. A hidden cursor stays where the
// writing left it; a shown one is placed.
#include <cstddef>

#include "console/grid.h"

namespace zolt::bench {

class CarefulModel {
public:
    // Bytes of the update to `next`; `last` null for the first screen.
    std::size_t update(const Frame* last, const Frame& next);

private:
    std::size_t moveTo(int row, int column);
    std::size_t pen(uint8_t attribute);

    int row_ = 0;  // 0: unknown
    int column_ = 0;
    int pen_ = -1;
    bool visible_ = false;
};

}  // namespace zolt::bench
