// What reaches the terminal while zolt04 runs: whenever the program waits,
// one paint from the screen the terminal showed to the screen it shows now,
// and none of the screens the program passed through on its way (the blank
// screen before the first text, a cleared screen before a page, a row
// blanked before it is written again).
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/render.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/manager_fixture.h"

namespace {

using namespace zolt::test::texts;

using zolt::Renderer;
using zolt::test::cp437;
using zolt::test::Session;
using zolt::test::TempDrive;

void fillDrive(const TempDrive& drive) {
    std::string command = std::string(ZOLT_TOOLS_DIR) + "/zoltdata demo " + drive.root();
    ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST(ScreenUpdates, TheStartPaintsTheCreditsScreenOnce) {
    TempDrive drive;
    fillDrive(drive);
    Session s({.program = "zolt04", .drive = drive.root()});
    ASSERT_TRUE(s.waitForText(zolt::test::kPressToStart));
    ASSERT_TRUE(s.settle());
    // The screen is what the terminal shows; one paint of it costs no more
    // than the renderer's own full paint (another as short is as good).
    EXPECT_LE(s.raw().size(), Renderer().full(s.frame()).size()) << testing::PrintToString(s.raw());
}

struct Command {
    const char* name;
    const char* keys;
    std::string shownAfter;  // a text of the screen it leads to
};

// Each command comes after the program has waited longer than a frame time,
// so that a screen it passed through would have been due on its own.
const Command commands[] = {
    {"the book screen", "\r", kBookTitle},
    {"help, page 1", "H", kHelpTitle},
    {"help, page 2", "H", "F - codice: trova il record"},
    {"back from the help", " ", kBookTitle},
    {"the next book", "P", "La coscienza di Zeno"},
    {"menu page 2", "W", "(Q)query"},
    {"menu page 1", "W", "(P)succ."},
};

TEST(ScreenUpdates, EachCommandIsOnePaintFromTheLastScreen) {
    TempDrive drive;
    fillDrive(drive);
    Session s({.program = "zolt04", .drive = drive.root()});
    ASSERT_TRUE(s.waitForText(zolt::test::kPressToStart));
    ASSERT_TRUE(s.settle());
    // A renderer of our own, which takes the same steps as the program's.
    Renderer renderer;
    renderer.full(s.frame());
    for (const Command& command : commands) {
        zolt::Frame before = s.frame();
        std::size_t from = s.raw().size();
        s.send(command.keys);
        ASSERT_TRUE(s.waitForText(cp437(command.shownAfter))) << command.name;
        ASSERT_TRUE(s.settle());
        // No screen passed through on the way: no more bytes than the one
        // change from the last screen to the new one.
        const std::string sent = s.raw().substr(from);
        EXPECT_LE(sent.size(), renderer.diff(before, s.frame()).size())
            << command.name << ": " << testing::PrintToString(sent);
    }
}

// A terminal that may erase in its own colours gets no erase at all, and
// the same screens, colours included, as one that erases in the pen's.
TEST(ScreenUpdates, NoErasesWhereTheTerminalMayEraseInItsOwnColours) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> env;
        bool erases;
    };
    const Case cases[] = {
        {"xterm", {}, true},
        {"GNU screen without bce", {{"TERM", "screen"}}, false},
        {"asked for", {{"ZOLT_NO_ERASE", "1"}}, false},
    };
    const std::regex erase("\x1b\\[[0-9;]*[JKPX]");
    TempDrive drive;
    fillDrive(drive);
    std::vector<zolt::Frame> expected;
    for (const Case& c : cases) {
        Session s({.program = "zolt04", .drive = drive.root(), .env = c.env});
        ASSERT_TRUE(s.waitForText(zolt::test::kPressToStart)) << c.name;
        ASSERT_TRUE(s.settle());
        std::vector<zolt::Frame> screens{s.frame()};
        for (const Command& command : commands) {
            s.send(command.keys);
            ASSERT_TRUE(s.waitForText(cp437(command.shownAfter))) << c.name << ", " << command.name;
            ASSERT_TRUE(s.settle());
            screens.push_back(s.frame());
        }
        EXPECT_EQ(std::regex_search(s.raw(), erase), c.erases) << c.name;
        if (expected.empty()) expected = screens;
        for (std::size_t i = 0; i < screens.size(); ++i)
            EXPECT_TRUE(screens[i] == expected[i]) << c.name << ", screen " << i;
    }
}

}  // namespace

// A line feed moves the cursor down a row only where the terminal's driver
// sends output as it is. zolt04 switches output processing off on the
// terminal its keys come from; with the keys from a file it leaves the
// terminal's modes alone, the driver would make each line feed CR LF, and
// the screen is drawn without them, the same as when typed.
TEST(ScreenUpdates, LineFeedsOnlyWhereTheDriverSendsThemAsTheyAre) {
    TempDrive drive;
    fillDrive(drive);
    const std::string keys = "\rPP";
    std::vector<std::string> typedRows;
    {
        Session typed({.program = "zolt04", .drive = drive.root()});
        ASSERT_TRUE(typed.waitForText(zolt::test::kPressToStart));
        for (char key : keys) {
            typed.send(std::string(1, key));
            ASSERT_TRUE(typed.idle());
        }
        EXPECT_NE(typed.raw().find('\n'), std::string::npos);
        for (int row = 1; row <= 22; ++row) typedRows.push_back(typed.row(row));
    }
    TempDrive files;
    files.write("keys", keys);
    Session fromFile({.program = "zolt04", .drive = drive.root(), .stdinFile = files.path("keys")});
    fromFile.waitExit();
    EXPECT_EQ(fromFile.raw().find('\n'), std::string::npos) << testing::PrintToString(fromFile.raw());
    for (int row = 1; row <= 22; ++row) EXPECT_EQ(fromFile.row(row), typedRows[row - 1]) << "row " << row;
}
