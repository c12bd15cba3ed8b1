#pragma once
// zolt04 in a terminal with small book and borrower files of its own: the
// slot bytes of the fixtures, the rows the screens show, the way onto each
// screen, the barrier, a session that waits for prompts before it answers
// them, and what the process holds open.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "storage/records.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/steps.h"
#include "tests/support/record_fixtures.h"

namespace zolt::test {

struct Book {
    int16_t code = 0;
    std::string title, author, classification, publisher;
    int16_t borrower = 0;
    std::string loanDate = "        ";
};

struct Borrower {
    int16_t code = 0;
    std::string surname, name, phone, address;
};

// The records of the fields as the screens show them (record_fixtures.h).
inline BookRecord toRecord(const Book& b) {
    return book(b.code, b.title, b.author, b.classification, b.publisher, b.borrower, b.loanDate);
}
inline UserRecord toRecord(const Borrower& b) { return user(b.code, b.surname, b.name, b.phone, b.address); }

// The bytes S writes for the record (no slot tail).
inline std::string recordBytes(const Book& b) { return recordBytes(toRecord(b)); }
inline std::string recordBytes(const Borrower& b) { return recordBytes(toRecord(b)); }

// Whole 128-byte slots; the tails hold a mark that no write may touch.
template <class Shown>
std::string slotsFile(const std::vector<Shown>& shown) {
    std::vector<decltype(toRecord(shown.front()))> records;
    for (const Shown& s : shown) records.push_back(toRecord(s));
    return slotFile(records, '\xEE', LastSlot::whole);
}
inline std::string booksFile(const std::vector<Book>& books) { return slotsFile(books); }
inline std::string usersFile(const std::vector<Borrower>& borrowers) { return slotsFile(borrowers); }
// A slot of one book with fixed other fields and a zero tail.
inline std::string bookSlot(int16_t code, std::string_view title) {
    return slotFile(std::vector{book(code, title, "Autore", "CL", "Editore")}, '\0', LastSlot::whole);
}

inline std::string padded(std::string_view text, std::size_t width = 80) {
    std::string out(text);
    out.resize(width, ' ');
    return out;
}

// Row 23: the box sides around the message row.
inline std::string messageRow(std::string_view text) { return "\xBA" + padded(text, 77) + "\xBA"; }

// Test names from a table of cases with a name field.
template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& test) {
    return test.param.name;
}

// Where the manager asks its questions: the message row, from column 2.
inline constexpr Position kMessagePrompt{23, 2};

// zolt04 from its opening wait to the first book shown; any key starts,
// given as the bytes the terminal sends.
inline testing::AssertionResult reachBookScreen(Session& s, std::string_view startKey = " ") {
    if (auto ok = s.waitForRow(25, kPressToStart); !ok) return ok;
    s.send(startKey);
    if (auto ok = s.waitForRow(1, kBookTitle); !ok) return ok;
    if (auto ok = s.waitForRow(13, kLentTo); !ok) return ok;
    return s.settle();
}

// On from the book screen with G (either case) to the borrower screen.
inline testing::AssertionResult reachBorrowerScreen(Session& s, std::string_view key = "g") {
    s.type(key);
    if (auto ok = s.waitForRow(1, kUserTitle); !ok) return ok;
    if (auto ok = s.waitForRow(7, "Codice utente:"); !ok) return ok;
    return s.settle();
}

// The barrier of the manager's screens: X answered no. It shows and clears
// its question and changes no data, so every key sent before it has been
// carried out once the message row is blank again.
inline testing::AssertionResult barrier(Session& s) {
    s.type("x");
    if (auto ok = answer(s, kExitQuestion, "n", kMessagePrompt); !ok) return ok;
    if (auto ok = s.waitFor([&] { return s.text(23, 2, 77) == std::string(77, ' '); }, 15000,
                            "the question cleared");
        !ok)
        return ok;
    return s.settle();
}


// The loan's date question on the message row: its fixed text from column
// 2, the proposed date and " : " after it, the cursor at column 47.
inline testing::AssertionResult waitLoanDatePrompt(Session& s) {
    return s.waitFor(
        [&] { return s.text(23, 2, static_cast<int>(kAskLoanDate.size())) == kAskLoanDate && s.cursor() == Position{23, 47}; },
        15000, "the date prompt");
}

// The date of the day as the loan prompt proposes it (dd/mm/yy).
inline std::string loanDateOn(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%d/%m/%y", &local);
    return text;
}

// The names of the files in the drive's folder that the process holds open, sorted.
// The file that zolt04 and trav0304 hold locked for their whole run: not a
// data file, and held open until the process ends.
inline constexpr std::string_view kWriterLockFile = "zolt.lck";

