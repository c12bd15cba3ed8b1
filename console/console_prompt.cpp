// Prompted input and line input: the prompt, one line typed with the line
// editor, the conversion and the re-prompt of a refused answer. A prompt is
// one step: no trap handler runs until its answer has been accepted.
#include "console/console.h"
#include "console/error_table.h"
#include "console/fatal.h"
#include "console/line_editor.h"
#include "console/prompt.h"

namespace zolt {

namespace {
constexpr std::string_view kStartAgain = "Ricominciare da capo";
}

// Returns only for a line ended with Enter. The queue's line is closed before the switch because
// the other two ends never come back here, and the ending they start still reads keys from the
// queue.
std::string Console::typeLine(std::source_location where) {
    std::string line;
    // The editor pulls its keys one at a time through nextTypedKey, which gives nullopt once the
    // input has ended and the queue is empty.
    LineEditor editor(grid_, [this] { return nextTypedKey(); });
    queue_.openLine();
    const LineEditor::End end = editor.edit(line);
    queue_.closeLine();
    switch (end) {
    case LineEditor::End::enter:
        // The transcript gets the finished line once, not every keystroke.
        transcriptText(line);
        return line;
    case LineEditor::End::ctrlBreak:
        // What was typed before the break goes out first, so the break text follows it in the
        // transcript.
        transcriptText(line);
        breakProgram();
    case LineEditor::End::inputExhausted:
        break;
    }
    // `where` comes from the prompt's caller, so the code in the report names the program's own
    // line.
    fatalError(error::inputPastEnd, where);
}

void Console::writePrompt(std::string_view prompt, bool questionMark) {
    put(prompt, false);
    // put rather than writeText: writeText ends with step(), which would poll the traps between
    // the prompt and its answer.
    if (questionMark) put("? ", false);
}

void Console::refuseAnswer(std::string_view errorText) {
    put({}, true);
    if (!errorText.empty()) put(errorText, true);
    put(kStartAgain, true);
}

std::string Console::promptText(std::string_view prompt, bool questionMark, bool lineEndAfter,
                                std::source_location where) {
    for (;;) {
        writePrompt(prompt, questionMark);
        std::string line = typeLine(where);
        if (lineEndAfter) put({}, true);
        TextAnswer answer = convertTextAnswer(line);
        if (answer.accepted) {
            // The first step since the prompt was written, so traps held back meanwhile are polled
            // here.
            step();
            return answer.value;
        }
        refuseAnswer({});
    }
}

float Console::promptNumber(std::string_view prompt, bool questionMark, bool lineEndAfter,
                            std::source_location where) {
    for (;;) {
        writePrompt(prompt, questionMark);
        std::string line = typeLine(where);
        if (lineEndAfter) put({}, true);
        NumberAnswer answer = convertNumberAnswer(line);
        // Each break leaves only the switch, so the loop writes the prompt again.
        switch (answer.outcome) {
        case NumberAnswer::Outcome::accepted:
            step();
            return answer.value;
        case NumberAnswer::Outcome::refused:
            refuseAnswer({});
            break;
        case NumberAnswer::Outcome::overflow:
            refuseAnswer(errorText(error::overflow));
            break;
        case NumberAnswer::Outcome::typeMismatch:
            refuseAnswer(errorText(error::typeMismatch));
            break;
        }
    }
}

// No conversion and no retry: a line ended with Enter is returned as typed, even an empty one.
std::string Console::promptLine(std::string_view prompt, std::source_location where) {
    put(prompt, false);
    std::string line = typeLine(where);
    step();
    return line;
}

}  // namespace zolt
