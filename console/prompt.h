#pragma once
// Conversion of typed answers for promptText and promptNumber.
#include <string>
#include <string_view>

namespace zolt {

// Text: leading blanks/tabs/line feeds skipped; "quoted" up to the next
// quote, else up to a comma with trailing blanks removed; only blanks, tabs
// and line feeds may follow.
struct TextAnswer {
    bool accepted = false;
    std::string value;
};
TextAnswer convertTextAnswer(std::string_view line);

// Number: by the rules of readNumber; an empty line gives 0; only blanks,
// tabs and line feeds may follow. Overflow covers the single range.
struct NumberAnswer {
    enum class Outcome { accepted, refused, overflow, typeMismatch };
    Outcome outcome = Outcome::refused;
    float value = 0;
};
NumberAnswer convertNumberAnswer(std::string_view line);

}  // namespace zolt
