#pragma once
// What a test does with a program in the terminal, named once for all the
// end-to-end tests: a prompt answered once it waits, with the cursor right
// after it; the fatal report and the exit request under it.
#include <functional>
#include <initializer_list>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/harness.h"
#include "tests/support/product_texts.h"

namespace zolt::test {

using namespace texts;

// The prompt stands on the screen (at `at` when given) with the cursor right
// after it: the line editor waits for the answer.
inline testing::AssertionResult waitPrompt(Session& s, std::string_view prompt,
                                           std::optional<Position> at = std::nullopt) {
    return s.waitFor(
        [&] {
            const Position found = at ? *at : s.find(prompt);
            if (found.row == 0 || s.text(found.row, found.column, static_cast<int>(prompt.size())) != prompt)
                return false;
            return s.cursor() == Position{found.row, found.column + static_cast<int>(prompt.size())};
        },
        15000, "the prompt \"" + utf8(prompt) + "\" waiting");
}

// How an answer is typed. All at once, or a key at a time: each key read
// and carried out (the program idle) before `afterEachKey` runs and the next
// key goes. Ended with Enter, or left open: then the text stands after the
// prompt with the cursor after it.
struct Typing {
    bool enter = true;
    bool keyByKey = false;
    std::function<void()> afterEachKey;  // with keyByKey
};

// Answers a prompt once it waits: the text, then Enter (by default).
inline testing::AssertionResult answer(Session& s, std::string_view prompt, std::string_view text,
                                       std::optional<Position> at = std::nullopt, const Typing& typing = {}) {
    if (auto ok = waitPrompt(s, prompt, at); !ok) return ok;
    const Position start = at ? *at : s.find(prompt);
    const auto gone = [&] {
        return testing::AssertionFailure() << "the terminal closed while the answer to \"" << utf8(prompt)
                                           << "\" was typed\n"
                                           << s.dump();
    };
    if (!typing.keyByKey) {
        if (!(typing.enter ? s.typeLine(text) : s.type(text))) return gone();
    } else {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (!s.type(text.substr(i, 1))) return gone();
            if (auto ok = s.idle(); !ok) return ok;
            if (typing.afterEachKey) typing.afterEachKey();
        }
        if (typing.enter && !s.key("Enter")) return gone();
    }
    if (typing.enter) return testing::AssertionSuccess();
    return waitPrompt(s, std::string(prompt) + std::string(text), start);
}

using Answers = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// Each prompt in turn answered once it waits: a braced list of pairs, or
// any range of (prompt, answer) pairs.
template <class Pairs = Answers>
testing::AssertionResult answerAll(Session& s, const Pairs& answers, std::optional<Position> at = std::nullopt) {
    for (auto [prompt, text] : answers)
        if (auto ok = answer(s, prompt, text, at); !ok) return ok;
    return testing::AssertionSuccess();
}

// Every row of the screen as it stands, from the top.
inline std::vector<std::string> screenRows(const Session& s) {
    std::vector<std::string> rows;
    for (int r = 1; r <= s.rows(); ++r) rows.push_back(s.row(r));
    return rows;
}

// The fatal report line at the start of a screen row (or of rows joined): the error's text,
// " nel ", "modulo ", the 8-character program field, " all'indirizzo ", the
// location code (two groups of four upper-case hex digits). The report is
// plain output: what stood further right on the row stays there.
inline testing::AssertionResult isReportRow(const std::string& row, std::string_view text,
                                            std::string_view programField) {
    const std::string head = reportHead(text, programField);
    static const std::regex code("[0-9A-F]{4}:[0-9A-F]{4}");
    if (row.starts_with(head) && row.size() >= head.size() + 9 && std::regex_match(row.substr(head.size(), 9), code))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "not the report \"" << utf8(head) << "XXXX:XXXX\": \"" << utf8(row)
                                       << "\"";
}

// The report of a fatal error and the exit request under it: the report
// ends on `reportRow` (it wraps when longer than a row; without a row given,
// two rows above the exit request), the row under it is empty, the exit
// request stands on the next row (from the message row: the report on row
// 23, the request on row 25).
inline void expectFatalReport(Session& s, std::string_view text, std::string_view programField,
                              std::optional<int> reportRow = std::nullopt) {
    ASSERT_TRUE(s.waitForText(kExitRequest));
    ASSERT_TRUE(s.settle());
    const int last = reportRow ? *reportRow : s.find(kExitRequest).row - 2;
    ASSERT_GE(last, 1) << s.dump();
    const std::size_t length = reportHead(text, programField).size() + 9;
    const int rows = static_cast<int>((length + 79) / 80);
    std::string report;
    for (int r = last - rows + 1; r <= last; ++r) report += s.row(r);
    EXPECT_TRUE(isReportRow(report, text, programField)) << s.dump();
    EXPECT_EQ(s.row(last + 1), std::string(80, ' ')) << s.dump();
    EXPECT_TRUE(s.expectRow(last + 2, kExitRequest));
}

}  // namespace zolt::test
