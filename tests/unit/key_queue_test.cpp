// The order of typed keys and trap presses, whatever reads the input was
// cut into: a script of arrivals and takes against the log of what came
// out and which handlers ran.
#include "console/key_queue.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/traps.h"

namespace {

using zolt::Key;
using zolt::KeyQueue;
using zolt::KeyTrap;

using zolt::TrapKey;
namespace scan = zolt::scan;

// "U" cursor up, "H" F1 (both trapped), "D" cursor left (not trapped), any
// other letter that character.
Key keyOf(char name) {
    switch (name) {
    case 'U': return Key::scanCode(scan::up, TrapKey::up);
    case 'H': return Key::scanCode(scan::f1, TrapKey::f1);
    case 'D': return Key::scanCode(scan::left, TrapKey::left);
    default: return Key{std::string(1, name)};
    }
}

std::string nameOf(const Key& key) {
    if (key.value.empty()) return "~";  // a trap press whose handler has run
    if (key.hasScanCode()) return key.scanCodeOf() == scan::left ? "D" : "?";
    return key.value;
}

struct Script {
    const char* name;
    // Steps: "w:KEYS" keys arrive while the program waits, "k:KEYS" while it
    // works; "r" a readKey (a poll, then a take), "l" a take of the line
    // editor, "p" a step boundary (a poll), "o" and "c" a line opened and
    // closed (a prompt), "h" the work held up by someone else.
    std::vector<std::string_view> steps;
    // What came out: keys, "-" an empty read, "." nothing for the line
    // editor, "[up]" "[F1]" the handlers as they ran.
    std::string log;
};
void PrintTo(const Script& script, std::ostream* out) { *out << script.name; }

const Script kScripts[] = {
    {"UpThenKeyWaitsForTheHandler", {"w:UM", "r", "r"}, "[up] ~ M "},
    {"F1ThenKeyWaitsForTheHandler", {"w:HP", "r", "r"}, "[F1] ~ P "},
    {"TwoUpsTogetherAreOnePress", {"w:UU", "r", "r"}, "[up] ~ - "},
    {"UpsWithAKeyBetweenAreTwoPresses", {"w:UPU", "r", "r", "r", "r", "r"}, "[up] ~ P - [up] ~ - "},
    {"AKeyBeforeUpComesFirst", {"w:PU", "r", "r", "r"}, "P - [up] ~ "},
    {"UpWhileTheProgramWorksIsPressedAtOnce", {"k:PU", "p", "r", "r"}, "[up] P ~ "},
    {"AnUntrappedCursorKeyIsAKey", {"w:DU", "r", "r", "r"}, "D - [up] ~ "},
    {"TheLineEditorPassesOverTrapPresses", {"w:UsH", "l", "l", "p", "p"}, "s . [up] [F1] "},
    {"AfterAPromptTheKeysBehindTheTrapKeepTheirTurn", {"w:MsUP", "r", "l", "r", "r", "r"}, "M s - [up] ~ P "},
    // E stands for the Enter that ends the line.
    {"ATrapBehindTheEnterOfALineIsPressedAsItEnds", {"o", "w:sEU", "l", "l", "c", "p", "r"}, "s E [up] ~ "},
    {"ATrapTypedBeforeTheLineOpenedKeepsItsTurn", {"w:sEU", "o", "l", "l", "c", "p", "r", "r"}, "s E - [up] ~ "},
    {"WorkHeldUpPressesTheQueuedTraps", {"w:PU", "h", "p", "r", "r"}, "[up] P ~ "},
};

class KeyQueueOrder : public testing::TestWithParam<Script> {
protected:
    void SetUp() override {
        KeyTrap::reset();
        KeyTrap::arm(TrapKey::f1, [this] { log_ += "[F1] "; });
        KeyTrap::arm(TrapKey::up, [this] { log_ += "[up] "; });
    }
    void TearDown() override { KeyTrap::reset(); }

    std::string log_;
};

TEST_P(KeyQueueOrder, KeysAndHandlersComeInTheOrderTyped) {
    KeyQueue queue;
    for (std::string_view step : GetParam().steps) {
        if (step.starts_with("w:") || step.starts_with("k:")) {
            for (char name : step.substr(2)) queue.arrive(keyOf(name), step[0] == 'w');
        } else if (step == "r") {
            KeyTrap::poll();
            auto key = queue.takeForRead();
            log_ += (key ? nameOf(*key) : "-") + " ";
        } else if (step == "l") {
            auto key = queue.takeForLine();
            log_ += (key ? nameOf(*key) : ".") + " ";
        } else if (step == "p") {
            KeyTrap::poll();
        } else if (step == "o") {
            queue.openLine();
        } else if (step == "c") {
            queue.closeLine();
        } else if (step == "h") {
            queue.pressQueuedTraps();
        }
    }
    EXPECT_EQ(log_, GetParam().log);
}

INSTANTIATE_TEST_SUITE_P(Scripts, KeyQueueOrder, testing::ValuesIn(kScripts),
                         [](const testing::TestParamInfo<Script>& test) { return std::string(test.param.name); });

}  // namespace

namespace {

// A handler that reads keys itself (a help page waiting for its key) must
// get them even when its own key is pressed again meanwhile: that press
// can't run before the handler returns, so nothing waits for it.
TEST(KeyQueueInAHandler, KeysAfterItsOwnKeyPressedAgainReachIt) {
    KeyTrap::reset();
    KeyQueue queue;
    std::string log;
    KeyTrap::arm(TrapKey::f1, [&] {
        log += "[F1 ";
        queue.arrive(keyOf('H'), true);
        queue.arrive(keyOf('a'), true);
        for (int reads = 0; reads < 3; ++reads) {
            auto key = queue.takeForRead();
            log += (key ? nameOf(*key) : "-") + " ";
        }
        log += "] ";
    });
    queue.arrive(keyOf('H'), true);
    KeyTrap::poll();
    KeyTrap::poll();  // the second press runs now, once the first has returned
    EXPECT_EQ(log, "[F1 ~ ~ a ] [F1 ~ a - ] ");
    KeyTrap::reset();
}

}  // namespace
