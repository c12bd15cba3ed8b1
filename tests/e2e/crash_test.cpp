// SIGKILL at random points: whatever moment a program dies at, every slot of
// its record file holds either its old record or a new one, whole, and the
// file's length is that of the slots written. The moments come from fixed
// seeds: a kill right after the n-th save of a run, once the n-th slot of a
// migration is written, once an export has written n bytes, n drawn between
// none and all of a whole run.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <vterm.h>

#include "tests/e2e/reliability.h"

namespace {

using zolt::test::Session;
using zolt::test::TempDrive;
namespace t = zolt::test;

constexpr unsigned kSeeds[] = {3, 17, 29, 41, 53, 67, 79, 97, 101, 113, 127, 131};
constexpr std::size_t kRecord = zolt::BookRecord::kSize;

std::string slotOf(const std::string& file, int slot) { return t::slotOf(file, static_cast<std::size_t>(slot), kRecord); }

int16_t codeOf(std::string_view record) {
    return static_cast<int16_t>(static_cast<uint8_t>(record[0]) | (static_cast<uint8_t>(record[1]) << 8));
}

std::string titleOf(std::string_view record) {
    return std::string(record.substr(zolt::BookRecord::kTitle, zolt::BookRecord::kTitleWidth));
}

std::string padded(std::string_view title) {
    std::string field(title);
    field.resize(zolt::BookRecord::kTitleWidth, ' ');
    return field;
}

// ---- a run of saves ----------------------------------------------------

constexpr int kBooks = 4;
constexpr int kSaves = 12;

std::string savedTitle(int i) { return "Salvataggio " + std::to_string(i); }
std::string newTitle(int i) { return "Nuovo " + std::to_string(i); }
int16_t newCode(int i) { return static_cast<int16_t>(1000 + i); }
bool isNewBook(int i) { return i % 4 == 3; }

// Typed ahead all at once: save i retitles the book shown and moves on with
// P (which stays on the last book), or, every fourth, adds a new book with
// N after the last one. X at the end: its question says the script is done.
std::string saveScript() {
    std::string keys;
    for (int i = 0; i < kSaves; ++i) {
        if (isNewBook(i))
            keys += "ns\r" + std::to_string(newCode(i)) + "\r" + newTitle(i) + "\r\r\r\r";
        else
            keys += "ms\r\r" + savedTitle(i) + "\r\r\r\r";
        keys += "Ss\r";
        if (!isNewBook(i)) keys += "p";
    }
    return keys + "x";
}

const std::string kScriptDone = t::kExitQuestion;

// Each slot holds a record the script can have written there, whole: an
// original book as it was or retitled; past the originals, a new book
// (code, title "Nuovo i" or a later retitle, the other text fields copied
// from the book shown before N, borrower and loan date zero).
testing::AssertionResult wholeRecords(const std::string& before, const std::string& after) {
    std::set<std::string> titles;
    for (int i = 0; i < kSaves; ++i) titles.insert(padded(isNewBook(i) ? newTitle(i) : savedTitle(i)));
    std::set<std::string> copiedFields;  // bytes 42..101 of the originals
    for (int slot = 1; slot <= kBooks; ++slot) copiedFields.insert(slotOf(before, slot).substr(42, 60));

    if (after.size() < before.size() || (after.size() - before.size()) % 128 != 0)
        return testing::AssertionFailure() << "file length " << after.size() << ", not that of whole slots";
    const int slots = static_cast<int>((after.size() - kRecord) / 128) + 1;
    for (int slot = 1; slot <= slots; ++slot) {
        const std::string record = slotOf(after, slot);
        bool whole;
        if (slot <= kBooks) {
            const std::string old = slotOf(before, slot);
            whole = record == old || (record.substr(0, 2) == old.substr(0, 2) && titles.contains(titleOf(record)) &&
                                      record.substr(42) == old.substr(42));
        } else {
            const int16_t code = codeOf(record);
            const int i = code - 1000;
            whole = i >= 0 && i < kSaves && isNewBook(i) && titles.contains(titleOf(record)) &&
                    copiedFields.contains(record.substr(42, 60)) && record.substr(102) == std::string(10, '\0');
        }
        if (!whole) return testing::AssertionFailure() << "slot " << slot << " is torn or foreign";
    }
    return testing::AssertionSuccess();
}

// Rows of the screen as the terminal showed it after the first `length`
// bytes the program wrote, as code page 437 text.
std::vector<std::string> rowsAfter(std::string_view raw, std::size_t length, std::initializer_list<int> rows) {
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt, raw.data(), length);
    std::vector<std::string> texts;
    for (int row : rows) {
        std::string utf8;
        for (int column = 0; column < 80; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{row - 1, column}, &cell);
            char32_t c = cell.chars[0] ? static_cast<char32_t>(cell.chars[0]) : U' ';
            char bytes[4];
            int n = 0;
            if (c < 0x80) {
                bytes[n++] = static_cast<char>(c);
            } else if (c < 0x800) {
                bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
                bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
                bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
            }
            utf8.append(bytes, static_cast<std::size_t>(n));
        }
        texts.push_back(t::cp437(utf8));
    }
    vterm_free(vt);
    return texts;
}

