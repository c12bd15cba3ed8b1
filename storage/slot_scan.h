#pragma once
// The one walk over a file's data: slot after slot from a first one up to
// the record that ends the data (code 0; a slot beyond the end of the file
// reads as zeros and so ends it too). Every search, the export, the loan
// query and the migration walk their files this way.
//
//   BookRecord book;
//   const auto hit = scanData(1, readingInto(file, book), [&](int64_t slot, bool atEnd) {
//       return !atEnd && book.borrower() == wanted;  // true: stop here
//   });
#include <cstdint>
#include <optional>
#include <source_location>

#include "storage/record_file.h"
#include "storage/records.h"

namespace zolt {

// `read(slot)` brings the slot in and gives its code; `visit(slot, atEnd)`
// then sees it, the record that ends the data included (atEnd: it is the last
// one visited), and returns true to stop there. The result is the slot at
// which visit stopped the scan, or none when the data ended first.
template <class Read, class Visit>
std::optional<int64_t> scanData(int64_t first, Read&& read, Visit&& visit) {
    for (int64_t slot = first;; ++slot) {
        const bool atEnd = endsData(read(slot));
        if (visit(slot, atEnd)) return slot;
        if (atEnd) return std::nullopt;
    }
}

// The usual read of a scan: the slot of an open record file into `record`
// (any record type with data() and code()). A failing read is reported from
// `where`, the scan's caller.
template <class Record>
auto readingInto(int fileNumber, Record& record, std::source_location where = std::source_location::current()) {
    return [fileNumber, &record, where](int64_t slot) {
        RecordFile::read(fileNumber, slot, record.data(), where);
        return record.code();
    };
}

}  // namespace zolt
