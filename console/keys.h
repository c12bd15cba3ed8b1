#pragma once
// One decoder turns terminal input into key values.
//
// A key value is what readKey returns: one character (Enter 13, Esc 27,
// Backspace 8, Tab 9, Ctrl+letter 1-26, code page 437 characters 128-255),
// or two characters for a key without one: code 0 then its PC scan code.
// The codes and the trap keys are named below, once, for the decoder, the
// line editor, the traps, the programs and the tests.
//
// Time is passed in, never read here, so Esc against a sequence is testable.
// How long a lone Esc waits for the rest of a sequence is the decoder's
// own: ESCDELAY, in milliseconds, as the terminal libraries read it.
#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "console/charset.h"

namespace zolt {

// The keys a program can trap (KeyTrap::arm), by their fixed numbers.
enum class TrapKey : int {
    none = 0,
    f1 = 1, f2 = 2, f3 = 3, f4 = 4, f5 = 5, f6 = 6, f7 = 7, f8 = 8, f9 = 9, f10 = 10,
    up = 11, left = 12, right = 13, down = 14,
};
inline constexpr int kTrapKeyCount = 14;

// The character codes of the keys that have one and act in a line or a
// prompt (the others are the characters themselves, Ctrl+letter 1-26).
namespace keyCode {
inline constexpr uint8_t backspace = 8, tab = 9, enter = 13, esc = 27;
}  // namespace keyCode

// The PC scan codes: the second byte of the value of a key without a character.
namespace scan {
inline constexpr uint8_t ctrlSpace = 3, shiftTab = 15;
// F1 to F10, each in a run of ten: plain, Shift, Ctrl, Alt.
inline constexpr uint8_t f1 = 59, f8 = 66, f10 = 68, shiftF1 = 84, ctrlF1 = 94, altF1 = 104;
inline constexpr uint8_t f11 = 133, f12 = 134, shiftF11 = 135, shiftF12 = 136, ctrlF11 = 137, ctrlF12 = 138,
                         altF11 = 139, altF12 = 140;
inline constexpr uint8_t home = 71, up = 72, pgUp = 73, left = 75, right = 77, end = 79, down = 80, pgDn = 81,
                         ins = 82, del = 83;
inline constexpr uint8_t ctrlLeft = 115, ctrlRight = 116, ctrlEnd = 117, ctrlPgDn = 118, ctrlHome = 119,
                         ctrlPgUp = 132, ctrlUp = 141, ctrlDown = 145, ctrlIns = 146, ctrlDel = 147;
inline constexpr uint8_t altHome = 151, altUp = 152, altPgUp = 153, altLeft = 155, altRight = 157, altEnd = 159,
                         altDown = 160, altPgDn = 161, altIns = 162, altDel = 163;
// Alt with a letter counts along the keyboard's rows from Q, A and Z; Alt+1
// to Alt+9 and Alt+0 follow each other.
inline constexpr uint8_t altQ = 16, altA = 30, altZ = 44, altX = 45, alt1 = 120, alt0 = 129;
}  // namespace scan

struct Key {
    std::string value;      // the key value; empty for ctrlBreak and refused
    TrapKey trap = TrapKey::none;  // the trap key this press counts as, whatever the modifiers
    bool ctrlBreak = false; // Ctrl+Break (typed as Ctrl+\ on a Linux terminal)
    bool refused = false;   // a typed character that code page 437 lacks: ring the bell
    bool operator==(const Key&) const = default;

    // A key with a character, and one without: code 0, then the scan code.
    static Key character(uint8_t code) { return Key{std::string(1, static_cast<char>(code))}; }
    static Key scanCode(uint8_t code, TrapKey trap = TrapKey::none) {
        return Key{std::string{'\0', static_cast<char>(code)}, trap};
    }
    bool hasScanCode() const { return value.size() == 2 && value[0] == '\0'; }
    uint8_t scanCodeOf() const { return static_cast<uint8_t>(value[1]); }
    // A trap press whose handler has run: only `trap` is set.
    bool isTrapPress() const { return trap != TrapKey::none && value.empty(); }
};

class KeyDecoder {
public:
    // Long enough for a sequence cut in two on a remote line.
    static constexpr int64_t kEscTimeoutMs = 100;
    static constexpr int64_t kLongestEscTimeoutMs = 60'000;

    // The Esc timeout ESCDELAY asks for: its digits as milliseconds, 0 as
    // 1 (only the bytes of one read make a sequence), at most
    // kLongestEscTimeoutMs; anything else, or no value, the default.
    static int64_t escTimeoutFrom(const char* escDelay);

    // Terminal mode: escape sequences and the keyboard's characters are
    // decoded: UTF-8, or the one-byte characters of another set, each read
    // as its code page 437 code. Raw mode (keyboard not a terminal): every
    // byte is one key as it is.
    explicit KeyDecoder(bool terminal = true, int64_t escTimeoutMs = kEscTimeoutMs,
                        const charset::Table& keyboard = charset::Table());
    int64_t escTimeoutMs() const { return escTimeoutMs_; }

    void feed(uint8_t byte, int64_t nowMs);
    // Completes a lone Esc (or an unfinished sequence) once the Esc timeout passed.
    void timeout(int64_t nowMs);
    // When timeout() must be called next, or -1 when nothing waits.
    int64_t deadline() const;

    bool hasKey() const { return !keys_.empty(); }
    Key take();

private:
    void step(uint8_t byte);
    void startKey(uint8_t byte);
    void afterEsc(uint8_t byte);
    void continueSequence(uint8_t byte);
    void continueUtf8(uint8_t byte);
    void finishSequence();
    void emit(Key key) { keys_.push_back(std::move(key)); }

    bool terminal_;
    int64_t escTimeoutMs_;
    bool utf8_ = true;
    std::array<int16_t, 128> highBytes_{};  // a one-byte set: bytes 128-255 as codes, -1 for none
    std::string pending_;     // bytes of an unfinished sequence or UTF-8 character
    bool overlong_ = false;   // the pending sequence outgrew any key: drop it at its end
    int64_t lastByteAt_ = -1; // when the last pending byte came
    std::deque<Key> keys_;
};

}  // namespace zolt