// How much of the output had gone out when the text last came to show on
// the message row: the renderer need not send it as it is (blanks may be
// moved over, letters already there kept), so the output is read back after
// each letter. npos when it never showed.
std::size_t lastShownAfter(std::string_view raw, std::string_view text) {
    constexpr int kMessageRow = 23;
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    auto showing = [&] {
        std::string row;
        for (int column = 0; column < 80; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{kMessageRow - 1, column}, &cell);
            row += cell.chars[0] > 0 && cell.chars[0] < 0x80 ? static_cast<char>(cell.chars[0]) : ' ';
        }
        return row.find(text) != std::string::npos;
    };
    std::size_t last = std::string::npos;
    bool shown = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        vterm_input_write(vt, raw.data() + i, 1);
        // Only a letter written can complete it; a clearing shows at the
        // letters that follow.
        if (raw[i] <= ' ' || raw[i] >= 0x7F) continue;
        const bool now = showing();
        if (now && !shown) last = i + 1;
        shown = now;
    }
    vterm_free(vt);
    return last;
}

// The saves of the script in their order: the book each one writes (by
// code) and the title it gives it. The screen starts on the first book.
struct ScriptSave {
    int16_t code;
    std::string title;
};

std::vector<ScriptSave> scriptSaves(const std::string& before) {
    std::vector<int16_t> books;
    for (int slot = 1; slot <= kBooks; ++slot) books.push_back(codeOf(slotOf(before, slot)));
    std::vector<ScriptSave> saves;
    std::size_t shown = 0;
    for (int i = 0; i < kSaves; ++i) {
        if (isNewBook(i)) {
            books.push_back(newCode(i));
            shown = books.size() - 1;
            saves.push_back({newCode(i), newTitle(i)});
        } else {
            saves.push_back({books[shown], savedTitle(i)});
            shown = std::min(shown + 1, books.size() - 1);
        }
    }
    return saves;
}

// The title on disk of the book with `code`; nullopt when it has no slot.
std::optional<std::string> titleOnDisk(const std::string& after, int code) {
    for (std::size_t slot = 0; slot + kRecord <= after.size(); slot += 128) {
        const std::string record = after.substr(slot, kRecord);
        if (codeOf(record) == code) return titleOf(record);
    }
    return std::nullopt;
}

// Whether the disk holds, for the book that save m wrote, save m's title or
// that of a later save of the same book.
bool keptOrReplaced(const std::vector<ScriptSave>& saves, std::size_t m, const std::string& after) {
    const std::optional<std::string> title = titleOnDisk(after, saves[m].code);
    if (!title) return false;
    for (std::size_t n = m; n < saves.size(); ++n)
        if (saves[n].code == saves[m].code && padded(saves[n].title) == *title) return true;
    return false;
}

