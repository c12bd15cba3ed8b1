#include "migrate/migrate_books.h"

#include <cstdint>

#include "console/console.h"
#include "migrate/book_mapping.h"
#include "storage/data_folder.h"
#include "storage/file_copy.h"
#include "storage/record_file.h"
#include "storage/records.h"
#include "storage/slot_scan.h"

namespace zolt::migration {

void migrateBooks() {
    OpenRecordFile f(paths::legacyBooks);
    const OpenRecordFile g(paths::books);
    // Before the first write: the book file as it was, kept whole beside it.
    // A copy that fails ends the migration here, the book file untouched.
    copyFile(paths::books, paths::booksBackup);
    // A copy of the data files (copia04) waits for the whole migration. Taken
    // after the backup, whose own descriptor of the file is closed by then
    // (closing one would drop a classic record lock).
    RecordFile::lockWhole(g.number());

    LegacyBookRecord source;
    // The code-0 record is written too.
    scanData(1, readingInto(f.number(), source), [&](int64_t n, bool) {
        // A step boundary per slot: F8 leaves slots 1..n-1 converted, the rest as it was.
        console().step();
        RecordFile::write(g.number(), n, migratedBook(source).data());
        return false;
    });

    // On the disk before the program says the conversion is done.
    RecordFile::sync(g.number());
    // Not at the scope's end: the source first, then the book file (its close ends its whole-file lock).
    f.close();
}

}  // namespace zolt::migration
