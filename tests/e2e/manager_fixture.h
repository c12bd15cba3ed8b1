#pragma once
// zolt04 in a terminal with small book and borrower files of its own: the
// slot bytes of the fixtures, the rows the screens show, and a session that
// waits for prompts before it answers them.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "storage/records.h"
#include "tests/e2e/harness.h"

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

// The bytes S writes for the record (no slot tail).
inline std::string recordBytes(const Book& b) {
    BookRecord r;
    r.setCode(b.code);
    r.setTitle(b.title);
    r.setAuthor(b.author);
    r.setClassification(b.classification);
    r.setPublisher(b.publisher);
    r.setBorrower(b.borrower);
    r.setLoanDate(b.loanDate);
    return {reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size()};
}

inline std::string recordBytes(const Borrower& b) {
    UserRecord r;
    r.setCode(b.code);
    r.setSurname(b.surname);
    r.setName(b.name);
    r.setPhone(b.phone);
    r.setAddress(b.address);
    return {reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size()};
}

// Whole 128-byte slots; the tails hold a mark that no write may touch.
template <class Record>
std::string slotsFile(const std::vector<Record>& records) {
    std::string out;
    for (const Record& r : records) {
        std::string slot = recordBytes(r);
        slot.resize(128, '\xEE');
        out += slot;
    }
    return out;
}
inline std::string booksFile(const std::vector<Book>& books) { return slotsFile(books); }
inline std::string usersFile(const std::vector<Borrower>& borrowers) { return slotsFile(borrowers); }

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

inline const std::string kRefused = "Codice duplicato o errato! ricominciare la procedura.";
inline const std::string kNotFound = "Record non trovato - fine ricerca";
inline const std::string kNoBorrowerLine = "Prestato all'utente :  0 --------------- ---------------";

class ManagerScreens : public testing::Test {
protected:
    TempDrive drive;
    std::unique_ptr<Session> s;

    // Past the opening screen onto the book screen; extra options for the session.
    void startOnBooks(Session::Options options = {}) {
        options.program = "zolt04";
        options.drive = drive.root();
        s = std::make_unique<Session>(std::move(options));
        ASSERT_TRUE(s->waitForText("Premi un tasto per iniziare"));
        s->key("Enter");
        ASSERT_TRUE(s->waitForRow(1, "GESTIONE BIBLIOTECA"));
        ASSERT_TRUE(s->waitForRow(13, "Prestato all'utente"));
        ASSERT_TRUE(s->settle());
    }

    void startOnUsers(Session::Options options = {}) {
        ASSERT_NO_FATAL_FAILURE(startOnBooks(std::move(options)));
        s->type("G");
        ASSERT_TRUE(s->waitForRow(1, "GESTIONE UTENTI"));
        ASSERT_TRUE(s->waitForRow(7, "Codice utente:"));
        ASSERT_TRUE(s->settle());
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

    // Waits for the prompt alone on the message row, then types the answer and Enter.
    void answer(std::string_view prompt, std::string_view text) {
        const Position after{23, 2 + static_cast<int>(prompt.size())};
        ASSERT_TRUE(s->waitFor(
            [&] { return s->text(23, 2, static_cast<int>(prompt.size())) == prompt && s->cursor() == after; },
            15000, prompt));
        s->typeLine(text);
    }

    // X answered no: every key before it has been carried out once its
    // question is gone again.
    void barrier() {
        s->type("X");
        ASSERT_NO_FATAL_FAILURE(answer("Sei sicuro di uscire dal programma? (S/N): ", "n"));
        ASSERT_TRUE(waitMessage(""));
        ASSERT_TRUE(s->settle());
    }

    // Rows 7 to 12 of the borrower shown; texts as they stand on the screen.
    void expectBorrower(std::string_view code, std::string_view surname, std::string_view name,
                        std::string_view address, std::string_view phone) {
        s->expectRow(7, "Codice utente:   " + std::string(code));
        s->expectRow(8, "Cognome:         " + std::string(surname));
        s->expectRow(9, "Nome:            " + std::string(name));
        s->expectRow(10, "Indirizzo:       " + std::string(address));
        s->expectRow(11, "Telefono:        " + std::string(phone));
        s->expectRow(12, "");
    }

    // Rows 7 to 11 of the book shown.
    void expectBook(std::string_view code, const Book& b) {
        s->expectRow(7, "Codice:          " + std::string(code));
        s->expectRow(8, "Titolo:          " + b.title);
        s->expectRow(9, "Autore:          " + b.author);
        s->expectRow(10, "Classificazione: " + b.classification);
        s->expectRow(11, "Editore:         " + b.publisher);
    }
};

}  // namespace zolt::test