// What the screen last acknowledged with t::kSaved is on disk, and every
// save before it. The book it acknowledged is the one shown when the
// message was sent: a kill in the middle of a later frame can leave newer
// data rows above a message that was about to be cleared, so the screen is
// read back as it stood right after the message's last sending. By then the
// program may have gone on: a later save of the same book can already be on
// disk while its own message has not gone out yet (a frame goes out once the
// program waits or has worked for a frame time), so a later title of that
// book counts as keeping the acknowledged one. Each save is written before
// the next command runs, so every earlier save must be there too.
testing::AssertionResult acknowledgedSaveKept(const Session& s, const std::string& before, const std::string& after) {
    const std::size_t end = lastShownAfter(s.raw(), t::kSaved);
    if (end == std::string::npos) {
        if (s.contains(t::kSaved)) return testing::AssertionFailure() << "the save's message shows but was never sent";
        return testing::AssertionSuccess();
    }
    const std::vector<std::string> rows = rowsAfter(s.raw(), end, {7, 8});
    const std::string& codeRow = rows[0];
    const std::string& titleRow = rows[1];
    // Keys typed ahead run the next command at once (P shows the next book),
    // and a frame can go out in the middle of its redraw: the data area
    // blank, the code without its number or the title without its value.
    // Nothing to compare then.
    if (!codeRow.starts_with("Codice:") || !titleRow.starts_with(t::kTitleLabel)) return testing::AssertionSuccess();
    const std::size_t digit = codeRow.find_first_not_of(' ', 7);
    if (digit == std::string::npos) return testing::AssertionSuccess();
    const int code = std::stoi(codeRow.substr(digit));
    std::string shown = titleRow.substr(17);
    shown.erase(shown.find_last_not_of(' ') + 1);
    if (shown.empty()) return testing::AssertionSuccess();

    const std::vector<ScriptSave> saves = scriptSaves(before);
    for (std::size_t j = 0; j < saves.size(); ++j) {
        if (saves[j].code != code || saves[j].title != shown) continue;
        for (std::size_t m = 0; m <= j; ++m) {
            if (keptOrReplaced(saves, m, after)) continue;
            if (m == j) return testing::AssertionFailure() << "the save of book " << code << " acknowledged on screen is not on disk";
            return testing::AssertionFailure() << "the save of book " << saves[m].code << " made before the one of book "
                                               << code << " acknowledged on screen is not on disk";
        }
        return testing::AssertionSuccess();
    }
    // Not a save of the script: the next book as P read it, shown above the
    // message before the redraw reached it. It is on disk as shown, or as a
    // save of the script has retitled it since.
    for (int slot = 1; slot <= kBooks; ++slot) {
        const std::string old = slotOf(before, slot);
        if (codeOf(old) != code || titleOf(old) != padded(shown)) continue;
        const std::optional<std::string> title = titleOnDisk(after, code);
        if (title == titleOf(old)) return testing::AssertionSuccess();
        for (const ScriptSave& save : saves)
            if (title && save.code == code && padded(save.title) == *title) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "book " << code << " shown on screen is not on disk as shown";
    }
    return testing::AssertionFailure() << "the screen shows book " << code << " titled \"" << shown
                                       << "\", which no save of the script wrote";
}

TEST(Crash, KilledDuringARunOfSaves) {
    for (unsigned seed : kSeeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const int killAfter = std::uniform_int_distribution<int>(0, kSaves)(random);
        TempDrive drive;
        t::zoltdata(drive, "books " + std::to_string(kBooks));
        const std::string before = drive.read("biblio.004");
        t::DriveWatch watch(drive);
        Session s({.program = "zolt04", .drive = drive.root()});
        ASSERT_TRUE(t::reachBookScreen(s));
        s.type(saveScript());
        watch.waitUntil([&] { return watch.writes("biblio.004") >= killAfter || s.contains(kScriptDone); }, s);
        s.signal(SIGKILL);
        ASSERT_EQ(s.waitExit(), 128 + SIGKILL);
        const std::string after = drive.read("biblio.004");
        EXPECT_TRUE(wholeRecords(before, after));
        EXPECT_TRUE(acknowledgedSaveKept(s, before, after));
    }
}

// ---- a migration and an export -------------------------------------------

// The record now in slot n of a file (zeros beyond its end).
std::string slotNow(const std::string& path, int n) {
    std::string record(kRecord, '\0');
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return record;
    const ssize_t got = pread(fd, record.data(), kRecord, static_cast<off_t>(n - 1) * 128);
    close(fd);
    record.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    record.resize(kRecord, '\0');
    return record;
}

// The migration writes slots in order: slots 1..m hold the migrated records
// and the rest the old ones, for some m, and the file ends where the longer
// of the old file and the m slots written ends.
testing::AssertionResult migratedPrefix(const std::string& old, const std::string& migrated,
                                        const std::string& after) {
    const int total = static_cast<int>((migrated.size() - kRecord) / 128) + 1;
    int m = 0;
    while (m < total && static_cast<std::size_t>(m) * 128 < after.size() &&
           slotOf(after, m + 1) == slotOf(migrated, m + 1))
        ++m;
    const std::size_t length = std::max(old.size(), m > 0 ? static_cast<std::size_t>(m - 1) * 128 + kRecord : 0);
    if (after.size() != length)
        return testing::AssertionFailure() << "length " << after.size() << " after " << m << " slots, not " << length;
    for (int n = m + 1; static_cast<std::size_t>(n - 1) * 128 < after.size(); ++n)
        if (slotOf(after, n) != slotOf(old, n))
            return testing::AssertionFailure() << "slot " << n << " is neither old nor migrated (" << m
                                               << " slots migrated)";
    return testing::AssertionSuccess();
}

constexpr int kLegacyBooks = 3000;

