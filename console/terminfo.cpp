#include "console/terminfo.h"

#include <string_view>

#include <unistd.h>

// The database's header defines a macro for every capability name: it
// comes last, and nothing below uses names it could take.
#include <term.h>

namespace zolt::terminfo {
namespace {

bool flag(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

// The string capability, or an empty view when the entry has none.
std::string_view string(const char* name) {
    const char* s = tigetstr(const_cast<char*>(name));
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
    return s;
}

bool has(const char* name) { return !string(name).empty(); }

// Delays written as $<n> are for the library's own output routine, which
// we don't use.
std::string withoutPadding(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            std::size_t end = s.find('>', i);
            if (end != std::string_view::npos) {
                i = end;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The repeat is only trusted when the entry describes the ECMA-48 REP that
// the renderer writes: the character, then CSI count b.
bool repeatIsEcma(std::string_view rep) {
    return rep.starts_with("%p1%c\x1b[") && rep.ends_with("b");
}

}  // namespace

Capabilities safeDefaults() {
    Capabilities c;
    c.cursorAddressing = c.rowAddress = c.columnAddress = c.relativeMoves = true;
    c.clearScreen = c.eraseLine = true;
    c.colours = 8;
    return c;
}

Capabilities ansiTerminal() {
    Capabilities c = safeDefaults();
    c.known = true;
    c.eraseInPen = c.eraseCharacters = c.deleteCharacters = c.repeat = c.tabStops = true;
    c.colours = 256;
    for (char letter : std::string_view("`afgijklmnopqrstuvwxyz{|}~")) c.lineDrawing[std::size_t(letter)] = letter;
    c.enterLineDrawing = "\x1b(0";
    c.exitLineDrawing = "\x1b(B";
    return c;
}

Capabilities capabilitiesFor(const char* term) {
    if (term == nullptr || *term == '\0') return safeDefaults();
    int status = 0;
    if (setupterm(term, STDOUT_FILENO, &status) != 0 || status != 1) return safeDefaults();
    Capabilities c;
    c.known = true;
    c.cursorAddressing = has("cup");
    c.rowAddress = has("vpa");
    c.columnAddress = has("hpa");
    c.relativeMoves = has("cuu") && has("cud") && has("cuf") && has("cub");
    c.clearScreen = has("clear");
    c.eraseInPen = flag("bce");
    c.eraseLine = has("el");
    c.eraseCharacters = has("ech");
    c.deleteCharacters = has("dch");
    c.repeat = repeatIsEcma(string("rep"));
    c.tabStops = withoutPadding(string("ht")) == "\t" && withoutPadding(string("hts")) == "\x1bH" &&
                 withoutPadding(string("tbc")) == "\x1b[3g";
    const int colours = tigetnum(const_cast<char*>("colors"));
    c.colours = colours > 0 && has("setaf") ? colours : 0;
    const std::string_view acsc = string("acsc");
    const std::string enter = withoutPadding(string("smacs"));
    const std::string exit = withoutPadding(string("rmacs"));
    if (!acsc.empty() && !enter.empty() && !exit.empty()) {
        for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
            const auto letter = static_cast<unsigned char>(acsc[i]);
            if (letter < 128) c.lineDrawing[letter] = acsc[i + 1];
        }
        c.enterLineDrawing = enter;
        c.exitLineDrawing = exit;
        c.enableLineDrawing = withoutPadding(string("enacs"));
    }
    del_curterm(cur_term);
    return c;
}

}  // namespace zolt::terminfo
