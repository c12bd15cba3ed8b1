// Keys typed ahead keep their order. A trap key (F1, cursor up, cursor
// down) and the keys after it that reach the program in one read act as
// they act when each comes once the program waits again: the trap's
// handler runs before any key after it is read, and a key before it is
// carried out before it.
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/manager_fixture.h"
#include "tests/e2e/reliability.h"
#include "tests/support/product_texts.h"

using namespace zolt::test::texts;

namespace {

using zolt::test::Book;
using zolt::test::Borrower;
using zolt::test::Session;
using zolt::test::TempDrive;
namespace t = zolt::test;

// Three books; the first lent to borrower 1, the second to borrower 2.
const std::vector<Book> kBooks = {{10, "Primo", "Autore", "A", "Editore", 1, "01/02/03"},
                                  {20, "Secondo", "Autore", "B", "Editore", 2, "04/05/06"},
                                  {30, "Terzo", "Autore", "C", "Editore"}};
const std::vector<Borrower> kBorrowers = {{1, "Bianchi", "Anna", "", ""}, {2, "Rossi", "Bruno", "", ""}};

std::string bookRow(std::string_view number) { return t::padded(kCodeLabel + std::string(number) + " "); }
const std::string kAskExit = t::kExitQuestion;

// One key: its harness name ("Up", "F1", "Enter") or the character typed.
std::string bytesOf(const std::string& key) { return key.size() == 1 ? key : Session::keyBytes(key); }

struct TypedAhead {
    const char* name;
    std::vector<std::string> keys;
    // The screen the keys end on, whichever way they came.
    std::function<bool(const Session&)> endsOn;
};
void PrintTo(const TypedAhead& c, std::ostream* out) { *out << c.name; }

bool bookScreenOn(const Session& s, std::string_view number) {
    return s.row(1).starts_with(t::kBookTitle) && s.row(7) == bookRow(number) &&
           s.row(13).starts_with("Prestato all'utente");
}

bool askingOn(const Session& s, std::string_view number, std::string_view question) {
    return s.row(7) == bookRow(number) && s.text(23, 2, int(question.size())) == question;
}

const TypedAhead kCases[] = {
    {"UpThenModify", {"Up", "m"}, [](const Session& s) { return askingOn(s, " 20", kAskModify); }},
    // The help is left by the P, which does not move.
    {"HelpThenTheKeyThatLeavesIt", {"F1", "p"}, [](const Session& s) { return bookScreenOn(s, " 10"); }},
    {"UpThenNext", {"Up", "p"}, [](const Session& s) { return bookScreenOn(s, " 30"); }},
    {"UpThenBorrowerScreen", {"Up", "g"},
     [](const Session& s) {
         return s.row(1).starts_with(t::kUserTitle) && s.row(7).starts_with(kUserCodeLabel + " 2 ") &&
                s.row(8).find("Rossi") != std::string::npos;
     }},
    {"UpThenExit", {"Up", "x"}, [](const Session& s) { return askingOn(s, " 20", kAskExit); }},
    {"NextThenUp", {"p", "Up"}, [](const Session& s) { return bookScreenOn(s, " 30"); }},
    {"DownThenNext", {"p", "p", "Down", "p"}, [](const Session& s) { return bookScreenOn(s, " 30"); }},
    // Pressed while M's question is open, cursor up is lost like any key
    // pressed in a command: the question is about the first book, and after
    // it the first book stays.
    {"ModifyThenUpInItsQuestion", {"m", "Up", "n", "Enter"},
     [](const Session& s) { return bookScreenOn(s, " 10") && s.text(23, 2, 10) != kAskModify.substr(0, 10); }},
};

class KeysTypedAhead : public testing::TestWithParam<TypedAhead> {
protected:
    // zolt04 on its book screen, book 10 shown and the program waiting.
    std::unique_ptr<Session> start() {
        drive_.write("biblio.004", t::booksFile(kBooks));
        drive_.write("utenti.004", t::usersFile(kBorrowers));
        auto s = std::make_unique<Session>(Session::Options{.program = "zolt04", .drive = drive_.root()});
        EXPECT_TRUE(s->waitForText(t::kPressToStart));
        s->key("Enter");
        EXPECT_TRUE(s->waitFor([&] { return bookScreenOn(*s, " 10"); }, 15000, "book 10"));
        EXPECT_TRUE(s->idle());
        return s;
    }

