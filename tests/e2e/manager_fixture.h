#pragma once
// What the zolt04 loan tests share: database files built slot by slot, the
// rows of the frame, a session started past the credits screen, answers typed
// at prompts, and the files the program holds open.
#include <dirent.h>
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

namespace zolt::test {

struct BookSlot {
    int16_t code = 0;
    std::string title, author, classification, publisher;
    int16_t borrower = 0;
    std::string loanDate = "        ";
};

struct UserSlot {
    int16_t code = 0;
    std::string surname, name, phone, address;
};

// The 112 bytes of a book as stored.
inline std::string bookBytes(const BookSlot& b) {
    BookRecord r;
    r.setCode(b.code);
    r.setTitle(b.title);
    r.setAuthor(b.author);
    r.setClassification(b.classification);
    r.setPublisher(b.publisher);
    r.setBorrower(b.borrower);
    r.setLoanDate(b.loanDate);
    return {r.bytes.begin(), r.bytes.end()};
}

inline std::string userBytes(const UserSlot& u) {
    UserRecord r;
    r.setCode(u.code);
    r.setSurname(u.surname);
    r.setName(u.name);
    r.setPhone(u.phone);
    r.setAddress(u.address);
    return {r.bytes.begin(), r.bytes.end()};
}

// Whole 128-byte slots; the slot tails hold a mark that no record write may touch.
inline std::string slotOf(std::string record) {
    record.resize(128, '\xEE');
    return record;
}
inline std::string booksFile(const std::vector<BookSlot>& books) {
    std::string out;
    for (const BookSlot& b : books) out += slotOf(bookBytes(b));
    return out;
}
inline std::string usersFile(const std::vector<UserSlot>& users) {
    std::string out;
    for (const UserSlot& u : users) out += slotOf(userBytes(u));
    return out;
}

inline std::string padded(std::string_view text, std::size_t width = 80) {
    std::string out(text);
    out.resize(width, ' ');
    return out;
}

// Row 23: the message row between the sides of its box.
inline std::string messageRow(std::string_view text) { return "\xBA" + padded(text, 77) + "\xBA"; }

// The date of the day as the loan prompt proposes it (dd/mm/yy).
inline std::string loanDateOn(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%d/%m/%y", &local);
    return text;
}

// The names of the files below the drive that the process holds open.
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
        if (path.starts_with(driveRoot + "/")) names.push_back(path.substr(path.rfind('/') + 1));
    }
    closedir(fds);
    std::sort(names.begin(), names.end());
    return names;
}

class ManagerTest : public testing::Test {
protected:
    TempDrive drive;
    std::unique_ptr<Session> session;

    Session& s() { return *session; }

    // Set before the start: the fault shim's rules (ZOLT_FAULT, ZOLT_FAULT_PATH).
    std::vector<std::pair<std::string, std::string>> faults;

    // zolt04 past its credits screen, on the book screen with slot 1 shown.
    void startOnBooks() {
        session = std::make_unique<Session>(Session::Options{
            .program = "zolt04", .drive = drive.root(), .env = faults, .faultShim = !faults.empty()});
        ASSERT_TRUE(s().waitForText("Premi un tasto per iniziare"));
        s().key("Enter");
        ASSERT_TRUE(s().waitForRow(1, "GESTIONE BIBLIOTECA"));
        ASSERT_TRUE(s().waitForRow(13, "Prestato all'utente : "));
        ASSERT_TRUE(s().settle());
    }

    void startOnUsers() {
        ASSERT_NO_FATAL_FAILURE(startOnBooks());
        s().type("G");
        ASSERT_TRUE(s().waitForRow(1, "GESTIONE UTENTI"));
        ASSERT_TRUE(s().waitForRow(7, "Codice utente:"));
        ASSERT_TRUE(s().settle());
    }

    // The whole row, blanks up to column 80.
    testing::AssertionResult waitRow(int row, std::string_view text) {
        const std::string want = padded(text);
        return s().waitFor([&] { return s().row(row) == want; }, 15000,
                           "row " + std::to_string(row) + " = '" + want + "'");
    }
    testing::AssertionResult waitMessage(std::string_view text) { return waitRow(23, messageRow(text)); }

    // Waits until the prompt stands at the cursor's left on row 23 with the
    // cursor right after it, then types the answer and Enter.
    void answer(std::string_view prompt, std::string_view text) {
        ASSERT_TRUE(waitPrompt(prompt));
        s().typeLine(text);
    }
    testing::AssertionResult waitPrompt(std::string_view prompt) {
        return s().waitFor(
            [&] {
                const Position at = s().cursor();
                const int start = at.column - static_cast<int>(prompt.size());
                return at.row == 23 && start >= 1 &&
                       s().text(23, start, static_cast<int>(prompt.size())) == prompt;
            },
            15000, "the prompt '" + std::string(prompt) + "' at the cursor");
    }

    // The fatal error report of a failing file operation, then the end on a key.
    void expectFatalReport(std::string_view text) {
        ASSERT_TRUE(s().waitForText("Premere un tasto per tornare al sistema"));
        ASSERT_TRUE(s().waitForText(std::string(text) + " nel modulo ZOLT04   all'indirizzo "));
        // Keys typed in the request's first moment are thrown away: press
        // again until one is taken.
        int status = -1;
        for (int tries = 0; tries < 100 && status == -1; ++tries) {
            s().key("Enter");
            status = s().waitExit(150);
        }
        EXPECT_EQ(status, 1) << s().dump();
    }

    // X answered n: every key typed before it has been carried out.
    testing::AssertionResult barrier() {
        s().type("x");
        if (auto ok = waitPrompt("Sei sicuro di uscire dal programma? (S/N): "); !ok) return ok;
        s().typeLine("n");
        if (auto ok = s().waitFor([&] { return !s().contains("Sei sicuro di uscire"); }, 15000,
                                  "the question cleared");
            !ok) {
            return ok;
        }
        return s().settle();
    }
};

}  // namespace zolt::test