TEST(Crash, KilledDuringAMigration) {
    // The whole migration once, for the records it writes.
    TempDrive reference;
    t::zoltdata(reference, "legacy " + std::to_string(kLegacyBooks));
    const std::string source = reference.read("biblio.dat");
    ASSERT_EQ(t::runBatch("trav0304", reference.root(), "SI\r").status, 0);
    const std::string migrated = reference.read("biblio.004");
    TempDrive shorter;
    t::zoltdata(shorter, "books 1000");
    const std::string oldBooks = shorter.read("biblio.004");

    for (unsigned seed : kSeeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const int killSlot = std::uniform_int_distribution<int>(1, kLegacyBooks + 1)(random);
        // Into a new book file, or over an older one that is shorter.
        const std::string old = seed % 2 == 0 ? std::string() : oldBooks;
        TempDrive drive;
        drive.write("biblio.dat", source);
        if (!old.empty()) drive.write("biblio.004", old);
        t::DriveWatch watch(drive);
        Session s({.program = "trav0304", .drive = drive.root()});
        ASSERT_TRUE(t::answer(s, t::kConfirm, "SI"));
        const std::string target = drive.path("biblio.004");
        watch.waitUntil([&] { return slotNow(target, killSlot) == slotOf(migrated, killSlot); }, s);
        s.signal(SIGKILL);
        const int status = s.waitExit();
        EXPECT_TRUE(status == 128 + SIGKILL || status == 0) << status;
        EXPECT_TRUE(migratedPrefix(old, migrated, drive.read("biblio.004")));
        EXPECT_EQ(drive.read("biblio.dat"), source);
    }
}

// Each text is replaced only by a whole new one: whenever the export dies,
// biblio.txt and utenti.txt are each the old export or the new one, whole,
// and the borrowers' text is replaced only after the books' one. The next
// run removes the temporary file the killed one left.
TEST(Crash, KilledDuringAnExport) {
    TempDrive reference;
    t::zoltdata(reference, "books 3000");
    t::zoltdata(reference, "users 2000");
    const std::string books = reference.read("biblio.004");
    const std::string users = reference.read("utenti.004");
    ASSERT_EQ(t::runBatch("tabulo04", reference.root(), "1\rSI\r").status, 0);
    const std::string booksText = reference.read("biblio.txt");
    const std::string usersText = reference.read("utenti.txt");
    // Yesterday's export, with another separator.
    ASSERT_EQ(t::runBatch("tabulo04", reference.root(), "2\rSI\r").status, 0);
    const std::string oldBooksText = reference.read("biblio.txt");
    const std::string oldUsersText = reference.read("utenti.txt");
    ASSERT_NE(oldBooksText, booksText);

    for (unsigned seed : kSeeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const long long killAt =
            std::uniform_int_distribution<long long>(0, static_cast<long long>(booksText.size() + usersText.size()))(random);
        TempDrive drive;
        drive.write("biblio.004", books);
        drive.write("utenti.004", users);
        drive.write("biblio.txt", oldBooksText);
        drive.write("utenti.txt", oldUsersText);
        t::DriveWatch watch(drive);
        Session s({.program = "tabulo04", .drive = drive.root()});
        ASSERT_TRUE(t::answer(s, t::kAskSeparator, "1"));
        ASSERT_TRUE(t::answer(s, t::kConfirm, "SI"));
        // The bytes of the new texts written so far, in place or not yet.
        const auto written = [&] {
            const long long bookPart = drive.read("biblio.txt") == booksText
                                           ? static_cast<long long>(booksText.size())
                                           : std::max(t::exportedSoFar(drive, "biblio.txt"), 0LL);
            return bookPart + std::max(t::exportedSoFar(drive, "utenti.txt"), 0LL);
        };
        watch.waitUntil([&] { return written() >= killAt; }, s);
        s.signal(SIGKILL);
        const int status = s.waitExit();
        EXPECT_TRUE(status == 128 + SIGKILL || status == 0) << status;
        EXPECT_EQ(drive.read("biblio.004"), books);
        EXPECT_EQ(drive.read("utenti.004"), users);
        const std::string booksAfter = drive.read("biblio.txt");
        const std::string usersAfter = drive.read("utenti.txt");
        EXPECT_TRUE(booksAfter == oldBooksText || booksAfter == booksText);
        EXPECT_TRUE(usersAfter == oldUsersText || usersAfter == usersText);
        if (usersAfter == usersText) {
            EXPECT_EQ(booksAfter, booksText);
        }

        // A run declined at its question still clears what the killed one left.
        ASSERT_EQ(t::runBatch("tabulo04", drive.root(), "1\rNO\r").status, 0);
        EXPECT_EQ(t::temporaries(drive), std::vector<std::string>{});
        EXPECT_EQ(drive.read("biblio.txt"), booksAfter);
    }
}

}  // namespace
