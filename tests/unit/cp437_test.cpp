/*
 * Checks the mapping between the console's byte codes and Unicode, in both directions. Known
 * characters and short texts come first; loops over the codes then show that a glyph never starts
 * with a control byte and that a code point leads back to its code, with code 0 the one exception.
 */
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace zolt {
namespace {

TEST(Cp437, Glyphs) {
    EXPECT_EQ(cp437::glyph(1), "\u263A");    // ☺
    EXPECT_EQ(cp437::glyph(186), "\u2551");  // ║
    EXPECT_EQ(cp437::glyph(205), "\u2550");  // ═
    EXPECT_EQ(cp437::glyph(133), "\u00E0");  // à
    EXPECT_EQ(cp437::glyph(127), "\u2302");  // ⌂
    EXPECT_EQ(cp437::glyph(0), " ");
    EXPECT_EQ(cp437::glyph('A'), "A");
    EXPECT_EQ(cp437::glyph(255), "\u00A0");
    EXPECT_EQ(cp437::codePoint(201), U'\u2554');  // ╔
}

TEST(Cp437, TextsCodeByCode) {
    // The length 3 keeps the NUL inside the string; built from the bare literal it would end after
    // "a".
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"Errata modalit\x85", "Errata modalit\u00E0"},
        {std::string("a\0b", 3), "a b"},
        {"\xC9\xCD\xBB", "\u2554\u2550\u2557"},
    };
    for (const auto& [text, utf8] : cases) EXPECT_EQ(cp437::utf8(text), utf8);
}

TEST(Cp437, EveryGlyphIsPrintableUtf8) {
    // The renderer sends glyphs as they are: none may be a control byte.
    for (int code = 0; code < 256; ++code) {
        std::string_view g = cp437::glyph(static_cast<uint8_t>(code));
        ASSERT_FALSE(g.empty());
        EXPECT_GE(static_cast<unsigned char>(g[0]), 0x20) << code;
        EXPECT_NE(static_cast<unsigned char>(g[0]), 0x7F) << code;
    }
}

TEST(Cp437, CodePointRoundTrip) {
    // Codes 0 and 32 share the blank's code point, so the way back can give just one of them, and
    // the loop starts at 1.
    for (int code = 1; code < 256; ++code)
        EXPECT_EQ(cp437::fromCodePoint(cp437::codePoint(static_cast<uint8_t>(code))), code) << code;
    EXPECT_EQ(cp437::fromCodePoint(cp437::codePoint(0)), 32);  // code 0 shows as a blank
    EXPECT_EQ(cp437::fromCodePoint(U'\u20AC'), -1);             // no euro sign
    EXPECT_EQ(cp437::fromCodePoint(U'\u0009'), 9);               // below 128: itself
}

}  // namespace
}  // namespace zolt
