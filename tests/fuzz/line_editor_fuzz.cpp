// The line editor driven by any key values: the line never grows past 255
// characters, and whatever the editing did, the screen shows the line from
// where typing started, blanks after it where it once reached further.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "console/grid.h"
#include "console/line_editor.h"
#include "tests/fuzz/fuzz_check.h"

// The first byte picks the start column; then each byte is a key: 0 takes
// the next byte as a scan code (a key without a character), 0x1c is
// Ctrl+Break, any other byte is that character key.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    zolt::Grid grid;
    const int startColumn = 1 + data[0] % 80;
    grid.locate(1, startColumn);
    std::size_t at = 1;
    zolt::LineEditor editor(grid, [&]() -> std::optional<zolt::Key> {
        if (at >= size) return std::nullopt;
        const uint8_t b = data[at++];
        if (b == 0x1c) return zolt::Key{.ctrlBreak = true};
        if (b == 0) {
            const uint8_t scan = at < size ? data[at++] : 0;
            return zolt::Key{.value = std::string{'\0', static_cast<char>(scan)}};
        }
        return zolt::Key{.value = std::string(1, static_cast<char>(b))};
    });
    std::string line;
    editor.edit(line);
    FUZZ_CHECK(line.size() <= zolt::LineEditor::kMaxLength);

    // 255 characters from any column of row 1 never reach row 24: no scroll.
    const zolt::Frame& frame = grid.frame();
    const std::size_t start = static_cast<std::size_t>(startColumn - 1);
    for (std::size_t i = 0; start + i < 6 * zolt::kColumns; ++i) {
        const uint8_t expected = i < line.size() ? static_cast<uint8_t>(line[i]) : ' ';
        FUZZ_CHECK(frame.cells[start + i].code == expected);
    }
    FUZZ_CHECK(!frame.cursorVisible);
    FUZZ_CHECK(frame.cursorRow >= 1 && frame.cursorRow <= zolt::kRows);
    FUZZ_CHECK(frame.cursorColumn >= 1 && frame.cursorColumn <= zolt::kColumns + 1);
    return 0;
}
