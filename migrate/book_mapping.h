#pragma once
// A version 0.3 book record in the version 0.4 layout: the classification
// widens from 5 to 10 bytes (the 5 old ones, then 5 blanks) and every later
// field moves 5 bytes on. No byte is trimmed, translated or checked.
#include <algorithm>

#include "storage/records.h"

namespace zolt::migration {

inline BookRecord migratedBook(const LegacyBookRecord& legacy) {
    const auto& from = legacy.bytes;
    BookRecord book;
    auto& to = book.bytes;
    // code, title, author and the old classification sit at the same offsets.
    const auto head = from.begin() + LegacyBookRecord::kPublisher;
    std::copy(from.begin(), head, to.begin());
    std::fill(to.begin() + LegacyBookRecord::kPublisher, to.begin() + BookRecord::kPublisher, uint8_t{' '});
    // publisher, borrower, loanDate: unchanged, 5 bytes further on.
    std::copy(head, from.end(), to.begin() + BookRecord::kPublisher);
    return book;
}

}  // namespace zolt::migration
