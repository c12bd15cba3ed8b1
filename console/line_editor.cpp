/*
 * Edits one typed line in place on the screen grid. edit() takes keys from the key source until
 * one ends the line; handle() and handleExtended() turn each into a change of the text, the
 * editing position or the insert flag, and redraw() brings the cells back in step with the text.
 * Positions are indexes into the caller's string, reached through line_, which edit() sets before
 * the first key and clears at the end. On the screen the text is cut into row-long pieces counted
 * from column 1 of its first row; rows_ holds the screen row of each piece and must follow when
 * the print view scrolls.
 */
#include "console/line_editor.h"

#include <algorithm>

namespace zolt {

namespace {

constexpr uint8_t kBlank = ' ';

// Only ASCII letters and digits count, so an accented letter of code page 437 separates words for
// the word moves.
bool isWordCharacter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Ctrl codes that are typed into the line like any character.
bool isTypedControl(uint8_t c) {
    switch (c) {
    case 1: case 4: case 15: case 16: case 17: case 19:
    case 22: case 23: case 24: case 25: case 26:
        return true;
    default:
        return false;
    }
}

}  // namespace

LineEditor::End LineEditor::edit(std::string& line) {
    line.clear();
    line_ = &line;
    insert_ = false;
    covered_ = 0;
    position_ = 0;
    startColumn_ = grid_.cursorColumn();
    rows_.assign(1, grid_.cursorRow());

    End end = End::inputExhausted;
    for (;;) {
        // Set again for each key, because the key before may have switched the insert flag.
        grid_.showCursor(true, insert_ ? CursorShape::block : CursorShape::underline);
        std::optional<Key> key = nextKey_();
        if (!key) break;
        Outcome outcome = handle(*key);
        if (outcome == Outcome::enter) {
            end = End::enter;
            break;
        }
        if (outcome == Outcome::ctrlBreak) {
            // The break text goes right after what was typed.
            placeCursor(line.size());
            end = End::ctrlBreak;
            break;
        }
    }
    grid_.showCursor(false);
    line_ = nullptr;
    return end;
}

LineEditor::Outcome LineEditor::handle(const Key& key) {
    if (key.ctrlBreak) return Outcome::ctrlBreak;
    const std::string& v = key.value;
    if (key.hasScanCode()) return handleExtended(key.scanCodeOf());
    // A refused character has an empty value and gets its bell here; v[0] below relies on exactly
    // one character.
    if (v.size() != 1) {
        grid_.beep();
        return Outcome::goOn;
    }
    std::string& line = *line_;
    uint8_t c = uint8_t(v[0]);
    switch (c) {
    case keyCode::enter:
        insert_ = false;
        placeCursor(position_);
        return Outcome::enter;
    case 3:  // Ctrl+C
        insert_ = false;
        return Outcome::ctrlBreak;
    case keyCode::backspace:
        if (position_ > 0) {
            // Moved before the erase, because erase() redraws and leaves the cursor at position_.
            --position_;
            erase(position_, 1);
        } else if (!line.empty()) {
            // With nothing to its left, Backspace removes the first character and the position
            // stays 0.
            erase(0, 1);
        }
        return Outcome::goOn;
    case keyCode::tab: {  // blanks up to the next multiple of 8
        // Counted from the start of the line, not from the screen column: position 5 gives 3
        // blanks, position 8 gives 8. The loop stops at the first blank that finds the line full,
        // so the bell rings once.
        std::size_t blanks = 8 - position_ % 8;
        for (std::size_t i = 0; i < blanks && putCharacter(kBlank); ++i) {
        }
        return Outcome::goOn;
    }
    case 10:  // Ctrl+J
        insert_ = false;
        return Outcome::goOn;
    case keyCode::esc:
    case 21:  // Ctrl+U
        insert_ = false;
        erase(0, line.size());
        position_ = 0;
        // erase() has placed the cursor by the old position, or done nothing on an empty line, so
        // it is placed again.
        placeCursor(position_);
        return Outcome::goOn;
    case 2:  // Ctrl+B
        return handleExtended(scan::ctrlLeft);
    case 6:  // Ctrl+F
        return handleExtended(scan::ctrlRight);
    case 11:  // Ctrl+K
        return handleExtended(scan::home);
    case 14:  // Ctrl+N
        return handleExtended(scan::end);
    case 5:  // Ctrl+E
        return handleExtended(scan::ctrlEnd);
    case 18:  // Ctrl+R
        return handleExtended(scan::ins);
    case 20:  // Ctrl+T
        return Outcome::goOn;
    default:
        if (c >= 32 || isTypedControl(c)) {
            putCharacter(c);
        } else {
            grid_.beep();
        }
        return Outcome::goOn;
    }
}

LineEditor::Outcome LineEditor::handleExtended(uint8_t scanCode) {
    std::string& line = *line_;
    switch (scanCode) {
    case scan::home:
        insert_ = false;
        position_ = 0;
        break;
    case scan::end:
        insert_ = false;
        position_ = line.size();
        break;
    case scan::left:
        insert_ = false;
        if (position_ > 0) --position_;
        break;
    case scan::right:
        insert_ = false;
        // At the end of the line it types a blank.
        if (position_ < line.size()) {
            ++position_;
        } else {
            putCharacter(kBlank);
        }
        break;
    case scan::ctrlLeft:
        insert_ = false;
        wordBack();
        break;
    case scan::ctrlRight:
        insert_ = false;
        wordForward();
        break;
    case scan::ctrlEnd:
        insert_ = false;
        erase(position_, line.size() - position_);
        break;
    case scan::ins:
        insert_ = !insert_;
        break;
    case scan::del:
        if (position_ < line.size()) erase(position_, 1);
        break;
    default:
        // Plain F1 to F12 do nothing silently; their Shift, Ctrl and Alt forms beep, as do the up
        // and down keys.
        if (!((scanCode >= scan::f1 && scanCode <= scan::f10) || scanCode == scan::f11 || scanCode == scan::f12)) {
            grid_.beep();
        }
        break;
    }
    placeCursor(position_);
    return Outcome::goOn;
}

bool LineEditor::putCharacter(uint8_t code) {
    std::string& line = *line_;
    // At the end both modes append, so the length limit matters here alone: in a full line of 255
    // characters, overwriting still works.
    if (insert_ || position_ == line.size()) {
        if (line.size() >= kMaxLength) {
            grid_.beep();
            return false;
        }
        line.insert(line.begin() + std::ptrdiff_t(position_), char(code));
    } else {
        line[position_] = char(code);
    }
    ++position_;
    redraw(position_ - 1);
    return true;
}

void LineEditor::erase(std::size_t from, std::size_t count) {
    // Returns without a redraw, so the cursor is not moved either.
    if (count == 0) return;
    line_->erase(from, count);
    redraw(from);
}

// Skips separators, then the word before them: in "ab, cd" position 4 goes to 0, and position 6 to
// 4.
void LineEditor::wordBack() {
    const std::string& line = *line_;
    while (position_ > 0 && !isWordCharacter(uint8_t(line[position_ - 1]))) --position_;
    while (position_ > 0 && isWordCharacter(uint8_t(line[position_ - 1]))) --position_;
}

// Skips the rest of the word, then the separators: in "ab, cd" position 0 goes to 4.
void LineEditor::wordForward() {
    const std::string& line = *line_;
    while (position_ < line.size() && isWordCharacter(uint8_t(line[position_]))) ++position_;
    while (position_ < line.size() && !isWordCharacter(uint8_t(line[position_]))) ++position_;
}

std::size_t LineEditor::pieceOf(std::size_t index) const {
    // With 80 columns and a start in column 81 (a full row), index 0 gives 80 / 80 = 1, so the
    // first character already belongs to the second piece.
    return (std::size_t(startColumn_ - 1) + index) / kColumns;
}

int LineEditor::columnOf(std::size_t index) const {
    return int((std::size_t(startColumn_ - 1) + index) % kColumns) + 1;
}

void LineEditor::addRow() {
    // The line goes on like written text: a line end from its last row,
    // which on rows 24 and 25 scrolls the print view.
    int last = rows_.back();
    grid_.locate(last, 1);
    grid_.lineEnd();
    // The scroll moved the rows of the print view up by one, so the entries follow: a piece on row
    // 24 is now on row 23. A row below the print view stays.
    if (last >= kPrintRows) {
        for (int& row : rows_) {
            if (row <= kPrintRows) --row;
        }
    }
    rows_.push_back(grid_.cursorRow());
}

int LineEditor::rowOf(std::size_t index) {
    std::size_t piece = pieceOf(index);
    while (rows_.size() <= piece) addRow();
    return rows_[piece];
}

void LineEditor::redraw(std::size_t from) {
    const std::string& line = *line_;
    uint8_t attribute = grid_.attribute();
    for (std::size_t i = from; i < line.size(); ++i) {
        // Asked anew for each character, since taking a row may scroll and change the rows of the
        // earlier pieces.
        int row = rowOf(i);
        if (row >= 1) grid_.cell(row, columnOf(i)) = Cell{uint8_t(line[i]), attribute};
    }
    // After a deletion the old tail is still on the screen: going from 5 characters to 4 blanks
    // index 4. When the line has grown, the loop does not run.
    for (std::size_t i = std::max(from, line.size()); i < covered_; ++i) {
        int row = rowOf(i);
        if (row >= 1) grid_.cell(row, columnOf(i)) = Cell{kBlank, attribute};
    }
    covered_ = line.size();
    placeCursor(position_);
}

void LineEditor::placeCursor(std::size_t position) {
    std::size_t piece = pieceOf(position);
    // The position after the last character may lie in a piece that has no row yet: 80 characters
    // from column 1 give piece 80 / 80 = 1 while rows_ has one entry. No row is taken for the
    // cursor alone; rowOf() does that once a character goes there.
    if (piece < rows_.size()) {
        if (rows_[piece] >= 1) grid_.locate(rows_[piece], columnOf(position));
        return;
    }
    // Just after a character in column 80: the row is full, as after
    // writing it. Writing a blank there sets that state; the cell keeps
    // what it showed.
    int row = rows_.back();
    if (row < 1) return;
    Cell kept = grid_.cell(row, kColumns);
    grid_.locate(row, kColumns);
    grid_.writeText(" ");
    grid_.cell(row, kColumns) = kept;
}

}  // namespace zolt
