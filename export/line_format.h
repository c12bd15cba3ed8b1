#pragma once
// The lines of the text export: one record per line, the fields in record
// order joined by the separator, CR LF at the end. Kept header-only so the
// format is tested without the program around it.
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/records.h"

namespace zolt::exporter {

// The separator the user's choice selects: 1-4 give # $ % |, anything else
// (0, 5, 2.5) none, so the fields follow each other directly.
inline std::string_view separatorFor(float choice) {
    if (choice == 1.0f) return "#";
    if (choice == 2.0f) return "$";
    if (choice == 3.0f) return "%";
    if (choice == 4.0f) return "|";
    return "";
}

// Decimal digits, a minus sign only for a negative value: -5, 0, 12.
inline std::string integerFieldText(int16_t value) { return std::to_string(value); }

// Only blanks (32) go; NULs of a slot beyond the end and leading blanks stay.
inline std::string_view withoutTrailingSpaces(std::string_view text) {
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

inline constexpr std::string_view kLineEnd = "\r\n";

// Every field in record order, joined by the separator: integers as decimal
// digits, texts without their trailing blanks; CR LF at the end.
template <class Record>
std::string recordLine(const Record& record, std::string_view separator) {
    std::string line;
    line.reserve(sizeof record.bytes + 16);  // every field and its separator, in one allocation
    bool first = true;
    for (const Field& field : Record::kFields) {
        if (!first) line += separator;
        first = false;
        if (field.kind == Field::Kind::integer) {
            line += integerFieldText(record.integer(field));
        } else {
            line += withoutTrailingSpaces(record.view(field));
        }
    }
    line += kLineEnd;
    return line;
}

// code, title, author, classification, publisher, borrower, loanDate; CR LF.
inline std::string bookLine(const BookRecord& book, std::string_view separator) { return recordLine(book, separator); }

// code, surname, name, phone, address (record order, not screen order); CR LF.
inline std::string userLine(const UserRecord& user, std::string_view separator) { return recordLine(user, separator); }

}  // namespace zolt::exporter
