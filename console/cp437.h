#pragma once
// Code page 437: the character set of the screen and of the data files.
#include <cstdint>
#include <string>
#include <string_view>

namespace zolt::cp437 {

// The glyph of a code as UTF-8; codes 0-31 and 127 have their pictures
// (code 0 shows as a blank, 255 as a no-break space).
std::string_view glyph(uint8_t code);

// A code page 437 text as the UTF-8 of its glyphs, code by code.
std::string utf8(std::string_view text);

// The Unicode code point of that glyph.
char32_t codePoint(uint8_t code);

// The code whose glyph is the code point, or -1 when code page 437 has none.
// Code points below 128 are their own codes.
int fromCodePoint(char32_t cp);

}  // namespace zolt::cp437
