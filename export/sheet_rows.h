#pragma once
// The rows both exports without questions share, the CSV file and the
// workbook: their columns and each record's cells, read in place from the
// record. A cell is a number (a code), a stored text or empty. Header-only
// so the rows are tested without the program around them.
#include <cstdint>
#include <string_view>
#include <vector>

#include "storage/records.h"

namespace zolt::exporter {

struct Cell {
    enum class Kind { number, text, empty };
    Kind kind = Kind::empty;
    int16_t number = 0;
    std::string_view stored;  // the record's bytes (code page 437), trailing blanks and NULs still there
};

inline const std::vector<std::string_view> kBookColumns{
    "Codice", "Titolo", "Autore", "Classificazione", "Editore",
    "Codice utente", "Cognome utente", "Nome utente", "Data del prestito"};
inline const std::vector<std::string_view> kUserColumns{"Codice", "Cognome", "Nome", "Telefono", "Indirizzo"};

template <class Record>
Cell cellOf(const Record& record, const Field& field) {
    if (field.kind == Field::Kind::integer) return {Cell::Kind::number, record.integer(field), {}};
    return {Cell::Kind::text, 0, record.view(field)};
}

// A book, then its borrower's code, surname and name (from the borrower's
// own record, read from the slot the book holds) and the loan date; all of
// these empty for a book not lent (borrower slot 0). A slot that no record
// can be read from (below 1, borrower null) leaves the borrower's cells empty.
template <class Emit>
void bookCells(const BookRecord& book, const UserRecord* borrower, Emit&& emit) {
    // The book's own fields up to the borrower slot, in record order.
    for (const Field& field : BookRecord::kFields) {
        if (field == BookRecord::Fields::borrower) break;
        emit(cellOf(book, field));
    }
    const bool lent = book.borrower() != 0;
    const bool named = lent && borrower != nullptr;
    emit(named ? cellOf(*borrower, UserRecord::Fields::code) : Cell{});
    emit(named ? cellOf(*borrower, UserRecord::Fields::surname) : Cell{});
    emit(named ? cellOf(*borrower, UserRecord::Fields::name) : Cell{});
    emit(lent ? cellOf(book, BookRecord::Fields::loanDate) : Cell{});
}

// Record order, as the text export: code, surname, name, phone, address.
template <class Emit>
void userCells(const UserRecord& user, Emit&& emit) {
    for (const Field& field : UserRecord::kFields) emit(cellOf(user, field));
}

// The bytes of a stored text that are shown: up to the last one that is
// neither a blank nor a NUL (NULs inside are skipped by whoever reads them).
inline std::string_view shownPart(std::string_view stored) {
    std::size_t end = stored.size();
    while (end > 0 && (stored[end - 1] == ' ' || stored[end - 1] == '\0')) --end;
    return stored.substr(0, end);
}

}  // namespace zolt::exporter
