// The workbook is built by libxlsxwriter in a memory file, then written
// through storage's own replacement of a whole file: the library writes to
// a file name of its own, which would bypass it.
#include "export/xlsx_export.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <xlsxwriter.h>

#include "common/error_numbers.h"
#include "export/batch_export.h"
#include "export/csv_format.h"
#include "export/sheet_rows.h"
#include "storage/data_folder.h"
#include "storage/file_table.h"
#include "storage/host_calls.h"
#include "storage/record_file.h"
#include "storage/records.h"
#include "storage/slot_scan.h"
#include "storage/text_output.h"

namespace zolt::exporter {
namespace {

// What a header needs beside its text: the filter's button.
constexpr double kFilterButtonWidth = 3;
// The widest column a sheet takes, in characters.
constexpr double kMaxColumnWidth = 255;

// The library reports its failures on standard error in lines of its own;
// ours is the one line of a failure, so they go nowhere while it works.
class LibraryQuiet {
public:
    LibraryQuiet() {
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~LibraryQuiet() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    LibraryQuiet(const LibraryQuiet&) = delete;
    LibraryQuiet& operator=(const LibraryQuiet&) = delete;

private:
    int saved_ = -1;
};

[[noreturn]] void failOn(lxw_error e, int hostError) {
    if (e == LXW_ERROR_MEMORY_MALLOC_FAILED || hostError == ENOMEM) batch::fail(error::outOfMemory);
    if (e == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
        batch::fail(error::overflow, "un foglio ha al massimo 1048575 righe di dati: per archivi pi\u00f9 grandi --csv");
    if (hostError == ENOSPC || hostError == EDQUOT || hostError == EFBIG) batch::fail(error::diskFull);
    batch::fail(error::deviceError);
}

void check(lxw_error e) {
    if (e != LXW_NO_ERROR) failOn(e, errno);
}

// Characters a text takes in a column: UTF-8 continuation bytes take none.
std::size_t widthOf(std::string_view utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

class Sheet {
public:
    Sheet(lxw_workbook* book, const char* name, const std::vector<std::string_view>& columns, lxw_format* header,
          lxw_format* text)
        : sheet_(workbook_add_worksheet(book, name)), text_(text), widths_(columns.size(), 0) {
        if (sheet_ == nullptr) failOn(LXW_ERROR_MEMORY_MALLOC_FAILED, errno);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::string title(columns[c]);
            check(worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(c), title.c_str(), header));
            widths_[c] = static_cast<double>(widthOf(title)) + kFilterButtonWidth;
        }
    }

    // The next row, cell by cell, as the cells of a record come.
    template <class Cells>
    void addRow(Cells&& cells) {
        ++row_;
        lxw_col_t column = 0;
        cells([&](const Cell& cell) {
            put(column, cell);
            ++column;
        });
    }

    // The header frozen and filtered, the columns wide enough for their text;
    // a text of digits is meant to be one, so the sheet does not flag it.
    void finish() {
        const auto last = static_cast<lxw_col_t>(widths_.size() - 1);
        worksheet_freeze_panes(sheet_, 1, 0);
        check(worksheet_autofilter(sheet_, 0, 0, row_, last));
        for (lxw_col_t c = 0; c <= last; ++c)
            check(worksheet_set_column(sheet_, c, c, std::min(widths_[c] + 1, kMaxColumnWidth), nullptr));
        check(worksheet_ignore_errors(sheet_, LXW_IGNORE_NUMBER_STORED_AS_TEXT, "A1:XFD1048576"));
    }

private:
    void put(lxw_col_t column, const Cell& cell) {
        switch (cell.kind) {
        case Cell::Kind::empty: return;
        case Cell::Kind::number: {
            check(worksheet_write_number(sheet_, row_, column, cell.number, nullptr));
            const std::string digits = std::to_string(cell.number);
            widths_[column] = std::max(widths_[column], static_cast<double>(digits.size()));
            return;
        }
        case Cell::Kind::text: break;
        }
        utf8_.clear();
        csv::appendText(utf8_, cell.stored);
        if (utf8_.empty()) return;
        // A string cell: the sheet never reads it as a number, a date or a formula.
        check(worksheet_write_string(sheet_, row_, column, utf8_.c_str(), text_));
        widths_[column] = std::max(widths_[column], static_cast<double>(widthOf(utf8_)));
    }

    lxw_worksheet* sheet_;
    lxw_format* text_;
    std::vector<double> widths_;
    lxw_row_t row_ = 0;
    std::string utf8_;
};

// Only the entries: the record that ends the data is not a row.
void addBooks(Sheet& sheet) {
    OpenRecordFile books(paths::books);
    OpenRecordFile users(paths::users);
    BookRecord book;
    UserRecord borrower;
    scanData(1, readingInto(books.number(), book), [&](int64_t, bool atEnd) {
        if (atEnd) return false;
        const bool readable = book.borrower() >= 1;
        if (readable) RecordFile::read(users.number(), book.borrower(), borrower.data());
        sheet.addRow([&](auto&& emit) { bookCells(book, readable ? &borrower : nullptr, emit); });
        return false;
    });
    // Not at the scope's end: both closed, in their order, before the sheet is finished.
    books.close();
    users.close();
    sheet.finish();
}

void addUsers(Sheet& sheet) {
    OpenRecordFile users(paths::users);
    UserRecord user;
    scanData(1, readingInto(users.number(), user), [&](int64_t, bool atEnd) {
        if (!atEnd) sheet.addRow([&](auto&& emit) { userCells(user, emit); });
        return false;
    });
    // Not at the scope's end: closed before the sheet is finished.
    users.close();
    sheet.finish();
}

// The workbook made whole in the memory file `fd`.
void buildWorkbook(int fd) {
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    lxw_workbook_options options{};
    // Rows go out as they are added: memory stays small whatever the files hold.
    options.constant_memory = LXW_TRUE;
    std::string tmpdir;
    if (const char* t = std::getenv("TMPDIR"); t != nullptr && *t != '\0') tmpdir = t;
    options.tmpdir = tmpdir.empty() ? nullptr : tmpdir.data();

    LibraryQuiet quiet;
    lxw_workbook* book = workbook_new_opt(name.c_str(), &options);
    if (book == nullptr) failOn(LXW_ERROR_MEMORY_MALLOC_FAILED, errno);
    lxw_format* header = workbook_add_format(book);
    lxw_format* text = workbook_add_format(book);
    if (header == nullptr || text == nullptr) failOn(LXW_ERROR_MEMORY_MALLOC_FAILED, errno);
    format_set_bold(header);
    format_set_num_format(header, "@");
    format_set_num_format(text, "@");

    Sheet books(book, "Libri", kBookColumns, header, text);
    addBooks(books);
    Sheet users(book, "Utenti", kUserColumns, header, text);
    addUsers(users);

    errno = 0;
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) failOn(closed, errno);
}

// The memory file's bytes through the replacement of "\zolt\archivio.xlsx".
void writeWorkbook(int fd) {
    const int out = nextFreeFileNumber();
    TextOutputFile::open(paths::workbook, out);
    std::vector<char> chunk(64 * 1024);
    for (off_t at = 0;;) {
        const ssize_t n = retried([&] { return ::pread(fd, chunk.data(), chunk.size(), at); });
        if (n < 0) batch::fail(error::deviceError);
        if (n == 0) break;
        TextOutputFile::write(out, std::string_view(chunk.data(), static_cast<std::size_t>(n)));
        at += n;
    }
    TextOutputFile::close(out);
}

}  // namespace

int runXlsxExport() {
    batch::begin("--xlsx");
    batch::nowWriting(paths::workbook);
    try {
        const int fd = ::memfd_create("archivio.xlsx", MFD_CLOEXEC);
        if (fd < 0) failOn(LXW_NO_ERROR, errno);
        buildWorkbook(fd);
        writeWorkbook(fd);
        ::close(fd);
    } catch (const std::bad_alloc&) {
        batch::fail(error::outOfMemory);
    }
    return batch::finish();
}

}  // namespace zolt::exporter
