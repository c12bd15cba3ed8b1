#include "console/charset.h"

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace zolt {
namespace {

using charset::Table;

// Each code page 437 glyph as the character set's own character, or
// nothing where the set has none.
TEST(Charset, GlyphsInEightAndSevenBitSets) {
    struct Case {
        const char* charset;
        uint8_t code;
        std::string bytes;
    };
    const Case cases[] = {
        {"ISO-8859-1", 'A', "A"},
        {"ISO-8859-1", 133, "\xe0"},   // à
        {"ISO-8859-1", 171, "\xbd"},   // ½
        {"ISO-8859-1", 20, "\xb6"},    // ¶, the picture of code 20
        {"ISO-8859-1", 255, "\xa0"},   // no-break space
        {"ISO-8859-1", 0, " "},
        {"ISO-8859-1", 205, ""},       // ═: no box drawing
        {"ISO-8859-1", 1, ""},         // ☺
        {"ISO-8859-15", 133, "\xe0"},
        {"ISO-8859-15", 171, ""},      // ½ gave way to œ
        {"ANSI_X3.4-1968", 'z', "z"},
        {"ANSI_X3.4-1968", 133, ""},
        {"ANSI_X3.4-1968", 127, ""},   // ⌂
        {"CP850", 186, "\xba"},        // ║ in a PC code page
        {"CP850", 133, ""},            // à is 0x85 there: a C1 control to an 8-bit terminal
        {"CP1252", 159, ""},           // ƒ is 0x83 there
        {"CP1252", 225, "\xdf"},       // ß
        {"no-such-charset", 'A', "A"}, // taken as ASCII
        {"no-such-charset", 133, ""},
    };
    for (const Case& c : cases) {
        Table table(c.charset);
        EXPECT_FALSE(table.utf8());
        EXPECT_EQ(std::string(table.glyph(c.code)), c.bytes) << c.charset << " code " << int(c.code);
    }
}

TEST(Charset, TypedBytesAsCodePage437) {
    struct Case {
        const char* charset;
        uint8_t byte;
        int code;
    };
    const Case cases[] = {
        {"ISO-8859-1", 'a', 'a'},
        {"ISO-8859-1", 0xe0, 133},  // à
        {"ISO-8859-1", 0xe9, 130},  // é
        {"ISO-8859-1", 0xc0, -1},   // À: not in code page 437
        {"ISO-8859-1", 0xa4, -1},   // ¤
        {"ISO-8859-15", 0xa4, -1},  // €
        {"ISO-8859-15", 0xe8, 138}, // è
        {"ANSI_X3.4-1968", 'Q', 'Q'},
        {"ANSI_X3.4-1968", 0xe0, -1},
        {"UTF-8", 'Q', 'Q'},
        {"UTF-8", 0xc3, -1},        // a lead byte is no character
    };
    for (const Case& c : cases)
        EXPECT_EQ(Table(c.charset).codeOf(c.byte), c.code) << c.charset << " byte " << int(c.byte);
}

// Plain lines (UTF-8) in a character set, character by character.
TEST(Charset, PlainLinesFromUtf8) {
    struct Case {
        const char* charset;
        std::string text, bytes;
    };
    const Case cases[] = {
        {"ISO-8859-1", "il file \u00e8 in uso\n", "il file \xe8 in uso\n"},
        {"ISO-8859-1", "\u20ac", "?"},              // the set has no euro sign
        {"ISO-8859-15", "\u20ac \u00e0", "\xa4 \xe0"},
        {"ISO-8859-1", "a\u0085b\u009bc", "a?b?c"},  // C1 controls never go out
        {"CP1252", "\u20ac", "?"},                  // 0x80 there: a C1 control to most terminals
        {"ISO-8859-1", "\xe8\xc3(\xa8", "?\?(?"},    // bytes that are not UTF-8
        {"ISO-8859-1", "\u2550\U0001F600", "??"},
        {"ANSI_X3.4-1968", "perch\u00e9 s\u00ec", "perch? s?"},
        {"no-such-charset", "citt\u00e0 ok", "citt? ok"},
        {"UTF-8", "citt\u00e0 \xff", "citt\u00e0 \xff"},  // as it is: printableText's work
        {"utf8", "\u00e8", "\u00e8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(charset::fromUtf8(c.text, c.charset), c.bytes) << c.charset << " " << c.text;
        EXPECT_EQ(Table(c.charset).fromUtf8(c.text), c.bytes) << c.charset << " " << c.text;
    }
}

TEST(Charset, Utf8KeepsEveryGlyph) {
    for (const char* name : {"UTF-8", "utf8", "utf-8", "UTF8"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(charset::isUtf8(name));
        Table table(name);
        EXPECT_TRUE(table.utf8());
        EXPECT_EQ(table.glyph(205), "\u2550");
        EXPECT_EQ(table.glyph(1), "\u263A");
    }
    EXPECT_TRUE(Table().utf8());
    EXPECT_FALSE(charset::isUtf8("ISO-8859-1"));
    EXPECT_FALSE(charset::isUtf8("UTF-16"));
}

class TerminalCharset : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"ZOLT_CHARSET", "LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(TerminalCharset, FromTheLocaleOrForced) {
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(charset::terminalCharset(), "ANSI_X3.4-1968");
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(charset::terminalCharset(), "UTF-8");
    // A locale that is not installed is the C locale.
    setenv("LC_ALL", "xx_XX.NOSUCH", 1);
    EXPECT_EQ(charset::terminalCharset(), "ANSI_X3.4-1968");
    setenv("LC_ALL", "POSIX", 1);
    setenv("ZOLT_CHARSET", "UTF-8", 1);
    EXPECT_EQ(charset::terminalCharset(), "UTF-8");
    setenv("ZOLT_CHARSET", "", 1);
    EXPECT_EQ(charset::terminalCharset(), "ANSI_X3.4-1968");
    // The process's own locale is as it was.
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
}

}  // namespace
}  // namespace zolt
