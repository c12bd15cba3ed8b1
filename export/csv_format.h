#pragma once
// The rows of tabulo04 --csv: UTF-8, fields separated by commas, a field
// quoted when it holds a comma, a double quote or a line end (its quotes
// doubled), rows ended by CR LF. A stored byte becomes the character the
// screen shows for it; NULs go, then trailing blanks. Header-only so the
// format is tested without the program around it.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "export/line_format.h"
#include "export/sheet_rows.h"
#include "storage/records.h"

namespace zolt::exporter::csv {

// At the start of each file: spreadsheet programs read it as UTF-8.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::string_view kRowEnd = "\r\n";

inline const std::vector<std::string> kBookHeader(kBookColumns.begin(), kBookColumns.end());
inline const std::vector<std::string> kUserHeader(kUserColumns.begin(), kUserColumns.end());

// A stored text's shown bytes appended as UTF-8: NULs dropped, trailing
// blanks trimmed, every other byte the UTF-8 of its code page 437 glyph.
inline void appendGlyph(std::string& out, unsigned char code) {
    if (code >= 0x20 && code < 0x7F) {
        out += static_cast<char>(code);  // printable ASCII is its own glyph
    } else if (code != 0) {
        out += cp437::glyph(code);
    }
}

inline void appendText(std::string& out, std::string_view stored) {
    for (unsigned char code : shownPart(stored)) appendGlyph(out, code);
}

inline std::string fieldText(std::string_view stored) {
    std::string utf8;
    appendText(utf8, stored);
    return utf8;
}

inline std::string quotedField(std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

inline std::string row(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ',';
        line += quotedField(fields[i]);
    }
    return line += kRowEnd;
}

// One cell appended to its row. A text is quoted when its stored bytes hold
// a comma or a double quote: no other byte's glyph is one of the characters
// that need quoting (line ends have pictures of their own).
inline void appendCell(std::string& line, const Cell& cell) {
    switch (cell.kind) {
    case Cell::Kind::empty: return;
    case Cell::Kind::number: {
        char digits[8];
        const auto end = std::to_chars(digits, digits + sizeof digits, cell.number).ptr;
        line.append(digits, end);
        return;
    }
    case Cell::Kind::text: break;
    }
    const std::string_view shown = shownPart(cell.stored);
    // Most fields are printable ASCII with nothing to quote: the bytes as they are.
    bool plain = true;
    bool quoted = false;
    for (unsigned char code : shown) {
        plain = plain && code >= 0x20 && code < 0x7F;
        quoted = quoted || code == ',' || code == '"';
    }
    if (plain && !quoted) {
        line += shown;
        return;
    }
    if (!quoted) {
        appendText(line, shown);
        return;
    }
    line += '"';
    for (unsigned char code : shown) {
        if (code == '"') line += '"';
        appendGlyph(line, code);
    }
    line += '"';
}

// The cells of a record as one row in one buffer, fields read in place.
template <class Cells>
std::string rowOf(Cells&& cells) {
    std::string line;
    line.reserve(256);  // a row of either file and its quotes in one allocation, but for odd glyphs
    bool first = true;
    cells([&](const Cell& cell) {
        if (!first) line += ',';
        first = false;
        appendCell(line, cell);
    });
    return line += kRowEnd;
}

// See bookCells: a borrower that could not be read is nullopt.
inline std::string bookRow(const BookRecord& book, const std::optional<UserRecord>& borrower) {
    return rowOf([&](auto&& emit) { bookCells(book, borrower ? &*borrower : nullptr, emit); });
}

inline std::string userRow(const UserRecord& user) {
    return rowOf([&](auto&& emit) { userCells(user, emit); });
}

}  // namespace zolt::exporter::csv
