// zolt04 over a slow or laggy line: a key sequence cut in two by the line
// and the Esc timeout that ESCDELAY sets.
#include <poll.h>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "console/keys.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/manager_fixture.h"
#include "tests/e2e/reliability.h"

namespace zolt::test {
namespace {

// F1 arrives as ESC, then O and P once the program has read the ESC.
struct SplitCase {
    const char* name;
    const char* escDelay;
    bool helpShown;  // F1 was read as F1; otherwise as Esc, O and P (the next book)
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitSequence : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitSequence, IsOneKeyWithinTheEscTimeout) {
    const SplitCase& c = GetParam();
    TempDrive drive;
    zoltdata(drive, "books 3");
    Session s({.program = "zolt04", .drive = drive.root(), .env = {{"ESCDELAY", c.escDelay}}});
    ASSERT_TRUE(reachBookScreen(s));
    s.key("Esc");
    // The ESC is read and waits for what follows; with a short timeout it
    // has become a key of its own by the time the program waits for ever.
    ASSERT_TRUE(c.helpShown ? s.inputTaken() : s.idle());
    // A lag longer than the default timeout: only ESCDELAY keeps the ESC waiting.
    if (c.helpShown) poll(nullptr, 0, int(2 * KeyDecoder::kEscTimeoutMs));
    s.send("OP");
    if (c.helpShown) {
        ASSERT_TRUE(s.waitForText("ZOLT - HELP"));
    } else {
        ASSERT_TRUE(s.waitForRow(7, "Codice:           2 "));
        ASSERT_TRUE(s.idle());
        EXPECT_FALSE(s.contains("ZOLT - HELP"));
    }
}

INSTANTIATE_TEST_SUITE_P(EscDelay, SplitSequence,
                         testing::Values(SplitCase{"long_delay_waits_for_the_rest", "60000", true},
                                         SplitCase{"one_millisecond_parts_it", "1", false}),
                         caseName<SplitCase>);

}  // namespace
}  // namespace zolt::test
