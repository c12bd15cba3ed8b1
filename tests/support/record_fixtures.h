#pragma once
// Small database files for the tests: records built field by field, laid
// out in slots as the programs lay them out, and a check for the lines of a
// transcript.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "storage/record_file.h"
#include "storage/records.h"

namespace zolt::test {

template <class Book>
Book bookOf(int16_t code, std::string_view title, std::string_view author = "", std::string_view classification = "",
            std::string_view publisher = "", int16_t borrower = 0, std::string_view loanDate = "") {
    Book b;
    b.setCode(code);
    b.setTitle(title);
    b.setAuthor(author);
    b.setClassification(classification);
    b.setPublisher(publisher);
    b.setBorrower(borrower);
    b.setLoanDate(loanDate);
    return b;
}

inline BookRecord book(int16_t code, std::string_view title, std::string_view author = "",
                       std::string_view classification = "", std::string_view publisher = "", int16_t borrower = 0,
                       std::string_view loanDate = "") {
    return bookOf<BookRecord>(code, title, author, classification, publisher, borrower, loanDate);
}

inline LegacyBookRecord legacyBook(int16_t code, std::string_view title, std::string_view author = "",
                                   std::string_view classification = "", std::string_view publisher = "",
                                   int16_t borrower = 0, std::string_view loanDate = "") {
    return bookOf<LegacyBookRecord>(code, title, author, classification, publisher, borrower, loanDate);
}

inline UserRecord user(int16_t code, std::string_view surname, std::string_view name = "",
                       std::string_view phone = "", std::string_view address = "") {
    UserRecord u;
    u.setCode(code);
    u.setSurname(surname);
    u.setName(name);
    u.setPhone(phone);
    u.setAddress(address);
    return u;
}

template <class Record>
std::string recordBytes(const Record& record) {
    return {reinterpret_cast<const char*>(record.bytes.data()), Record::kSize};
}

// Where a slot file ends: right after its last record, as the programs lay
// a file out, or with the last slot whole, its tail included.
enum class LastSlot { cut, whole };

// Records in slots 1, 2, ...: each at (n - 1) * 128. The slot tails hold
// `tail` (a mark that no write may touch, or zeros).
template <class Record>
std::string slotFile(const std::vector<Record>& records, char tail = '\0', LastSlot last = LastSlot::cut) {
    std::string bytes;
    for (std::size_t i = 0; i < records.size(); ++i) {
        bytes.resize(i * RecordFile::kSlotSize, tail);
        bytes += recordBytes(records[i]);
    }
    if (last == LastSlot::whole && !records.empty()) bytes.resize(records.size() * RecordFile::kSlotSize, tail);
    return bytes;
}

// The L bytes of slot n (from 1) of a file's bytes; zeros beyond its end, as
// the programs read it.
inline std::string slotOf(const std::string& file, std::size_t n, std::size_t length) {
    const std::size_t start = (n - 1) * RecordFile::kSlotSize;
    std::string bytes = start < file.size() ? file.substr(start, length) : std::string{};
    bytes.resize(length, '\0');
    return bytes;
}

inline std::string nuls(std::size_t n) { return std::string(n, '\0'); }

// Each line once, in this order, somewhere in the text.
inline ::testing::AssertionResult hasLinesInOrder(const std::string& text, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const std::string& line : lines) {
        const std::size_t found = text.find(line, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing \"" << line << "\" after offset " << at << " in:\n"
                                               << text;
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

// The last line of a transcript, without its line end.
inline std::string lastLine(std::string text) {
    if (text.ends_with('\n')) text.pop_back();
    const std::size_t start = text.rfind('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

}  // namespace zolt::test
