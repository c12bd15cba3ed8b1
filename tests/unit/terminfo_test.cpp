#include "console/terminfo.h"

#include <gtest/gtest.h>

namespace zolt {
namespace {

using terminfo::Capabilities;

// What the database says of the terminals a librarian meets, in the fields
// the renderer decides by.
TEST(Terminfo, CapabilitiesFromTheDatabase) {
    struct Case {
        const char* term;
        bool rowAndColumn;  // vpa and hpa
        bool eraseInPen;
        bool eraseCharacters;
        bool repeat;
        int colours;
        bool lineDrawing;
    };
    const Case cases[] = {
        {"xterm-256color", true, true, true, true, 256, true},
        {"xterm", true, true, true, true, 8, true},
        {"linux", true, true, true, false, 8, true},
        {"screen", true, false, false, false, 8, true},
        {"screen-256color-bce", true, true, false, false, 256, true},
        {"tmux-256color", true, false, false, false, 256, true},
        {"vt100", false, false, false, false, 0, true},
        {"vt220", false, false, true, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        const Capabilities caps = terminfo::capabilitiesFor(c.term);
        EXPECT_TRUE(caps.known);
        EXPECT_TRUE(caps.cursorAddressing);
        EXPECT_TRUE(caps.relativeMoves);
        EXPECT_TRUE(caps.clearScreen);
        EXPECT_EQ(caps.rowAddress && caps.columnAddress, c.rowAndColumn);
        EXPECT_EQ(caps.eraseInPen, c.eraseInPen);
        EXPECT_EQ(caps.eraseCharacters, c.eraseCharacters);
        EXPECT_EQ(caps.repeat, c.repeat);
        EXPECT_EQ(caps.colours, c.colours);
        EXPECT_EQ(caps.hasLineDrawing(), c.lineDrawing);
    }
}

TEST(Terminfo, LineDrawingSetAsTheDatabaseHasIt) {
    const Capabilities xterm = terminfo::capabilitiesFor("xterm");
    EXPECT_EQ(xterm.enterLineDrawing, "\x1b(0");
    EXPECT_EQ(xterm.exitLineDrawing, "\x1b(B");
    EXPECT_EQ(xterm.lineDrawing['q'], 'q');
    EXPECT_EQ(xterm.lineDrawing['x'], 'x');
    EXPECT_EQ(xterm.lineDrawing['h'], 0);  // xterm's entry has no board of squares
    // The Linux console shifts with SO and SI; vt220's strings carry padding,
    // which is not sent.
    EXPECT_EQ(terminfo::capabilitiesFor("linux").enterLineDrawing, "\x0e");
    const Capabilities vt220 = terminfo::capabilitiesFor("vt220");
    EXPECT_EQ(vt220.enterLineDrawing, "\x1b(0");
    EXPECT_EQ(vt220.exitLineDrawing, "\x1b(B");
}

// A terminal the database has no cursor addressing for, and one it does
// not know at all.
TEST(Terminfo, DumbAndUnknownTerminals) {
    const Capabilities dumb = terminfo::capabilitiesFor("dumb");
    EXPECT_TRUE(dumb.known);
    EXPECT_FALSE(dumb.cursorAddressing);
    EXPECT_FALSE(dumb.hasLineDrawing());
    EXPECT_EQ(dumb.colours, 0);
    for (const char* term : {"no-such-terminal", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(term ? term : "(unset)");
        const Capabilities caps = terminfo::capabilitiesFor(term);
        EXPECT_FALSE(caps.known);
        EXPECT_TRUE(caps.cursorAddressing);
        EXPECT_FALSE(caps.eraseInPen);
        EXPECT_FALSE(caps.repeat);
        EXPECT_FALSE(caps.hasLineDrawing());
    }
}

// The database is read afresh each time: one terminal's entry does not
// leak into the next.
TEST(Terminfo, EachLookupStandsAlone) {
    EXPECT_TRUE(terminfo::capabilitiesFor("xterm").repeat);
    EXPECT_FALSE(terminfo::capabilitiesFor("no-such-terminal").repeat);
    EXPECT_FALSE(terminfo::capabilitiesFor("linux").repeat);
    EXPECT_TRUE(terminfo::capabilitiesFor("xterm-256color").repeat);
}

}  // namespace
}  // namespace zolt
