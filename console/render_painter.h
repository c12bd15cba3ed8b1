#pragma once
// Paints the changed rows of a frame: for each the cheapest path the row
// search finds (with a deletion of characters first where that is cheaper),
// sent as bytes, each row ending where the next one is cheapest to reach.
#include <array>
#include <cstdint>
#include <string>

#include "console/grid.h"
#include "console/render_bytes.h"
#include "console/render_moves.h"
#include "console/render_profile.h"
#include "console/render_row_search.h"

namespace zolt::render {

class Painter {
public:
    // From the terminal showing `last` (nullptr: unknown, every cell
    // written) with the cursor and pen given, to `next`, onto the end of
    // `out` (which is its own again once the painter is gone).
    // `erase`: erases may be sent; `lineFeeds`: a line feed reaches the
    // terminal as it is; `tabs`: the tab stops, null where none are used;
    // `rowMoves`: the sizes of the moves along a row with those stops.
    Painter(const TerminalProfile& profile, const Frame* last, const Frame& next, Cursor cursor, int pen, bool erase,
            bool lineFeeds, TabState* tabs, const RowMoveSizes& rowMoves, std::string& out);

    // `placing`: the cursor is to end where the frame has it; otherwise
    // (a hidden cursor) it may stay wherever the painting ends.
    void paintChangedRows(bool placing);

    // The cursor where the frame has it.
    void placeCursor();

    Cursor cursor() const { return cursor_; }
    int pen() const { return pen_; }

private:
    Moves moves() const { return Moves{lineFeeds_, p_.rowAddress, p_.columnAddress, tabStops()}; }
    const TabStops* tabStops() const { return tabs_ != nullptr && tabs_->stops.known ? &tabs_->stops : nullptr; }
    // Each writes at `at`, which has room for a step (stepRoom_), and
    // returns the end.
    char* writeMove(char* at, Cursor from, const Move& move, int row, int column);
    char* writeMove(char* at, Cursor from, int row, int column);
    char* writeGlyph(char* at, uint8_t code);
    char* leaveLineDrawing(char* at);
    Cursor finalCursor() const;
    // Against the row the terminal has now: the last frame's, or that row
    // after a deletion of characters.
    bool rowCellChanged(int column) const {
        return old_ == nullptr || !looksSame(old_[column - 1], next_.at(row_, column));
    }
    // The first and last cells of a row the terminal shows otherwise than
    // the frame wants; 0 for a row that is right.
    struct Changes {
        int8_t first = 0;
        int8_t last = 0;
    };
    Changes rowChanges(int row) const;
    char* emit(char* at, const Node& from, const Node& step);
    void emitPath(const RowPath& path);

    // A deletion of characters (DCH) to try before the row.
    struct Deletion {
        int column = 0;
        int count = 0;
    };
    Deletion likelyDeletion() const;
    void paintRow(int row);

    const TerminalProfile& p_;
    const Frame* last_;
    const Frame& next_;
    const bool erase_;
    const bool lineFeeds_;
    Cursor cursor_;
    int pen_;
    TabState* tabs_;
    const RowMoveSizes& rowMoves_;
    ByteWriter out_;
    const std::size_t stepRoom_;  // the most bytes of one step
    RowSearch search_;

    std::array<Changes, kRows + 1> changes_{};
    int row_ = 1;
    const Cell* old_ = nullptr;  // the row the terminal has, nullptr when unknown
    Cursor target_;              // where the painting of the row is to end up
    bool lineDrawing_ = false;   // shifted into the line-drawing set
};

}  // namespace zolt::render
