// Arbitrary records on the screen: the fields of a book and of its borrower,
// whatever their bytes, written to the grid as the book screen writes them,
// then sent to a terminal (libvterm) as a whole repaint and as the change to
// the next book. The terminal shows the grid cell for cell, glyph and
// colours, and receives no escape sequence but the renderer's own. The
// export's lines and the migration's mapping take the same bytes.
#include <vterm.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/grid.h"
#include "console/render.h"
#include "console/text.h"
#include "export/csv_format.h"
#include "export/line_format.h"
#include "migrate/book_mapping.h"
#include "storage/records.h"
#include "tests/support/escape_check.h"
#include "tests/support/product_texts.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// One CSV row read back by the rules of RFC 4180: fields split at commas
// outside quotes, "" inside quotes a quote, the row ended by CR LF and
// holding no other line end outside quotes; nullopt when it breaks them.
std::optional<std::vector<std::string>> readCsvRow(std::string_view row) {
    if (!row.ends_with("\r\n")) return std::nullopt;
    row.remove_suffix(2);
    std::vector<std::string> fields(1);
    std::size_t i = 0;
    while (i <= row.size()) {
        if (i < row.size() && row[i] == '"' && fields.back().empty()) {
            for (++i;; ++i) {
                if (i >= row.size()) return std::nullopt;
                if (row[i] != '"') {
                    fields.back() += row[i];
                } else if (i + 1 < row.size() && row[i + 1] == '"') {
                    fields.back() += '"';
                    ++i;
                } else {
                    break;
                }
            }
            ++i;
            if (i < row.size() && row[i] != ',') return std::nullopt;
        }
        if (i == row.size()) break;
        if (row[i] == ',') {
            fields.emplace_back();
        } else if (row[i] == '\r' || row[i] == '\n' || row[i] == '"') {
            return std::nullopt;
        } else {
            fields.back() += row[i];
        }
        ++i;
    }
    return fields;
}

// Every byte of a text is either dropped (NUL, a trailing blank) or its glyph.
std::string expectedCell(const std::string& stored) { return zolt::exporter::csv::fieldText(stored); }

template <class Record>
Record recordFrom(const uint8_t* data, std::size_t size, std::size_t at) {
    Record record;
    for (std::size_t i = 0; i < Record::kSize && at + i < size; ++i) record.bytes[i] = data[at + i];
    return record;
}

// The data area as the book screen writes it: rows 7 to 14, then the status line.
void showBook(zolt::Grid& g, const zolt::BookRecord& b, const zolt::UserRecord& u) {
    namespace texts = zolt::test::texts;
    g.setColor(7, 0);
    g.locate(7, 1);
    for (int row = 0; row < 8; ++row) g.writeText(std::string(71, ' '), true);
    g.locate(7, 1);
    g.writeText(texts::kCodeLabel);
    g.writeText(zolt::formatNumber(b.code()) + " ", true);
    g.writeText(texts::kTitleLabel);
    g.writeText(b.title(), true);
    g.writeText(texts::kAuthorLabel);
    g.writeText(b.author(), true);
    g.writeText(texts::kClassificationLabel);
    g.writeText(b.classification(), true);
    g.writeText(texts::kPublisherLabel);
    g.writeText(b.publisher(), true);
    g.writeText("", true);
    g.locate(13, 1);
    g.writeText(texts::kLentTo);
    g.writeText(zolt::formatNumber(u.code()) + " ");
    g.writeText(u.surname());
    g.writeText(" ");
    g.writeText(u.name(), true);
    g.writeText(texts::kLentFrom);
    g.writeText(b.loanDate(), true);
    g.locate(23, 2);
    g.writeText(std::string(77, ' '));
    g.takeBeeps();
}

constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int pcColour(const VTermColor& colour) {
    if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) return -1;
    const int index = colour.indexed.idx;
    return index < 8 ? kAnsiToPc[index] : kAnsiToPc[index - 8] + 8;
}

