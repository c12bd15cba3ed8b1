#pragma once
// The character set the terminal's text is in, and what code page 437 (the
// screen's and the files' characters) becomes in it. The files never
// change: only what is sent to the terminal and read from its keyboard.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zolt::charset {

// The terminal's character set: ZOLT_CHARSET when set and not empty (say
// "UTF-8", for a UTF-8 terminal under the C locale), otherwise the
// codeset of the locale the environment names for LC_CTYPE (LC_ALL,
// LC_CTYPE, LANG), as nl_langinfo(CODESET) has it: "UTF-8",
// "ISO-8859-1", "ANSI_X3.4-1968" for C and POSIX. The process's own
// locale is left as it was.
std::string terminalCharset();

// Whether the name is that of UTF-8, spelled in any of the usual ways.
bool isUtf8(std::string_view name);

// The length (1 to 4) of the well-formed UTF-8 character that starts the
// text, its code point in `codePoint`; 0 when the bytes there are not one
// (a stray continuation byte, an overlong form, a surrogate, a cut end).
std::size_t utf8Character(std::string_view text, char32_t& codePoint);

// A UTF-8 text of plain lines in a character set, character by character:
// '?' for one the set lacks, for a C1 control (which, sent as its byte to an
// 8-bit terminal, starts a sequence), for one whose bytes there would be a
// control, and for bytes that are not UTF-8. A set iconv does not know is
// taken as ASCII. In UTF-8 the text as it is.
std::string fromUtf8(std::string_view text, std::string_view charset);

// Code page 437 in one character set, both ways, worked out once (iconv).
class Table {
public:
    // UTF-8: every glyph.
    Table();
    // A character set iconv does not know is taken as ASCII.
    explicit Table(std::string_view charset);

    bool utf8() const { return utf8_; }

    // A UTF-8 text in this character set, as `fromUtf8` below.
    std::string fromUtf8(std::string_view text) const;

    // The bytes of the character set's character for the glyph of `code`
    // (code 0 shows as a blank); empty where the set has no such character.
    std::string_view glyph(uint8_t code) const { return glyphs_[code]; }

    // The code page 437 code of a character typed as this one byte; -1
    // where code page 437 has none, and for every byte above 127 in UTF-8
    // (or another set whose characters take several bytes). Bytes below 128
    // of an ASCII-based set are their own codes.
    int codeOf(uint8_t byte) const { return codes_[byte]; }

private:
    bool utf8_ = true;
    std::string name_;
    std::array<std::string, 256> glyphs_;
    std::array<int16_t, 256> codes_{};
};

}  // namespace zolt::charset
