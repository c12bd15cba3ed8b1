#include "console/grid.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zolt {
namespace {

constexpr uint8_t kBlank = ' ';
constexpr uint8_t kPlainAttribute = 7;

void fillRows(Frame& frame, int firstRow, int lastRow, uint8_t attribute) {
    std::fill(&frame.at(firstRow, 1), &frame.at(lastRow, kColumns) + 1, Cell{kBlank, attribute});
}

// Moves rows first+1..last up by one; row `last` becomes blanks in `attribute`.
void scrollRows(Frame& frame, int first, int last, uint8_t attribute) {
    std::copy(&frame.at(first + 1, 1), &frame.at(last, kColumns) + 1, &frame.at(first, 1));
    fillRows(frame, last, last, attribute);
}

#if defined(__SSE2__)
// The groups of characters below go in as the cells' bytes (the codes
// interleaved with the attribute) when none of them is below 32, where all
// the control codes lie; a group with such a code is left to the caller.
static_assert(offsetof(Cell, code) == 0 && offsetof(Cell, attribute) == 1);

bool putSixteen(const char* text, Cell* cell, __m128i attributes) {
    const __m128i codes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    // Unsigned code >= 32 exactly where max(code, 32) == code.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(codes, _mm_set1_epi8(32)), codes)) != 0xFFFF) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell), _mm_unpacklo_epi8(codes, attributes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + 8), _mm_unpackhi_epi8(codes, attributes));
    return true;
}

bool putEight(const char* text, Cell* cell, __m128i attributes) {
    const __m128i codes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text));
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(codes, _mm_set1_epi8(32)), codes)) & 0xFF) != 0xFF) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell), _mm_unpacklo_epi8(codes, attributes));
    return true;
}
#endif

// Puts the first of `count` characters and those after it up to the first
// control code into the cells from `cell` on, in `attribute`; gives how many.
int putShown(const char* text, int count, Cell* cell, uint8_t attribute) {
    int done = 0;
#if defined(__SSE2__)
    if (count >= 8) {
        const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
        while (count - done >= 16 && putSixteen(text + done, cell + done, attributes)) done += 16;
        while (count - done >= 8 && putEight(text + done, cell + done, attributes)) done += 8;
        // Fewer than eight left: the last eight again, those before them
        // written already with the same cells.
        if (done < count && count - done < 8 && putEight(text + count - 8, cell + count - 8, attributes)) return count;
    }
#endif
    for (; done < count; ++done) {
        const auto code = static_cast<uint8_t>(text[done]);
        if (isControl(code)) break;
        cell[done] = Cell{code, attribute};
    }
    return done;
}

}  // namespace

Grid::Grid() = default;

void Grid::clearScreen() {
    fillRows(frame_, 1, kRows, attribute_);
    frame_.cursorRow = 1;
    frame_.cursorColumn = 1;
}

bool Grid::setColor(std::optional<int> foreground, std::optional<int> background) {
    if (foreground && (*foreground < 0 || *foreground > 31)) return false;
    if (background && (*background < 0 || *background > 15)) return false;
    if (foreground) foreground_ = *foreground;
    if (background) background_ = *background;
    attribute_ = static_cast<uint8_t>((foreground_ >= 16 ? 128 : 0) + (background_ % 8) * 16 + foreground_ % 16);
    return true;
}

bool Grid::locate(std::optional<int> row, std::optional<int> column) {
    if (row && (*row < 1 || *row > kRows)) return false;
    if (column && (*column < 1 || *column > kColumns)) return false;
    if (row) frame_.cursorRow = *row;
    if (column) frame_.cursorColumn = *column;
    return true;
}

void Grid::writeText(std::string_view text, bool lineEnd) {
    // The room check counts every byte of the text, control codes included,
    // so a text holding a bell or a tab may start a new row although it
    // would have fitted.
    int room = kColumns + 1 - frame_.cursorColumn;
    if (static_cast<int>(text.size()) > room && frame_.cursorColumn != 1) this->lineEnd();

    const char* at = text.data();
    const char* const end = at + text.size();
    while (at != end) {
        const auto code = static_cast<uint8_t>(*at);
        if (isControl(code)) {
            control(code);
            ++at;
            continue;
        }
        // A shown character wraps a full row first; it and those after it
        // up to the next control code go in together, as far as the row goes.
        if (frame_.cursorColumn > kColumns) this->lineEnd();
        const int rowRoom = kColumns + 1 - frame_.cursorColumn;
        const int count = putShown(at, static_cast<int>(std::min<std::ptrdiff_t>(end - at, rowRoom)),
                                   &frame_.at(frame_.cursorRow, frame_.cursorColumn), attribute_);
        frame_.cursorColumn += count;
        at += count;
    }
    if (lineEnd) this->lineEnd();
}

void Grid::control(uint8_t code) {
    int& row = frame_.cursorRow;
    int& column = frame_.cursorColumn;
    switch (controlOf(code)) {
        case Control::bell:
            beep();
            break;
        case Control::tab:
            do putCharacter(kBlank);
            while ((column - 1) % kTabWidth != 0);
            break;
        case Control::lineEnd:
            this->lineEnd();
            break;
        case Control::home:
            row = 1;
            column = 1;
            break;
        case Control::clearPrintView:
            fillRows(frame_, 1, kPrintRows, attribute_);
            row = 1;
            column = 1;
            break;
        case Control::right:  // the bottom two rows don't wrap
            if (column < kColumns) {
                ++column;
            } else if (row < kPrintRows) {
                ++row;
                column = 1;
            }
            break;
        case Control::left:  // rows 1 and 25 don't wrap back
            if (column > 1) {
                --column;
            } else if (row > 1 && row < kRows) {
                --row;
                column = kColumns;
            }
            break;
        case Control::up:
            if (row >= 2 && row <= kPrintRows) --row;
            break;
        case Control::down:
            if (row < kPrintRows) ++row;
            break;
        case Control::none:
            putCharacter(code);
            break;
    }
}

void Grid::lineEnd() {
    frame_.cursorColumn = 1;
    if (frame_.cursorRow < kPrintRows) {
        ++frame_.cursorRow;
    } else {
        scrollPrintView();
        frame_.cursorRow = kPrintRows;
    }
}

void Grid::putCharacter(uint8_t code) {
    if (frame_.cursorColumn > kColumns) lineEnd();
    frame_.at(frame_.cursorRow, frame_.cursorColumn) = Cell{code, attribute_};
    ++frame_.cursorColumn;
}

void Grid::scrollPrintView() { scrollRows(frame_, 1, kPrintRows, attribute_); }

void Grid::writePlain(std::string_view text) {
    for (char ch : text) {
        if (frame_.cursorColumn > kColumns) plainLineEnd();
        frame_.at(frame_.cursorRow, frame_.cursorColumn).code = static_cast<uint8_t>(ch);
        ++frame_.cursorColumn;
    }
}

void Grid::plainLineEnd() {
    frame_.cursorColumn = 1;
    if (frame_.cursorRow < kRows) {
        ++frame_.cursorRow;
    } else {
        // A terminal scrolls its whole screen, the bottom row included.
        scrollRows(frame_, 1, kRows, kPlainAttribute);
    }
}

void Grid::showCursor(bool visible, CursorShape shape) {
    frame_.cursorVisible = visible;
    frame_.cursorShape = shape;
}

int Grid::takeBeeps() { return std::exchange(beeps_, 0); }

}  // namespace zolt
