// zolt04 on terminals whose text is not UTF-8: the C locale's ASCII and a
// Latin-1 locale (generated here), with and without a line-drawing set.
// Each screen is the UTF-8 one, cell for cell, with the box lines and the
// letters such a terminal can show in their place; the files are unchanged.
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/harness.h"
#include "tests/e2e/manager_fixture.h"

namespace {

using zolt::test::screenRows;
using zolt::test::Session;
using zolt::test::TempDrive;

// A Latin-1 Italian locale of our own (LOCPATH), so that no system locale
// needs to be installed.
std::string latin1Locales() {
    static const std::string dir = [] {
        std::string d = ::testing::TempDir() + "zolt-locales";
        mkdir(d.c_str(), 0755);
        const std::string command = "localedef -i it_IT -f ISO-8859-1 " + d + "/it_IT.ISO-8859-1 >/dev/null 2>&1";
        [[maybe_unused]] int status = std::system(command.c_str());
        return d;
    }();
    return dir;
}

// The frame's double lines as the line-drawing set shows them, single; and
// as plain ASCII.
const std::map<uint8_t, uint8_t> kLineDrawn = {{201, 218}, {187, 191}, {200, 192}, {188, 217}, {205, 196}, {186, 179}};
const std::map<uint8_t, uint8_t> kAscii = {{201, '+'}, {187, '+'}, {200, '+'}, {188, '+'}, {205, '-'}, {186, '|'}};
constexpr uint8_t kAGrave = 133;  // à

struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    bool latin1;
    const std::map<uint8_t, uint8_t>* box;  // nullptr: as in UTF-8
    uint8_t aGrave;                          // how à shows
};

std::vector<std::string> bookScreen(const TempDrive& drive, const Case& c) {
    Session::Options o{.program = "zolt04", .drive = drive.root()};
    o.env = c.env;
    o.latin1Screen = c.latin1;
    Session s(o);
    EXPECT_TRUE(zolt::test::reachBookScreen(s));
    return screenRows(s);
}

TEST(Charsets, BookScreenInEachCharacterSet) {
    TempDrive drive;
    drive.write("biblio.004", zolt::test::bookSlot(7, "Le citt\x85 invisibili"));
    const std::string before = drive.read("biblio.004");
    const std::string locales = latin1Locales();
    const Case reference{"UTF-8", {}, false, nullptr, kAGrave};
    const std::vector<std::string> utf8 = bookScreen(drive, reference);
    bool titleShown = false;
    for (const std::string& row : utf8) titleShown = titleShown || row.find("citt\x85") != std::string::npos;
    ASSERT_TRUE(titleShown) << "the title is not on the screen";
    const Case cases[] = {
        {"C locale, xterm", {{"LANG", "C"}}, false, &kLineDrawn, '?'},
        {"C locale, vt220", {{"LANG", "C"}, {"TERM", "vt220"}}, false, &kLineDrawn, '?'},
        {"C locale, a terminal nobody knows", {{"LANG", "C"}, {"TERM", "zolt-unknown"}}, false, &kAscii, '?'},
        {"Latin-1, xterm", {{"LANG", "it_IT.ISO-8859-1"}, {"LOCPATH", locales}}, true, &kLineDrawn, kAGrave},
        {"Latin-1, Linux console", {{"LANG", "it_IT.ISO-8859-1"}, {"LOCPATH", locales}, {"TERM", "linux"}}, true,
         &kLineDrawn, kAGrave},
        {"C locale, UTF-8 forced", {{"LANG", "C"}, {"ZOLT_CHARSET", "UTF-8"}}, false, nullptr, kAGrave},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> rows = bookScreen(drive, c);
        for (int r = 0; r < 25; ++r) {
            std::string want = utf8[r];
            for (char& ch : want) {
                const auto code = static_cast<uint8_t>(ch);
                if (code == kAGrave) ch = static_cast<char>(c.aGrave);
                else if (c.box != nullptr && c.box->count(code)) ch = static_cast<char>(c.box->at(code));
            }
            EXPECT_EQ(rows[r], want) << "row " << r + 1;
        }
    }
    EXPECT_EQ(drive.read("biblio.004"), before);
}

}  // namespace
