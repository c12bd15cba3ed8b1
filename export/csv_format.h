#pragma once
// The rows of tabulo04 --csv: UTF-8, fields separated by commas, a field
// quoted when it holds a comma, a double quote or a line end (its quotes
// doubled), rows ended by CR LF. A stored byte becomes the character the
// screen shows for it; NULs go, then trailing blanks. Header-only so the
// format is tested without the program around it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "export/line_format.h"
#include "storage/records.h"

namespace zolt::exporter::csv {

// At the start of each file: spreadsheet programs read it as UTF-8.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::string_view kRowEnd = "\r\n";

inline const std::vector<std::string> kBookHeader{
    "Codice", "Titolo", "Autore", "Classificazione", "Editore",
    "Codice utente", "Cognome utente", "Nome utente", "Data del prestito"};
inline const std::vector<std::string> kUserHeader{"Codice", "Cognome", "Nome", "Telefono", "Indirizzo"};

// A stored text field as UTF-8: NULs dropped, trailing blanks trimmed, every
// other byte the UTF-8 of its code page 437 glyph.
inline std::string fieldText(std::string_view stored) {
    std::string kept;
    for (char c : stored)
        if (c != '\0') kept += c;
    std::string utf8;
    for (unsigned char code : withoutTrailingSpaces(kept)) utf8 += cp437::glyph(code);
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

// One field of a record as it stands in a row: an integer's digits, a text as fieldText gives it.
template <class Record>
std::string cellOf(const Record& record, const Field& field) {
    return field.kind == Field::Kind::integer ? integerFieldText(record.integer(field)) : fieldText(record.text(field));
}

// A book, then its borrower's code, surname and name (from the borrower's
// own record, read from the slot the book holds) and the loan date; all of
// these empty for a book not lent (borrower slot 0). A slot that no record
// can be read from (below 1) leaves the borrower's fields empty.
inline std::string bookRow(const BookRecord& book, const std::optional<UserRecord>& borrower) {
    // The book's own fields up to the borrower slot, in record order.
    std::vector<std::string> fields;
    for (const Field& field : BookRecord::kFields) {
        if (field == BookRecord::Fields::borrower) break;
        fields.push_back(cellOf(book, field));
    }
    const bool lent = book.borrower() != 0;
    fields.push_back(lent && borrower ? integerFieldText(borrower->code()) : "");
    fields.push_back(lent && borrower ? fieldText(borrower->surname()) : "");
    fields.push_back(lent && borrower ? fieldText(borrower->name()) : "");
    fields.push_back(lent ? fieldText(book.loanDate()) : "");
    return row(fields);
}

// Record order, as the text export: code, surname, name, phone, address.
inline std::string userRow(const UserRecord& user) {
    std::vector<std::string> fields;
    for (const Field& field : UserRecord::kFields) fields.push_back(cellOf(user, field));
    return row(fields);
}

}  // namespace zolt::exporter::csv
