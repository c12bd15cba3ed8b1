#pragma once
// A version 0.3 book record in the version 0.4 layout: the classification
// widens from 5 to 10 bytes (the 5 old ones, then 5 blanks) and every later
// field moves 5 bytes on. No byte is trimmed, translated or checked.
#include <cstddef>

#include "storage/records.h"

namespace zolt::migration {

inline BookRecord migratedBook(const LegacyBookRecord& legacy) {
    static_assert(LegacyBookRecord::kFields.size() == BookRecord::kFields.size());
    BookRecord book;
    for (std::size_t i = 0; i < BookRecord::kFields.size(); ++i) {
        const Field& from = LegacyBookRecord::kFields[i];
        const Field& to = BookRecord::kFields[i];
        // Integers keep their two bytes; a text is copied byte for byte and
        // a wider field filled with blanks.
        if (from.kind == Field::Kind::integer) {
            book.setInteger(to, legacy.integer(from));
        } else {
            book.setText(to, legacy.text(from));
        }
    }
    return book;
}

}  // namespace zolt::migration
