#include "export/csv_export.h"

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "console/cp437.h"
#include "console/error_table.h"
#include "export/csv_format.h"
#include "export/export_files.h"
#include "storage/drive.h"
#include "storage/record_file.h"
#include "storage/records.h"

namespace zolt::exporter {
namespace {

constexpr int kFailureStatus = 1;

// The file being written, for the line that reports a failure.
std::string_view writing;

void writeError(const std::string& line) {
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t r = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (r <= 0) break;
        done += static_cast<std::size_t>(r);
    }
}

std::string utf8(std::string_view cp437Text) {
    std::string out;
    for (unsigned char code : cp437Text) out += cp437::glyph(code);
    return out;
}

// No terminal, no key to wait for: one line, the files closed (which drops
// the CSV file being written), status 1.
[[noreturn]] void reportFailure(int errorNumber, std::source_location, std::string_view note) {
    std::string line = "tabulo04 --csv: " + utf8(errorText(errorNumber));
    if (!note.empty()) {
        line += ": " + std::string(note);
    } else if (!writing.empty()) {
        HostPath host = resolvePath(writing);
        line += " durante l'esportazione in " + (host.path.empty() ? std::string(writing) : host.path);
    }
    writeError(line + "\n");
    closeAllFiles();
    _exit(kFailureStatus);
}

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
    writing = paths::booksCsv;
    const int books = nextFreeFileNumber();
    RecordFile::open(paths::books, books);
    const int users = nextFreeFileNumber();
    RecordFile::open(paths::users, users);
    const int out = beginCsv(paths::booksCsv, csv::kBookHeader);
    BookRecord book;
    for (int64_t n = 1;; ++n) {
        RecordFile::read(books, n, book.data());
        if (endsData(book.code())) break;
        std::optional<UserRecord> borrower;
        if (book.borrower() >= 1) {
            borrower.emplace();
            RecordFile::read(users, book.borrower(), borrower->data());
        }
        TextOutputFile::write(out, csv::bookRow(book, borrower));
    }
    RecordFile::close(books);
    RecordFile::close(users);
    TextOutputFile::close(out);
}

void exportUsers() {
    writing = paths::usersCsv;
    const int users = nextFreeFileNumber();
    RecordFile::open(paths::users, users);
    const int out = beginCsv(paths::usersCsv, csv::kUserHeader);
    UserRecord user;
    for (int64_t n = 1;; ++n) {
        RecordFile::read(users, n, user.data());
        if (endsData(user.code())) break;
        TextOutputFile::write(out, csv::userRow(user));
    }
    RecordFile::close(users);
    TextOutputFile::close(out);
}

}  // namespace

int runCsvExport() {
    setStorageFailureHandler(&reportFailure);
    try {
        removeLeftovers();
        exportBooks();
        exportUsers();
    } catch (const std::bad_alloc&) {
        reportFailure(error::outOfMemory, std::source_location::current(), {});
    }
    closeAllFiles();
    return 0;
}

}  // namespace zolt::exporter
