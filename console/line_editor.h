#pragma once
// The editor of one typed line (0-255 characters) over key values, echoing
// through the grid in the colours in force: overwrite/insert, Backspace,
// Delete, cursor and word moves, Home/End, Ctrl+End, Esc, Tab, Insert,
// Ctrl+T, Ctrl+J, the keys that only beep, wrapping and scrolling while
// typing, cursor shape by insert flag.
#include <functional>
#include <string>

#include "console/grid.h"
#include "console/keys.h"

namespace zolt {

class LineEditor {
public:
    static constexpr std::size_t kMaxLength = 255;

    // nextKey blocks until a key comes (trapped keys never come here) and
    // returns nullopt when the input has run out.
    using KeySource = std::function<std::optional<Key>()>;

    enum class End { enter, ctrlBreak, inputExhausted };

    LineEditor(Grid& grid, KeySource nextKey) : grid_(grid), nextKey_(std::move(nextKey)) {}

    // Edits from the cursor; on return the cursor stands where the editing
    // position was (just after the text on Enter) and is hidden again.
    End edit(std::string& line);

private:
    Grid& grid_;
    KeySource nextKey_;
};

}  // namespace zolt