    // The screen once the keys have been dealt with: rows, then the cursor
    // where it shows (a hidden one shows nowhere).
    static std::vector<std::string> screen(const Session& s) {
        std::vector<std::string> rows = t::screenRows(s);
        const t::Position at = s.cursor();
        rows.push_back(s.cursorVisible() ? "cursor " + std::to_string(at.row) + "," + std::to_string(at.column)
                                         : "cursor hidden");
        return rows;
    }

    TempDrive drive_;
};

TEST_P(KeysTypedAhead, InOneReadActAsWithPausesBetween) {
    const TypedAhead& c = GetParam();
    std::vector<std::string> apart;
    {
        // Each key once the program has carried out the last one and waits again.
        auto s = start();
        for (const std::string& key : c.keys) {
            s->send(bytesOf(key));
            ASSERT_TRUE(s->idle());
        }
        ASSERT_TRUE(c.endsOn(*s)) << s->dump();
        apart = screen(*s);
    }
    auto s = start();
    std::string together;
    for (const std::string& key : c.keys) together += bytesOf(key);
    s->send(together);
    ASSERT_TRUE(s->idle());
    EXPECT_TRUE(c.endsOn(*s)) << s->dump();
    EXPECT_EQ(screen(*s), apart) << s->dump();
}

INSTANTIATE_TEST_SUITE_P(Keys, KeysTypedAhead, testing::ValuesIn(kCases), t::caseName<TypedAhead>);

// Two presses of cursor up that come together count as one: the handler
// has not run between them.
TEST_F(KeysTypedAhead, TwoUpsInOneReadMoveOnce) {
    auto s = start();
    s->send(Session::keyBytes("Up") + Session::keyBytes("Up"));
    ASSERT_TRUE(s->idle());
    EXPECT_TRUE(bookScreenOn(*s, " 20")) << s->dump();
}

// F8 typed ahead of other keys ends the program before they are read.
TEST_F(KeysTypedAhead, F8BeforeOtherKeysEndsTheProgramFirst) {
    auto s = start();
    s->send(Session::keyBytes("F8") + "m" + "s\r");
    EXPECT_EQ(s->waitExit(), 0);
    s->expectRow(1, t::kManagerEmergencyExit);
    EXPECT_EQ(drive_.read("biblio.004"), t::booksFile(kBooks));
}

// F8 typed after a whole edit and its save, all in one read, waits for the
// save: the book is on the disk as the same keys typed one by one leave it.
TEST_F(KeysTypedAhead, F8AfterASaveWaitsForTheSave) {
    auto s = start();
    s->send("ms\r\rNuovo\r\r\r\rSs\r" + Session::keyBytes("F8"));
    EXPECT_EQ(s->waitExit(), 0);
    s->expectRow(1, t::kManagerEmergencyExit);
    std::vector<Book> saved = kBooks;
    saved[0].title = "Nuovo";
    EXPECT_EQ(drive_.read("biblio.004"), t::booksFile(saved));
}

// A way out typed ahead is served during the work its answer starts, as the
// same key typed a moment later is: in the same write as the Enter of the
// answer, or of the command and its answer, or in a write of its own once
// the work waits.
struct WayOutCase {
    const char* name;
    const char* program;
    std::string before;  // sent once the program waits for its first key or answer
    std::string key;     // the way out
    bool together;       // in the same write as `before`
};
void PrintTo(const WayOutCase& c, std::ostream* out) { *out << c.name; }

const std::string kF8 = Session::keyBytes("F8");

const WayOutCase kWayOutCases[] = {
    {"MigrationF8Together", "trav0304", "SI\r", kF8, true},
    {"MigrationF8Apart", "trav0304", "SI\r", kF8, false},
    {"SaveAnswerF8Together", "zolt04", "s\r", kF8, true},
    {"SaveAnswerF8Apart", "zolt04", "s\r", kF8, false},
    {"SaveAnswerCtrlCTogether", "zolt04", "s\r", "\x03", true},
    {"SaveAnswerCtrlCApart", "zolt04", "s\r", "\x03", false},
    {"SaveCommandF8Together", "zolt04", "Ss\r", kF8, true},
    {"SaveCommandF8Apart", "zolt04", "Ss\r", kF8, false},
};

class WayOutTypedAhead : public testing::TestWithParam<WayOutCase> {};

// The migration's first record write waits (for a key, as the fault shim
// holds it); zolt04's save waits for a read lock the test holds on the whole
// book file. Either way the key ends the program while the work waits.
TEST_P(WayOutTypedAhead, IsServedDuringTheWork) {
    const WayOutCase& c = GetParam();
    TempDrive drive;
    const bool migration = std::string_view(c.program) == "trav0304";
    t::HoldMark mark{drive.root() + "/held"};
    int reader = -1;
    std::unique_ptr<Session> s;
    if (migration) {
        t::zoltdata(drive, "legacy 20000");  // long enough for the steps to look at the keyboard
        Session::Options options = t::withFaults(c.program, drive, "pwrite:hold:1", "biblio.004");
        options.env.emplace_back("ZOLT_FAULT_HOLD_MARK", mark.path());
        s = std::make_unique<Session>(options);
        ASSERT_TRUE(t::waitPrompt(*s, t::kConfirm));
    } else {
        drive.write("biblio.004", t::booksFile(kBooks));
        reader = open(drive.path("biblio.004").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        flock range{};
        range.l_type = F_RDLCK;
        range.l_whence = SEEK_SET;
        ASSERT_EQ(fcntl(reader, F_OFD_SETLK, &range), 0);
        s = std::make_unique<Session>(Session::Options{.program = c.program, .drive = drive.root()});
        ASSERT_TRUE(s->waitForText(t::kPressToStart));
        s->key("Enter");
        ASSERT_TRUE(s->waitFor([&] { return bookScreenOn(*s, " 10"); }, 15000, "book 10"));
        ASSERT_TRUE(s->idle());
        if (!c.before.starts_with("S")) {
            s->type("S");
            ASSERT_TRUE(t::waitPrompt(*s, kAskSave));
        }
    }
    if (c.together) {
        s->send(c.before + c.key);
    } else {
        s->send(c.before);
        // The work waits now: on the held write, or on the lock.
        if (migration) ASSERT_TRUE(mark.waitHeld());
        else ASSERT_TRUE(s->inputTaken());
        s->send(c.key);
    }
    if (c.key == "\x03") {
        ASSERT_TRUE(s->waitForText(t::kExitRequest));
        EXPECT_EQ(s->pressUntilExit(), 130);
    } else {
        EXPECT_EQ(s->waitExit(), 0);
        s->expectRow(1, migration ? t::kMigrationEmergencyExit : t::kManagerEmergencyExit);
    }
    if (reader >= 0) close(reader);
    EXPECT_FALSE(s->contains(migration ? t::kConversionDone : t::kSaved)) << s->dump();
    if (migration) EXPECT_LT(drive.size("biblio.004"), 20000 * 128) << "the migration ran to its end";
    else EXPECT_EQ(drive.read("biblio.004"), t::booksFile(kBooks));
}

INSTANTIATE_TEST_SUITE_P(Keys, WayOutTypedAhead, testing::ValuesIn(kWayOutCases), t::caseName<WayOutCase>);

}  // namespace
