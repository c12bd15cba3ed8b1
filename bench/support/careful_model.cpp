/*
 * Counts the bytes of escape sequences and text that would turn one screen into the next, without
 * producing them. update walks the rows, finds the changed runs and adds up what moveTo, pen and
 * the glyphs cost. Cursor position, pen and cursor visibility carry over between calls, so the
 * frames must be given in order, each one as the next call's `last`.
 */
#include "bench/support/careful_model.h"

#include <algorithm>
#include <array>
#include <string>

#include "console/cp437.h"

namespace zolt::bench {
namespace {

constexpr int kJoinGap = 3;

std::size_t digits(int n) { return std::to_string(n).size(); }

bool blank(const Cell& c) { return cp437::codePoint(c.code) == U' ' && (c.attribute & 128) == 0; }

// Compares by code point, so two codes that stand for the same character do not count as a change.
bool same(const Cell& a, const Cell& b) {
    return a.attribute == b.attribute && cp437::codePoint(a.code) == cp437::codePoint(b.code);
}

}  // namespace

std::size_t CarefulModel::moveTo(int row, int column) {
    // ESC [ H is 3 bytes, and coordinates of 1 are left out: row 5, column 12 is ESC[5;12H, 7
    // bytes. Coming from column 10 of the same row, ESC[2C does it in 4.
    std::size_t absolute = 3 + (row > 1 ? digits(row) : 0) + (column > 1 ? 1 + digits(column) : 0);
    std::size_t size = absolute;
    if (row_ == row && column_ == column) size = 0;
    else if (row_ == row && column > column_) size = std::min(absolute, 3 + (column - column_ > 1 ? digits(column - column_) : 0));
    row_ = row;
    column_ = column;
    return size;
}

std::size_t CarefulModel::pen(uint8_t attribute) {
    if (pen_ == attribute) return 0;
    std::size_t full = (attribute & 128) ? 12 : 10;
    std::size_t size = full;
    if (pen_ >= 0) {
        // ESC [ is 2 bytes, and each part counts its digits and the separator or final m after it.
        // A new foreground alone is ESC[37m, 5 bytes, against 10 for a full reset with both
        // colours. An unknown pen (-1) always pays the full price.
        std::size_t change = 2;
        if ((pen_ & 15) != (attribute & 15)) change += 3;
        if ((pen_ & 0x70) != (attribute & 0x70)) change += 3;
        if ((pen_ & 128) != (attribute & 128)) change += (attribute & 128) ? 2 : 3;
        size = std::min(full, change);
    }
    pen_ = attribute;
    return size;
}

std::size_t CarefulModel::update(const Frame* last, const Frame& next) {
    std::size_t bytes = 0;
    Frame erased;
    if (last == nullptr) {
        std::array<int, 256> count{};
        for (const Cell& c : next.cells)
            if (blank(c)) ++count[c.attribute];
        // Without any blank cell all counts are 0 and max_element returns the first entry,
        // attribute 0.
        auto commonest = static_cast<uint8_t>(std::max_element(count.begin(), count.end()) - count.begin());
        for (Cell& c : erased.cells) c = Cell{' ', commonest};
        bytes += 6 + pen(commonest) + 4;  // cursor hidden, pen, erase
        visible_ = false;
        row_ = 0;
        // From here the first screen is an ordinary difference against the erased one, and row_ =
        // 0 makes its first move an absolute one.
        last = &erased;
    }
    if (!next.cursorVisible && visible_) bytes += 6;
    for (int row = 1; row <= kRows; ++row) {
        int column = 1;
        while (column <= kColumns) {
            if (same(last->at(row, column), next.at(row, column))) {
                ++column;
                continue;
            }
            // A changed blank tail of one colour: erased.
            const Cell& first = next.at(row, column);
            bool tail = blank(first);
            for (int c = column; tail && c <= kColumns; ++c) tail = blank(next.at(row, c)) && next.at(row, c).attribute == first.attribute;
            if (tail) {
                // Erasing to the end of the row (ESC[K) leaves the cursor in place, so the
                // position set by moveTo still holds.
                bytes += moveTo(row, column) + pen(first.attribute) + 3;
                break;
            }
            int end = column;  // the run, joined across short gaps
            // The limit moves along with end. With a change at column 5, one at column 9 joins the
            // run over 3 unchanged cells; one at column 10 starts a new run.
            for (int c = column + 1; c <= kColumns && c <= end + kJoinGap + 1; ++c)
                if (!same(last->at(row, c), next.at(row, c))) end = c;
            bytes += moveTo(row, column);
            for (int c = column; c <= end; ++c) {
                bytes += pen(next.at(row, c).attribute) + cp437::glyph(next.at(row, c).code).size();
            }
            column_ = std::min(end + 1, kColumns);
            if (end == kColumns) row_ = 0;  // a held-back wrap: only an absolute move is trusted
            column = end + 1;
        }
    }
    if (next.cursorVisible) {
        bytes += moveTo(next.cursorRow, std::min(next.cursorColumn, kColumns));
        if (!visible_) bytes += 6;
    }
    visible_ = next.cursorVisible;
    return bytes;
}

}  // namespace zolt::bench