void checkTerminal(VTermScreen* screen, const zolt::Frame& frame) {
    for (int r = 1; r <= zolt::kRows; ++r) {
        for (int c = 1; c <= zolt::kColumns; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{r - 1, c - 1}, &cell);
            const zolt::Cell& want = frame.at(r, c);
            const char32_t shown = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
            FUZZ_CHECK(shown == zolt::cp437::codePoint(want.code));
            FUZZ_CHECK(pcColour(cell.fg) == (want.attribute & 15));
            FUZZ_CHECK(pcColour(cell.bg) == ((want.attribute >> 4) & 7));
            FUZZ_CHECK(bool(cell.attrs.blink) == bool(want.attribute & 128));
        }
    }
}

void send(VTerm* vt, const std::string& bytes) {
    FUZZ_CHECK(!zolt::test::foreignEscape(bytes));
    vterm_input_write(vt, bytes.data(), bytes.size());
}

}  // namespace

// Two books (112 bytes each) and a borrower (97 bytes); missing bytes are zeros.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto first = recordFrom<zolt::BookRecord>(data, size, 0);
    const auto second = recordFrom<zolt::BookRecord>(data, size, 112);
    const auto borrower = recordFrom<zolt::UserRecord>(data, size, 224);

    // One terminal for every run, reset to its power-on state each time.
    static VTerm* const vt = [] {
        VTerm* v = vterm_new(zolt::kRows, zolt::kColumns);
        vterm_set_utf8(v, 1);
        return v;
    }();
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);

    zolt::Grid grid;
    grid.clearScreen();
    showBook(grid, first, borrower);
    const zolt::Frame shown = grid.frame();
    zolt::Renderer renderer;
    send(vt, renderer.full(shown));
    checkTerminal(screen, shown);
    showBook(grid, second, borrower);
    send(vt, renderer.diff(shown, grid.frame()));
    checkTerminal(screen, grid.frame());

    // The same bytes through the export and the migration.
    const std::string line = zolt::exporter::bookLine(first, "#");
    FUZZ_CHECK(line.starts_with(std::to_string(first.code())) && line.ends_with("\r\n"));
    FUZZ_CHECK(zolt::exporter::userLine(borrower, "").ends_with("\r\n"));
    // And through the CSV export: a spreadsheet reads back every field as it was meant.
    namespace csv = zolt::exporter::csv;
    const auto bookCells = readCsvRow(csv::bookRow(first, borrower));
    FUZZ_CHECK(bookCells && bookCells->size() == csv::kBookHeader.size());
    const bool lent = first.borrower() != 0;
    const std::vector<std::string> expectedBook{
        std::to_string(first.code()),       expectedCell(first.title()),     expectedCell(first.author()),
        expectedCell(first.classification()), expectedCell(first.publisher()),
        lent ? std::to_string(borrower.code()) : "", lent ? expectedCell(borrower.surname()) : "",
        lent ? expectedCell(borrower.name()) : "",   lent ? expectedCell(first.loanDate()) : ""};
    FUZZ_CHECK(*bookCells == expectedBook);
    const auto userCells = readCsvRow(csv::userRow(borrower));
    FUZZ_CHECK(userCells && userCells->size() == csv::kUserHeader.size());
    FUZZ_CHECK((*userCells)[4] == expectedCell(borrower.address()));
    const auto legacy = recordFrom<zolt::LegacyBookRecord>(data, size, 0);
    const zolt::BookRecord migrated = zolt::migration::migratedBook(legacy);
    FUZZ_CHECK(migrated.code() == legacy.code() && migrated.title() == legacy.title() &&
               migrated.author() == legacy.author() && migrated.publisher() == legacy.publisher() &&
               migrated.borrower() == legacy.borrower() && migrated.loanDate() == legacy.loanDate() &&
               migrated.classification() == legacy.classification() + "     ");
    return 0;
}
