#pragma once
// The editor of one typed line (0-255 characters) over key values, echoing
// through the grid in the colours in force: overwrite/insert, Backspace,
// Delete, cursor and word moves, Home/End, Ctrl+End, Esc, Tab, Insert,
// Ctrl+T, Ctrl+J, the keys that only beep, wrapping and scrolling while
// typing, cursor shape by insert flag.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

    // Edits a new line (`line` starts empty) from the cursor; on return the cursor stands where the editing
    // position was (just after the text on Enter) and is hidden again.
    End edit(std::string& line);

private:
    enum class Outcome { goOn, enter, ctrlBreak };
    Outcome handle(const Key& key);
    Outcome handleExtended(uint8_t scanCode);
    // A character at the editing position by the insert flag; false (and the
    // bell) when the line is full.
    bool putCharacter(uint8_t code);
    void erase(std::size_t from, std::size_t count);
    void wordBack();
    void wordForward();
    // Redraws the line from an index on, blanks the cells it no longer covers,
    // then places the cursor at the editing position.
    void redraw(std::size_t from);
    void placeCursor(std::size_t position);
    // Screen row of the index-th character, new rows taken as the line grows.
    int rowOf(std::size_t index);
    int columnOf(std::size_t index) const;
    std::size_t pieceOf(std::size_t index) const;
    void addRow();

    Grid& grid_;
    KeySource nextKey_;
    std::string* line_ = nullptr;
    std::size_t position_ = 0;
    bool insert_ = false;
    std::size_t covered_ = 0;  // cells the line covers on the screen
    int startColumn_ = 1;      // 1-81, where the first character was to go
    std::vector<int> rows_;    // the screen row of each row-long piece of the line
};

}  // namespace zolt
