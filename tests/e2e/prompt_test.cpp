// Prompted input and line input in a real terminal, driven through the
// console probe: what an answer gives, the re-prompt of a refused answer
// with its rows, and the trap keys pressed while a prompt is open.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/harness.h"
#include "tests/e2e/steps.h"
#include "tests/support/product_texts.h"

using namespace zolt::test::texts;

namespace zolt::test {
namespace {

constexpr const char* kStartAgain = "Ricominciare da capo";

Session::Options consoleProbe(const char* scenario) {
    return {.program = std::string(ZOLT_TEST_PROGRAM_DIR) + "/console_probe", .args = {scenario}};
}

// One answer typed at the probe's first prompt (row 2), then, when the answer
// is refused, a second one that is taken; the rows from row 2 on and the
// cursor afterwards.
struct AnswerCase {
    const char* scenario;
    std::string prompt;
    std::string answer;
    std::string retry;               // empty: the first answer is taken
    std::vector<std::string> rows;   // from row 2 on
    Position cursor;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.scenario << " answer \"" << c.answer << '"'; }

class PromptAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(PromptAnswer, RowsAndCursor) {
    const AnswerCase& c = GetParam();
    Session s(consoleProbe(c.scenario));
    ASSERT_TRUE(answer(s, c.prompt, c.answer, Position{2, 1}));
    if (!c.retry.empty()) {
        ASSERT_TRUE(s.waitForText(kStartAgain));
        ASSERT_TRUE(s.settle());
        // A new, empty line: nothing of the refused answer comes back.
        EXPECT_TRUE(s.cursorVisible());
        const Position again = s.find(kStartAgain);
        ASSERT_TRUE(answer(s, c.prompt, c.retry, Position{again.row + 1, 1}));
    }
    ASSERT_TRUE(s.waitFor([&] { return s.cursor() == c.cursor && s.cursorVisible(); }, 15000, "the next prompt"));
    ASSERT_TRUE(s.settle());
    for (std::size_t i = 0; i < c.rows.size(); ++i) s.expectRow(2 + int(i), c.rows[i]);
    s.expectRow(2 + int(c.rows.size()), "");
}

const std::string kText = kAskCodeToFind;
const std::string kNumber = kAskSeparator;
const char* const kLine = "Riga:";

INSTANTIATE_TEST_SUITE_P(
    Text, PromptAnswer,
    testing::Values(
        AnswerCase{"prompt-text", kText, "  12  ", "", {"Codice da trovare:  12  ", "[12]", kText}, {4, 19}},
        AnswerCase{"prompt-text", kText, "", "", {kText, "[]", kText}, {4, 19}},
        AnswerCase{"prompt-text", kText, "\"a, b \"", "", {"Codice da trovare:\"a, b \"", "[a, b ]", kText}, {4, 19}},
        AnswerCase{"prompt-text", kText, "\"abc", "", {"Codice da trovare:\"abc", "[abc]", kText}, {4, 19}},
        // Refused: a line end, the re-prompt text, a line end, the prompt again.
        AnswerCase{"prompt-text", kText, "1,2", "7",
                   {"Codice da trovare:1,2", kStartAgain, "Codice da trovare:7", "[7]", kText}, {6, 19}},
        AnswerCase{"prompt-text", kText, "\"ab\" c", "  x",
                   {"Codice da trovare:\"ab\" c", kStartAgain, "Codice da trovare:  x", "[x]", kText}, {6, 19}}));

INSTANTIATE_TEST_SUITE_P(
    Number, PromptAnswer,
    testing::Values(
        AnswerCase{"prompt-number", kNumber, "2", "", {"Digita la scelta:? 2", "[ 2]", kNumber}, {4, 20}},
        AnswerCase{"prompt-number", kNumber, "", "", {kNumber, "[ 0]", kNumber}, {4, 20}},
        AnswerCase{"prompt-number", kNumber, "&H1F", "", {"Digita la scelta:? &H1F", "[ 31]", kNumber}, {4, 20}},
        AnswerCase{"prompt-number", kNumber, "1 5", "", {"Digita la scelta:? 1 5", "[ 15]", kNumber}, {4, 20}},
        AnswerCase{"prompt-number", kNumber, "x", "3",
                   {"Digita la scelta:? x", kStartAgain, "Digita la scelta:? 3", "[ 3]", kNumber}, {6, 20}},
        AnswerCase{"prompt-number", kNumber, "2x", "3",
                   {"Digita la scelta:? 2x", kStartAgain, "Digita la scelta:? 3", "[ 3]", kNumber}, {6, 20}},
        AnswerCase{"prompt-number", kNumber, "2,3", "3",
                   {"Digita la scelta:? 2,3", kStartAgain, "Digita la scelta:? 3", "[ 3]", kNumber}, {6, 20}},
        // The number's own fault: its error text on a row of its own first.
        AnswerCase{"prompt-number", kNumber, "1E40", "4",
                   {"Digita la scelta:? 1E40", "Overflow", kStartAgain, "Digita la scelta:? 4", "[ 4]", kNumber}, {7, 20}},
        AnswerCase{"prompt-number", kNumber, "1.5%", "4",
                   {"Digita la scelta:? 1.5%", "Mancata corrispondenza dei tipi", kStartAgain, "Digita la scelta:? 4",
                    "[ 4]", kNumber},
                   {7, 20}}));

INSTANTIATE_TEST_SUITE_P(
    Line, PromptAnswer,
    testing::Values(AnswerCase{"prompt-line", kLine, "  a,b  ", "", {"Riga:  a,b  ", "[  a,b  ]", kLine}, {4, 6}},
                    AnswerCase{"prompt-line", kLine, " \"x\", y", "", {"Riga: \"x\", y", "[ \"x\", y]", kLine}, {4, 6}}));

// Asked on the message row, a refused answer brings the prompt back one row
// lower: the re-prompt text's line end scrolls the print view.
TEST(PromptRefused, OnRow23TheQuestionComesBackOnRow24) {
    Session s(consoleProbe("prompt-row23"));
    ASSERT_TRUE(answer(s, kText, "1,2", Position{23, 1}));
    ASSERT_TRUE(s.waitForRow(23, kStartAgain));
    ASSERT_TRUE(s.settle());
    s.expectRow(1, "");  // "pronto" went off the top
    s.expectRow(22, "Codice da trovare:1,2");
    s.expectRow(24, kText);
    s.expectRow(25, "");
    EXPECT_EQ(s.cursor(), (Position{24, 19}));
    ASSERT_TRUE(answer(s, kText, "7", Position{24, 1}));
    ASSERT_TRUE(s.waitForRow(24, "Codice da trovare:7[7]"));
}

// A trap key pressed in a prompt is taken away from the line and does
// nothing visible; its handler runs once, after the answer has been taken,
// also when a refused answer came first.
TEST(PromptTraps, HandlerRunsAfterTheAcceptedAnswer) {
    Session s(consoleProbe("trap-prompt"));
    ASSERT_TRUE(waitPrompt(s, "Codice:", Position{2, 1}));
    s.type("1,");
    s.key("F1");
    s.key("F1");
    s.type("2");
    ASSERT_TRUE(s.waitForRow(2, "Codice:1,2"));
    ASSERT_TRUE(s.idle());
    s.expectRow(2, "Codice:1,2");
    s.key("Enter");
    ASSERT_TRUE(s.waitForRow(3, kStartAgain));
    ASSERT_TRUE(s.idle());
    EXPECT_FALSE(s.contains("<F1>"));  // the prompt is still open
    s.expectRow(4, "Codice:");
    ASSERT_TRUE(answer(s, "Codice:", "x", Position{4, 1}));
    ASSERT_TRUE(s.waitForRow(6, "[x]"));
    ASSERT_TRUE(s.settle());
    s.expectRow(4, "Codice:x<F1>");
    s.expectRow(5, "");
    s.expectRow(7, "");
}

}  // namespace
}  // namespace zolt::test
