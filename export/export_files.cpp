#include "export/export_files.h"

#include <cstdint>
#include <string>

#include "console/console.h"
#include "export/line_format.h"
#include "storage/data_folder.h"
#include "storage/file_table.h"
#include "storage/record_file.h"
#include "storage/records.h"
#include "storage/slot_scan.h"
#include "storage/text_output.h"

namespace zolt::exporter {

namespace {

template <class Record, class LineBuilder>
void exportFile(std::string_view databasePath, std::string_view textPath, std::string_view separator,
                LineBuilder buildLine) {
    OpenRecordFile f(databasePath);
    const int g = nextFreeFileNumber();
    TextOutputFile::open(textPath, g);

    Record record;
    // The code-0 record's line is written too.
    scanData(1, readingInto(f.number(), record), [&](int64_t, bool) {
        // A step boundary per record, so F8 ends even a long export at once.
        console().step();
        // The whole line in one write: whatever is flushed on an emergency
        // exit ends at a line boundary.
        TextOutputFile::write(g, buildLine(record, separator));
        return false;
    });

    // Not at the scope's end: the database is closed first, then the text put in place.
    f.close();
    TextOutputFile::close(g);
}

}  // namespace

void exportBooks(std::string_view separator) {
    exportFile<BookRecord>(paths::books, paths::booksText, separator, bookLine);
}

void removeLeftovers() {
    TextOutputFile::removeLeftovers({paths::booksText, paths::usersText, paths::booksCsv, paths::usersCsv, paths::workbook});
}

void exportUsers(std::string_view separator) {
    exportFile<UserRecord>(paths::users, paths::usersText, separator, userLine);
}

}  // namespace zolt::exporter
