// Key names to the bytes an xterm sends, and the code page 437 <-> UTF-8
// conversions of the texts tests write and read.
#include <stdexcept>

#include "console/cp437.h"
#include "tests/e2e/harness.h"

namespace zolt::test {

namespace {

// How an xterm encodes a key without a character, with the modifier
// parameter 1 + (Shift 1, Alt 2, Ctrl 4) when modifiers are held.
enum class Form {
    ss3,     // ESC O x, modified ESC [ 1 ; m x (F1-F4)
    letter,  // ESC [ x, modified ESC [ 1 ; m x (cursor keys, Home, End)
    tilde,   // ESC [ n ~, modified ESC [ n ; m ~
};

struct SpecialKey {
    std::string_view name;
    Form form;
    int code;  // the final letter, or the number of the tilde form
};

// The code is a final letter for ss3 and letter, a decimal parameter for tilde. The tilde numbers
// are not consecutive (16 and 22 are missing), so they have to be listed and cannot be counted up
// from F5.
constexpr SpecialKey kSpecialKeys[] = {
    {"F1", Form::ss3, 'P'},     {"F2", Form::ss3, 'Q'},     {"F3", Form::ss3, 'R'},
    {"F4", Form::ss3, 'S'},     {"F5", Form::tilde, 15},    {"F6", Form::tilde, 17},
    {"F7", Form::tilde, 18},    {"F8", Form::tilde, 19},    {"F9", Form::tilde, 20},
    {"F10", Form::tilde, 21},   {"F11", Form::tilde, 23},   {"F12", Form::tilde, 24},
    {"Up", Form::letter, 'A'},  {"Down", Form::letter, 'B'}, {"Right", Form::letter, 'C'},
    {"Left", Form::letter, 'D'}, {"Home", Form::letter, 'H'}, {"End", Form::letter, 'F'},
    {"Ins", Form::tilde, 2},    {"Del", Form::tilde, 3},    {"PgUp", Form::tilde, 5},
    {"PgDn", Form::tilde, 6},
};

struct PlainKey {
    std::string_view name;
    std::string_view bytes;
};

// Matched on the whole name before any modifier is split off, which is how Shift+Tab and
// Ctrl+Break get bytes of their own. Other modified forms of these keys, such as Shift+Enter, are
// in neither table and throw.
constexpr PlainKey kPlainKeys[] = {
    {"Enter", "\r"},      {"Esc", "\x1b"},        {"Tab", "\t"},          {"Backspace", "\x7f"},
    {"Space", " "},       {"Ctrl+Break", "\x1c"}, {"Shift+Tab", "\x1b[Z"},
};

constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

[[noreturn]] void unknownKey(std::string_view name) {
    throw std::invalid_argument("unknown key name \"" + std::string(name) + "\"");
}

}  // namespace

std::string Session::keyBytes(std::string_view name) {
    for (const auto& k : kPlainKeys)
        if (k.name == name) return std::string(k.bytes);

    int mods = 0;
    std::string_view base = name;
    // Passes repeat until one strips nothing, so the prefixes may come in any order. A modifier
    // already held is not stripped again: "Shift+Shift+F1" leaves the base "Shift+F1", which
    // matches no key. The size test keeps at least one character after the prefix.
    for (bool more = true; more;) {
        more = false;
        for (auto [prefix, bit] : {std::pair{std::string_view("Shift+"), kShift},
                                   std::pair{std::string_view("Alt+"), kAlt},
                                   std::pair{std::string_view("Ctrl+"), kCtrl}}) {
            if (base.size() > prefix.size() && base.starts_with(prefix) && !(mods & bit)) {
                mods |= bit;
                base.remove_prefix(prefix.size());
                more = true;
            }
        }
    }

    // A single character is a key only as Ctrl with a letter or Alt with printable ASCII. A bare
    // "a", Ctrl+1 or Ctrl+Alt+x throws.
    if (base.size() == 1) {
        const char ch = base[0];
        const bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
        // Keeping the low five bits gives the control code for either case: 'z' is 0x7a and 'Z' is
        // 0x5a, and both become 0x1a.
        if (mods == kCtrl && letter) return std::string(1, static_cast<char>(ch & 0x1f));
        if (mods == kAlt && static_cast<unsigned char>(ch) >= 32 && static_cast<unsigned char>(ch) < 127)
            return std::string("\x1b") + ch;
        unknownKey(name);
    }

    for (const auto& k : kSpecialKeys) {
        if (k.name != base) continue;
        // Ctrl+Shift+End has mods 4 + 1 = 5, so the parameter is 6 and the result ESC [ 1 ; 6 F.
        // Without modifiers the parameter is left out.
        const std::string param = std::to_string(1 + mods);
        switch (k.form) {
        case Form::ss3:
            return mods ? "\x1b[1;" + param + static_cast<char>(k.code) : std::string("\x1bO") + static_cast<char>(k.code);
        case Form::letter:
            return mods ? "\x1b[1;" + param + static_cast<char>(k.code) : std::string("\x1b[") + static_cast<char>(k.code);
        case Form::tilde:
            return "\x1b[" + std::to_string(k.code) + (mods ? ";" + param : "") + "~";
        }
    }
    unknownKey(name);
}

// Works strictly, throwing at the first sequence it cannot convert, so a mistyped expectation in a
// test never turns into a substitute character.
std::string cp437(std::string_view utf8Text) {
    std::string out;
    for (std::size_t i = 0; i < utf8Text.size();) {
        const auto lead = static_cast<unsigned char>(utf8Text[i]);
        // The leading bits give the length of the sequence: 0xE2 >> 4 is 14, hence 3 bytes. A
        // stray continuation byte such as 0x80 fits no case and gives 0.
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > utf8Text.size())
            throw std::invalid_argument("cp437(): not UTF-8 at byte " + std::to_string(i));
        // The mask drops the length bits of the lead byte. For "║", E2 95 91, it is 0x0F and
        // leaves 2; the two following bytes add six bits each, giving 0x95 and then 0x2551.
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8Text[i + static_cast<std::size_t>(k)]);
            if ((next >> 6) != 2) throw std::invalid_argument("cp437(): not UTF-8 at byte " + std::to_string(i));
            cp = (cp << 6) | (next & 0x3F);
        }
        const int code = cp437::fromCodePoint(cp);
        if (code < 0)
            throw std::invalid_argument("cp437(): \"" + std::string(utf8Text.substr(i, static_cast<std::size_t>(length))) +
                                        "\" is not in code page 437");
        out += static_cast<char>(code);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

std::string utf8(std::string_view cp437Text) { return cp437::utf8(cp437Text); }

}  // namespace zolt::test
