// The one walk over a file's data: which slots a scan visits, where it
// stops, and what it gives back.
#include "storage/slot_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/data_folder.h"
#include "storage/failure.h"
#include "storage/record_file.h"
#include "storage/records.h"
#include "storage_failures.h"
#include "tests/support/record_fixtures.h"

namespace zolt {
namespace {

struct ScanCase {
    const char* name;
    std::vector<int16_t> codes;  // the books in slots 1, 2, ...
    int64_t first;
    int16_t stopAt;              // the code whose visit stops the scan; 0: none
    std::vector<int64_t> visited;
    std::optional<int64_t> result;
};
void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.name; }

const ScanCase kScanCases[] = {
    // The file's end reads as zeros: the slot after the last record ends the data.
    {"ToTheEndOfTheFile", {5, 6, 7}, 1, -1, {1, 2, 3, 4}, std::nullopt},
    {"ToTheFirstCodeZero", {5, 0, 7}, 1, -1, {1, 2}, std::nullopt},
    {"AnEmptyFileHasOnlyTheEnd", {}, 1, -1, {1}, std::nullopt},
    {"StopsWhereTheVisitSays", {5, 6, 7}, 1, 6, {1, 2}, 2},
    {"FromALaterSlot", {5, 6, 7}, 2, -1, {2, 3, 4}, std::nullopt},
    {"AVisitMayStopOnTheEndRecord", {5, 6}, 1, 0, {1, 2, 3}, 3},
    {"NegativeCodesAreData", {-3, 6}, 1, -1, {1, 2, 3}, std::nullopt},
};

class SlotScan : public ::testing::TestWithParam<ScanCase> {
protected:
    void SetUp() override { setStorageFailureHandler(testing::throwingHandler); }
    test::StorageDrive drive;
};

TEST_P(SlotScan, VisitsTheDataAndTheRecordThatEndsIt) {
    const ScanCase& c = GetParam();
    std::vector<BookRecord> books;
    for (int16_t code : c.codes) books.push_back(test::book(code, "Titolo"));
    drive.write("biblio.004", test::slotFile(books));
    RecordFile::open(paths::books, 1);

    BookRecord book;
    std::vector<int64_t> visited;
    const std::optional<int64_t> result = scanData(c.first, readingInto(1, book), [&](int64_t slot, bool atEnd) {
        visited.push_back(slot);
        EXPECT_EQ(atEnd, endsData(book.code())) << "slot " << slot;
        return book.code() == c.stopAt;
    });
    EXPECT_EQ(visited, c.visited);
    EXPECT_EQ(result, c.result);
}

INSTANTIATE_TEST_SUITE_P(Scans, SlotScan, ::testing::ValuesIn(kScanCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace zolt
