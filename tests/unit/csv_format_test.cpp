// The fields of tabulo04 --csv: what a stored text becomes, and when it is quoted.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "export/csv_format.h"

namespace {

using namespace zolt::exporter::csv;
using namespace std::string_literals;

struct TextCase {
    const char* what;
    std::string stored;
    std::string csv;
};

TEST(CsvFormat, StoredBytesBecomeTheirScreenGlyphs) {
    const TextCase cases[] = {
        {"trailing blanks go", "Rossi     ", "Rossi"},
        {"leading and inner blanks stay", "  Via  Roma", "  Via  Roma"},
        {"NULs go, wherever they are", "A\0B\0\0\0"s, "AB"},
        {"blanks before NULs go too", "Zeno  \0\0"s, "Zeno"},
        {"a field of NULs is empty", std::string(8, '\0'), ""},
        {"accented letters", "Citt\x85 \x8A", "Città è"},
        {"control codes show their pictures", "\x01\x0D\x0A", "\u263A\u266A\u25D9"},
        {"255 is a no-break space, not a blank", "x\xFF", "x\u00A0"},
        {"box characters", "\xC9\xCD\xBB", "╔═╗"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(fieldText(c.stored), c.csv) << c.what;
}

TEST(CsvFormat, QuotesOnlyWhereAFieldNeedsThem) {
    const TextCase cases[] = {
        {"plain", "Il nome", "Il nome"},
        {"empty", "", ""},
        {"comma", "Uno, nessuno", "\"Uno, nessuno\""},
        {"quote, doubled", "Il \"nome\"", "\"Il \"\"nome\"\"\""},
        {"line ends", "a\r\nb", "\"a\r\nb\""},
        {"a quote alone", "\"", "\"\"\"\""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(quotedField(c.stored), c.csv) << c.what;
    EXPECT_EQ(row({"1", "a,b", ""}), "1,\"a,b\",\r\n");
}

// A record's text cell as its row holds it, whichever way the bytes go:
// as they are, glyph by glyph, quoted, or both.
TEST(CsvFormat, ATextCellReadInPlace) {
    const TextCase cases[] = {
        {"plain ASCII", "Il nome   ", "Il nome"},
        {"a comma", "Uno, nessuno ", "\"Uno, nessuno\""},
        {"a quote", "Il \"nome\"", "\"Il \"\"nome\"\"\""},
        {"an accented letter", "Citt\x85 ", "Città"},
        {"an accented letter and a comma", "Citt\x85, \x8A", "\"Città, è\""},
        {"a NUL inside, a comma, NULs at the end", "A\0,B\0\0"s, "\"A,B\""},
        {"a control code's picture and a quote", "\x01\"", "\"\u263A\"\"\""},
        {"blanks and NULs only", "  \0 \0"s, ""},
        {"a tilde and DEL", "~\x7F", "~\u2302"},
    };
    for (const TextCase& c : cases) {
        std::string line;
        appendCell(line, {zolt::exporter::Cell::Kind::text, 0, c.stored});
        EXPECT_EQ(line, c.csv) << c.what;
    }
    std::string numbers;
    appendCell(numbers, {zolt::exporter::Cell::Kind::number, -32768, {}});
    appendCell(numbers, {zolt::exporter::Cell::Kind::empty, 0, {}});
    appendCell(numbers, {zolt::exporter::Cell::Kind::number, 0, {}});
    EXPECT_EQ(numbers, "-327680");
}

TEST(CsvFormat, ABookNotLentHasNoBorrowerNorDate) {
    zolt::BookRecord book;
    book.setCode(3);
    book.setTitle("T");
    book.setLoanDate("01/01/99");  // a date left behind by a loan given back
    EXPECT_EQ(bookRow(book, std::nullopt), "3,T,,,,,,,\r\n");
    book.setBorrower(-4);  // lent to a slot no record can be read from
    EXPECT_EQ(bookRow(book, std::nullopt), "3,T,,,,,,,01/01/99\r\n");
}

}  // namespace
