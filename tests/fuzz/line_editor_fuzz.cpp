// The line editor driven by any key values: the line never grows past 255
// characters, and whatever the editing did, the screen shows the line from
// where typing started (blanks after it where it once reached further),
// also when the line grew from the last rows and scrolled the screen.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "console/grid.h"
#include "console/line_editor.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr int kStartRows[] = {1, 24, 25};

// The line's characters stand in the grid from (firstRow, startColumn), its
// later row-long pieces from restRow on.
bool shownFrom(const zolt::Frame& frame, const std::string& line, int startColumn, int firstRow, int restRow) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const std::size_t cell = static_cast<std::size_t>(startColumn - 1) + i;
        const int piece = static_cast<int>(cell / zolt::kColumns);
        const int row = piece == 0 ? firstRow : restRow + piece - 1;
        if (row < 1 || row > zolt::kRows) return false;
        if (frame.at(row, static_cast<int>(cell % zolt::kColumns) + 1).code != static_cast<uint8_t>(line[i]))
            return false;
    }
    return true;
}

}  // namespace

// Byte 0 picks the start row (1, 24 or 25), byte 1 the start column; then
// each byte is a key: 0 takes the next byte as a scan code (a key without a
// character), 0x1c is Ctrl+Break, any other byte is that character key.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    zolt::Grid grid;
    const int startRow = kStartRows[data[0] % 3];
    const int startColumn = 1 + data[1] % zolt::kColumns;
    grid.locate(startRow, startColumn);
    std::size_t at = 2;
    zolt::LineEditor editor(grid, [&]() -> std::optional<zolt::Key> {
        if (at >= size) return std::nullopt;
        const uint8_t b = data[at++];
        if (b == 0x1c) return zolt::Key{.ctrlBreak = true};
        if (b == 0) {
            const uint8_t scan = at < size ? data[at++] : 0;
            return zolt::Key::scanCode(scan);
        }
        return zolt::Key::character(b);
    });
    std::string line;
    editor.edit(line);
    FUZZ_CHECK(line.size() <= zolt::LineEditor::kMaxLength);
    const zolt::Frame& frame = grid.frame();
    FUZZ_CHECK(!frame.cursorVisible);
    FUZZ_CHECK(frame.cursorRow >= 1 && frame.cursorRow <= zolt::kRows);
    FUZZ_CHECK(frame.cursorColumn >= 1 && frame.cursorColumn <= zolt::kColumns + 1);

    if (startRow == 1) {
        // 255 characters from any column of row 1 never reach row 24: no
        // scroll, and every cell the line ever covered shows it or a blank.
        const std::size_t start = static_cast<std::size_t>(startColumn - 1);
        for (std::size_t i = 0; start + i < 6 * zolt::kColumns; ++i) {
            const uint8_t expected = i < line.size() ? static_cast<uint8_t>(line[i]) : ' ';
            FUZZ_CHECK(frame.cells[start + i].code == expected);
        }
        return 0;
    }
    // From row 24 each new row scrolls the line up; from row 25 the first
    // piece stays there and the others come up from row 24. A line of 255
    // characters takes at most 5 rows.
    bool shown = false;
    for (int rest = 20; rest <= 25 && !shown; ++rest)
        shown = startRow == 24 ? shownFrom(frame, line, startColumn, rest - 1, rest)
                               : shownFrom(frame, line, startColumn, 25, rest);
    FUZZ_CHECK(shown);
    return 0;
}