inline std::vector<std::string> openDataFiles(pid_t pid, const std::string& driveRoot) {
    std::vector<std::string> names;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = opendir(dir.c_str());
    if (fds == nullptr) return names;
    while (const dirent* entry = readdir(fds)) {
        char target[PATH_MAX];
        const std::string link = dir + "/" + entry->d_name;
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length <= 0) continue;
        const std::string path(target, static_cast<std::size_t>(length));
        const std::string name = path.substr(path.rfind('/') + 1);
        if (path.starts_with(driveRoot + "/") && name != kWriterLockFile) names.push_back(name);
    }
    closedir(fds);
    std::sort(names.begin(), names.end());
    return names;
}

// Session options that preload the fault shim with its rules for one file.
inline Session::Options faultOptions(std::string rules, std::string file) {
    return {.env = {{"ZOLT_FAULT", std::move(rules)}, {"ZOLT_FAULT_PATH", std::move(file)}}, .faultShim = true};
}

// A FIFO the fault shim writes a byte to when the program is held (its
// ZOLT_FAULT_HOLD_MARK): a test knows the program waits there.
class HoldMark {
public:
    explicit HoldMark(std::string path) : path_(std::move(path)) {
        if (mkfifo(path_.c_str(), 0600) == 0) fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~HoldMark() {
        if (fd_ >= 0) close(fd_);
    }
    HoldMark(const HoldMark&) = delete;
    HoldMark& operator=(const HoldMark&) = delete;

    const std::string& path() const { return path_; }
    bool waitHeld(int timeoutMs = 15000) const {
        if (fd_ < 0) return false;
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN) != 0;
    }

private:
    std::string path_;
    int fd_ = -1;
};

class ManagerScreens : public testing::Test {
protected:
    TempDrive drive;
    std::unique_ptr<Session> s;

    // Past the opening screen onto the book screen; extra options for the session.
    void startOnBooks(Session::Options options = {}) {
        options.program = "zolt04";
        options.drive = drive.root();
        s = std::make_unique<Session>(std::move(options));
        ASSERT_TRUE(reachBookScreen(*s, Session::keyBytes("Enter")));
    }

    void startOnUsers(Session::Options options = {}) {
        ASSERT_NO_FATAL_FAILURE(startOnBooks(std::move(options)));
        ASSERT_TRUE(reachBorrowerScreen(*s, "G"));
    }

    testing::AssertionResult waitRow(int row, std::string_view text) {
        const std::string want = padded(text);
        return s->waitFor([&] { return s->row(row) == want; }, 15000,
                          "row " + std::to_string(row) + " = " + want);
    }

    // The message row proper, columns 2 to 78, whatever stands on the box sides.
    testing::AssertionResult waitMessage(std::string_view text) {
        const std::string want = padded(text, 77);
        return s->waitFor([&] { return s->text(23, 2, 77) == want; }, 15000, "message row = " + want);
    }

    // The prompt on the message row, the cursor right after it.
    testing::AssertionResult waitPrompt(std::string_view prompt) {
        return test::waitPrompt(*s, prompt, kMessagePrompt);
    }

    // Waits for the prompt on the message row, then types the answer and Enter.
    testing::AssertionResult answer(std::string_view prompt, std::string_view text) {
        return test::answer(*s, prompt, text, kMessagePrompt);
    }

    // The error report of a failing file operation; a key then ends the program.
    void expectFatalReport(std::string_view text) {
        ASSERT_NO_FATAL_FAILURE(test::expectFatalReport(*s, text, "ZOLT04  "));
        EXPECT_EQ(s->pressUntilExit("Enter"), 1) << s->dump();
    }

    void barrier() { ASSERT_TRUE(test::barrier(*s)); }

    // Rows 7 to 12 of the borrower shown; texts as they stand on the screen.
    void expectBorrower(std::string_view code, std::string_view surname, std::string_view name,
                        std::string_view address, std::string_view phone) {
        s->expectRow(7, kUserCodeLabel + std::string(code));
        s->expectRow(8, kSurnameLabel + std::string(surname));
        s->expectRow(9, kNameLabel + std::string(name));
        s->expectRow(10, kAddressLabel + std::string(address));
        s->expectRow(11, kPhoneLabel + std::string(phone));
        s->expectRow(12, "");
    }

    // Rows 7 to 11 of the book shown.
    void expectBook(std::string_view code, const Book& b) {
        s->expectRow(7, kCodeLabel + std::string(code));
        s->expectRow(8, kTitleLabel + b.title);
        s->expectRow(9, kAuthorLabel + b.author);
        s->expectRow(10, kClassificationLabel + b.classification);
        s->expectRow(11, kPublisherLabel + b.publisher);
    }
};

}  // namespace zolt::test
