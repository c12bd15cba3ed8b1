#include "export/csv_export.h"

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/error_numbers.h"
#include "export/batch_export.h"
#include "export/csv_format.h"
#include "storage/data_folder.h"
#include "storage/file_table.h"
#include "storage/record_file.h"
#include "storage/records.h"
#include "storage/slot_scan.h"
#include "storage/text_output.h"

namespace zolt::exporter {
namespace {

// The CSV file under the next free number, begun with the mark and the header row.
int beginCsv(std::string_view path, const std::vector<std::string>& header) {
    const int out = nextFreeFileNumber();
    TextOutputFile::open(path, out);
    TextOutputFile::write(out, csv::kByteOrderMark);
    TextOutputFile::write(out, csv::row(header));
    return out;
}

// Only the entries: the record that ends the data is not a row.
void exportBooks() {
    batch::nowWriting(paths::booksCsv);
    OpenRecordFile books(paths::books);
    OpenRecordFile users(paths::users);
    const int out = beginCsv(paths::booksCsv, csv::kBookHeader);
    BookRecord book;
    std::optional<UserRecord> borrower;
    scanData(1, readingInto(books.number(), book), [&](int64_t, bool atEnd) {
        if (atEnd) return false;
        borrower.reset();
        if (book.borrower() >= 1) {
            borrower.emplace();
            RecordFile::read(users.number(), book.borrower(), borrower->data());
        }
        TextOutputFile::write(out, csv::bookRow(book, borrower));
        return false;
    });
    // Not at the scope's end: the databases are closed first, in their order, then the CSV put in place.
    books.close();
    users.close();
    TextOutputFile::close(out);
}

void exportUsers() {
    batch::nowWriting(paths::usersCsv);
    OpenRecordFile users(paths::users);
    const int out = beginCsv(paths::usersCsv, csv::kUserHeader);
    UserRecord user;
    scanData(1, readingInto(users.number(), user), [&](int64_t, bool atEnd) {
        if (!atEnd) TextOutputFile::write(out, csv::userRow(user));
        return false;
    });
    // Not at the scope's end: the database is closed first, then the CSV put in place.
    users.close();
    TextOutputFile::close(out);
}

}  // namespace

int runCsvExport() {
    batch::begin("--csv");
    try {
        exportBooks();
        exportUsers();
    } catch (const std::bad_alloc&) {
        batch::fail(error::outOfMemory);
    }
    return batch::finish();
}

}  // namespace zolt::exporter
