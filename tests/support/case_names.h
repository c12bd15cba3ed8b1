#pragma once
// Test names made of any text, as GoogleTest takes them: letters and digits
// stay, every other character becomes '_', and none is left at the end
// ("pwrite:ENOSPC:3 biblio.004" reads as pwrite_ENOSPC_3_biblio_004).
#include <cctype>
#include <string>
#include <string_view>

namespace zolt::test {

inline std::string nameOfCase(std::string_view text) {
    std::string name(text);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

}  // namespace zolt::test
