#include "console/keys.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "console/cp437.h"

namespace zolt {

namespace {

constexpr uint8_t kEsc = keyCode::esc;
// A longer sequence is no key of ours; it is consumed and dropped.
constexpr std::size_t kMaxSequence = 24;

// Modifier bits, as xterm counts them (its parameter is 1 + these bits).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;

// The PC scan codes of a key without a character, by modifier held.
struct ScanCodes {
    uint8_t plain, shift, ctrl, alt;
    TrapKey trap;
};

enum KeyName {
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del, BackTab,
};

// F1 to F10 are trap keys of their own numbers; their codes run in tens.
constexpr ScanCodes functionKey(int n) {
    const auto at = [n](uint8_t first) { return static_cast<uint8_t>(first + n - 1); };
    return {at(scan::f1), at(scan::shiftF1), at(scan::ctrlF1), at(scan::altF1), static_cast<TrapKey>(n)};
}

constexpr TrapKey kNoTrap = TrapKey::none;
constexpr ScanCodes kScanCodes[] = {
    functionKey(1), functionKey(2), functionKey(3), functionKey(4), functionKey(5),
    functionKey(6), functionKey(7), functionKey(8), functionKey(9), functionKey(10),
    {scan::f11, scan::shiftF11, scan::ctrlF11, scan::altF11, kNoTrap},
    {scan::f12, scan::shiftF12, scan::ctrlF12, scan::altF12, kNoTrap},
    {scan::home, scan::home, scan::ctrlHome, scan::altHome, kNoTrap},
    {scan::up, scan::up, scan::ctrlUp, scan::altUp, TrapKey::up},
    {scan::pgUp, scan::pgUp, scan::ctrlPgUp, scan::altPgUp, kNoTrap},
    {scan::left, scan::left, scan::ctrlLeft, scan::altLeft, TrapKey::left},
    {scan::right, scan::right, scan::ctrlRight, scan::altRight, TrapKey::right},
    {scan::end, scan::end, scan::ctrlEnd, scan::altEnd, kNoTrap},
    {scan::down, scan::down, scan::ctrlDown, scan::altDown, TrapKey::down},
    {scan::pgDn, scan::pgDn, scan::ctrlPgDn, scan::altPgDn, kNoTrap},
    {scan::ins, scan::ins, scan::ctrlIns, scan::altIns, kNoTrap},
    {scan::del, scan::del, scan::ctrlDel, scan::altDel, kNoTrap},
    {scan::shiftTab, scan::shiftTab, scan::shiftTab, scan::shiftTab, kNoTrap},
};
static_assert(std::size(kScanCodes) == BackTab + 1);

// A sequence after ESC, with its modifier parameter taken out (see
// sequenceName), and the key it names with the modifiers it implies.
struct Sequence {
    std::string_view name;
    KeyName key;
    int mods;
};

constexpr Sequence kSequences[] = {
    // F1-F4: xterm SS3 and CSI forms, rxvt/VT220 numbers, Linux console.
    {"OP", F1, 0}, {"OQ", F2, 0}, {"OR", F3, 0}, {"OS", F4, 0},
    {"[P", F1, 0}, {"[Q", F2, 0}, {"[R", F3, 0}, {"[S", F4, 0},
    {"[11~", F1, 0}, {"[12~", F2, 0}, {"[13~", F3, 0}, {"[14~", F4, 0},
    {"[[A", F1, 0}, {"[[B", F2, 0}, {"[[C", F3, 0}, {"[[D", F4, 0}, {"[[E", F5, 0},
    {"[15~", F5, 0}, {"[17~", F6, 0}, {"[18~", F7, 0}, {"[19~", F8, 0},
    {"[20~", F9, 0}, {"[21~", F10, 0}, {"[23~", F11, 0}, {"[24~", F12, 0},
    // rxvt Shift+F3-F10 (its Shift+F1/F2 are 23~/24~, which F11/F12 keep).
    {"[25~", F3, kShift}, {"[26~", F4, kShift}, {"[28~", F5, kShift},
    {"[29~", F6, kShift}, {"[31~", F7, kShift}, {"[32~", F8, kShift},
    {"[33~", F9, kShift}, {"[34~", F10, kShift},
    // Cursor keys, normal and application mode; rxvt Shift and Ctrl forms.
    {"[A", Up, 0}, {"[B", Down, 0}, {"[C", Right, 0}, {"[D", Left, 0},
    {"OA", Up, 0}, {"OB", Down, 0}, {"OC", Right, 0}, {"OD", Left, 0},
    {"[a", Up, kShift}, {"[b", Down, kShift}, {"[c", Right, kShift}, {"[d", Left, kShift},
    {"Oa", Up, kCtrl}, {"Ob", Down, kCtrl}, {"Oc", Right, kCtrl}, {"Od", Left, kCtrl},
    // The editing block.
    {"[H", Home, 0}, {"OH", Home, 0}, {"[1~", Home, 0}, {"[7~", Home, 0},
    {"[F", End, 0}, {"OF", End, 0}, {"[4~", End, 0}, {"[8~", End, 0},
    {"[2~", Ins, 0}, {"[3~", Del, 0}, {"[5~", PgUp, 0}, {"[6~", PgDn, 0},
    {"[Z", BackTab, 0},
};

// The modifiers of an xterm parameter (2 Shift, 3 Alt, 5 Ctrl, ...).
int modifierParameter(std::string_view p) {
    if (p.empty() || p.size() > 3) return 0;
    int m = 0;
    for (char c : p) {
        if (c < '0' || c > '9') return 0;
        m = m * 10 + (c - '0');
    }
    return m >= 2 ? m - 1 : 0;
}

Key scanKey(uint8_t code, TrapKey trap = TrapKey::none) { return Key::scanCode(code, trap); }

Key charKey(uint8_t c) { return Key::character(c); }

Key refusedKey() {
    Key k;
    k.refused = true;
    return k;
}

// Names a finished CSI or SS3 sequence (without its ESC) the way the table
// does: the modifier parameter moves to mods; rxvt suffixes ^ $ @ become
// modifiers of the ~ form. Empty when the sequence names nothing we know.
std::string sequenceName(std::string_view seq, int& mods) {
    const char intro = seq[0];
    const char last = seq.back();
    const std::string_view body = seq.substr(1, seq.size() - 2);
    if (body.find_first_not_of("0123456789;") != std::string_view::npos) return {};
    std::vector<std::string_view> params;
    for (std::size_t start = 0;;) {
        const std::size_t semi = body.find(';', start);
        params.push_back(body.substr(start, semi == std::string_view::npos ? semi : semi - start));
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
    if (params.size() > 2) return {};

    mods = 0;
    if (intro == '[' && (last == '~' || last == '^' || last == '$' || last == '@')) {
        // VT220 numbered keys: ESC [ n ; m ~, rxvt ESC [ n ^.
        if (params[0].empty()) return {};
        if (last == '^') mods = kCtrl;
        if (last == '$') mods = kShift;
        if (last == '@') mods = kCtrl | kShift;
        if (params.size() == 2) mods |= modifierParameter(params[1]);
        return std::string("[") + std::string(params[0]) + "~";
    }
    // Lettered keys: ESC [ 1 ; m X, ESC O m X, and the older ESC [ m X.
    if (params.size() == 2) {
        if (!params[0].empty() && params[0] != "1") return {};
        mods = modifierParameter(params[1]);
    } else {
        mods = modifierParameter(params[0]);
    }
    return std::string{intro, last};
}

Key sequenceKey(std::string_view seq, bool& known) {
    int mods = 0;
    // The Linux console's ESC [ [ X carries no parameters.
    const std::string name = seq.starts_with("[[") ? std::string(seq) : sequenceName(seq, mods);
    known = false;
    for (const Sequence& s : kSequences) {
        if (s.name != name) continue;
        known = true;
        const ScanCodes& c = kScanCodes[s.key];
        const int m = mods | s.mods;
        // Ctrl wins over Alt over Shift: the PC keyboard has one code per press.
        const uint8_t scan = (m & kCtrl)           ? c.ctrl
                             : (m & (kAlt | kMeta)) ? c.alt
                             : (m & kShift)         ? c.shift
                                                    : c.plain;
        return scanKey(scan, c.trap);
    }
    return {};
}

// ESC then a letter or a digit: Alt with that key. Scan 0 when not one.
uint8_t altScan(uint8_t byte) {
    static constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr uint8_t kRowStart[] = {scan::altQ, scan::altA, scan::altZ};
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<uint8_t>(byte - 'A' + 'a');
    for (int r = 0; r < 3; ++r) {
        const std::size_t at = kRows[r].find(static_cast<char>(byte));
        if (at != std::string_view::npos) return static_cast<uint8_t>(kRowStart[r] + at);
    }
    if (byte >= '1' && byte <= '9') return static_cast<uint8_t>(scan::alt1 + byte - '1');
    if (byte == '0') return scan::alt0;
    return 0;
}

// Bytes in a UTF-8 character that starts with lead; 0 when lead starts none.
int utf8Length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Whether byte may follow the bytes so far: no overlong forms, no
// surrogates, nothing beyond U+10FFFF.
bool continuesUtf8(std::string_view sofar, uint8_t byte) {
    if (byte < 0x80 || byte > 0xBF) return false;
    if (sofar.size() != 1) return true;
    switch (static_cast<uint8_t>(sofar[0])) {
        case 0xE0: return byte >= 0xA0;
        case 0xED: return byte <= 0x9F;
        case 0xF0: return byte >= 0x90;
        case 0xF4: return byte <= 0x8F;
        default: return true;
    }
}

Key utf8Key(std::string_view bytes) {
    const auto lead = static_cast<uint8_t>(bytes[0]);
    char32_t cp = lead & (0x7F >> bytes.size());
    for (std::size_t i = 1; i < bytes.size(); ++i)
        cp = (cp << 6) | (static_cast<uint8_t>(bytes[i]) & 0x3F);
    // The pictures of the control codes would arrive as editing keys: refuse them.
    const int code = cp437::fromCodePoint(cp);
    if (code < 128) return refusedKey();
    return charKey(static_cast<uint8_t>(code));
}

}  // namespace

KeyDecoder::KeyDecoder(bool terminal, int64_t escTimeoutMs, const charset::Table& keyboard)
    : terminal_(terminal), escTimeoutMs_(escTimeoutMs), utf8_(keyboard.utf8()) {
    for (int byte = 128; byte < 256; ++byte) highBytes_[byte - 128] = int16_t(keyboard.codeOf(uint8_t(byte)));
}

int64_t KeyDecoder::escTimeoutFrom(const char* escDelay) {
    if (escDelay == nullptr || *escDelay == '\0') return kEscTimeoutMs;
    int64_t ms = 0;
    for (const char* c = escDelay; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return kEscTimeoutMs;
        ms = std::min(ms * 10 + (*c - '0'), kLongestEscTimeoutMs);
    }
    return std::max<int64_t>(ms, 1);
}

void KeyDecoder::feed(uint8_t byte, int64_t nowMs) {
    if (!terminal_) {
        emit(charKey(byte));
        return;
    }
    // A late byte never joins what waited before it.
    timeout(nowMs);
    step(byte);
    if (!pending_.empty()) lastByteAt_ = nowMs;
}

void KeyDecoder::timeout(int64_t nowMs) {
    if (!pending_.empty() && nowMs - lastByteAt_ >= escTimeoutMs_) finishSequence();
}

int64_t KeyDecoder::deadline() const {
    return pending_.empty() ? -1 : lastByteAt_ + escTimeoutMs_;
}

Key KeyDecoder::take() {
    if (keys_.empty()) return {};
    Key k = std::move(keys_.front());
    keys_.pop_front();
    return k;
}

void KeyDecoder::step(uint8_t byte) {
    if (pending_.empty())
        startKey(byte);
    else if (static_cast<uint8_t>(pending_[0]) != kEsc)
        continueUtf8(byte);
    else if (pending_.size() == 1)
        afterEsc(byte);
    else
        continueSequence(byte);
}

void KeyDecoder::startKey(uint8_t byte) {
    if (byte == kEsc) {
        pending_.assign(1, static_cast<char>(byte));
        return;
    }
    if (byte >= 0x80 && !utf8_) {
        // The pictures of the control codes would arrive as editing keys.
        const int code = highBytes_[byte - 0x80];
        if (code >= 128)
            emit(charKey(static_cast<uint8_t>(code)));
        else
            emit(refusedKey());
        return;
    }
    if (byte >= 0x80) {
        if (utf8Length(byte) > 0)
            pending_.assign(1, static_cast<char>(byte));
        else
            emit(refusedKey());
        return;
    }
    switch (byte) {
        case 0: emit(scanKey(scan::ctrlSpace)); return;           // Ctrl+Space, Ctrl+@
        case 127: emit(charKey(keyCode::backspace)); return;         // the Backspace of most terminals
        case 28: {                                   // Ctrl+\ stands in for Ctrl+Break
            Key k;
            k.ctrlBreak = true;
            emit(std::move(k));
            return;
        }
        default: emit(charKey(byte)); return;
    }
}

void KeyDecoder::afterEsc(uint8_t byte) {
    if (byte == '[' || byte == 'O') {
        pending_ += static_cast<char>(byte);
        return;
    }
    if (byte == kEsc) {  // pending_ stays: the second ESC starts anew
        emit(charKey(kEsc));
        return;
    }
    pending_.clear();
    if (const uint8_t scan = altScan(byte)) {
        emit(scanKey(scan));
        return;
    }
    emit(charKey(kEsc));
    step(byte);
}

void KeyDecoder::continueSequence(uint8_t byte) {
    const bool csi = pending_[1] == '[';
    const bool linuxFKey = pending_.size() == 2 && csi && byte == '[';
    const bool parameter = byte >= 0x30 && byte <= 0x3F;
    // rxvt ends a Shift key with $, which elsewhere would be an intermediate byte.
    const bool isFinal = (byte >= 0x40 && byte <= 0x7E) ||
                         (byte == '$' && csi &&
                          pending_.find_first_not_of("0123456789;", 2) == std::string::npos);
    const bool intermediate = csi && byte >= 0x20 && byte <= 0x2F && !isFinal;
    const bool afterLinuxPrefix = csi && pending_.size() >= 3 && pending_[2] == '[';

    if (linuxFKey || (!afterLinuxPrefix && (parameter || intermediate))) {
        if (pending_.size() >= kMaxSequence)
            overlong_ = true;
        else
            pending_ += static_cast<char>(byte);
        return;
    }
    if (!isFinal) {  // broken off: whatever waited ends, the byte counts on its own
        finishSequence();
        step(byte);
        return;
    }
    pending_ += static_cast<char>(byte);
    bool known = false;
    Key k = overlong_ ? Key{} : sequenceKey(std::string_view(pending_).substr(1), known);
    pending_.clear();
    overlong_ = false;
    if (known) emit(std::move(k));
}

void KeyDecoder::continueUtf8(uint8_t byte) {
    if (!continuesUtf8(pending_, byte)) {
        finishSequence();
        step(byte);
        return;
    }
    pending_ += static_cast<char>(byte);
    if (static_cast<int>(pending_.size()) < utf8Length(static_cast<uint8_t>(pending_[0]))) return;
    emit(utf8Key(pending_));
    pending_.clear();
}

void KeyDecoder::finishSequence() {
    if (pending_.empty()) return;
    std::string bytes;
    bytes.swap(pending_);
    overlong_ = false;
    if (static_cast<uint8_t>(bytes[0]) != kEsc) {
        emit(refusedKey());  // half a UTF-8 character
    } else if (bytes.size() == 1) {
        emit(charKey(kEsc));
    } else if (bytes.size() == 2) {
        // ESC [ or ESC O with nothing after it: read as ESC and that key.
        const auto second = static_cast<uint8_t>(bytes[1]);
        if (const uint8_t scan = altScan(second)) {
            emit(scanKey(scan));
        } else {
            emit(charKey(kEsc));
            emit(charKey(second));
        }
    }
    // A longer unfinished sequence is dropped.
}

}  // namespace zolt
