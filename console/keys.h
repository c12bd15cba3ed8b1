#pragma once
// One decoder turns terminal input into key values.
//
// A key value is what readKey returns: one character (Enter 13, Esc 27,
// Backspace 8, Tab 9, Ctrl+letter 1-26, code page 437 characters 128-255),
// or two characters for a key without one: code 0 then the PC scan code
// (F1 59 ... F10 68, F11 133, F12 134, Shift/Ctrl/Alt+F1-F10 84-113, Home 71,
// Up 72, PgUp 73, Left 75, Right 77, End 79, Down 80, PgDn 81, Ins 82, Del 83,
// Ctrl+Left 115, Ctrl+Right 116, Ctrl+End 117, Ctrl+Home 119, Alt+letter ...).
//
// Time is passed in, never read here, so Esc against a sequence is testable.
// How long a lone Esc waits for the rest of a sequence is the decoder's
// own: ESCDELAY, in milliseconds, as the terminal libraries read it.
#include <cstdint>
#include <deque>
#include <string>

namespace zolt {

// The numbers of the keys a program can trap (KeyTrap::arm).
namespace trapKey {
inline constexpr int none = 0;
inline constexpr int f1 = 1, f2 = 2, f3 = 3, f4 = 4, f5 = 5, f6 = 6, f7 = 7, f8 = 8, f9 = 9, f10 = 10;
inline constexpr int up = 11, left = 12, right = 13, down = 14;
inline constexpr int count = 14;
}  // namespace trapKey

struct Key {
    std::string value;      // the key value; empty for ctrlBreak and refused
    int trap = trapKey::none;  // the trap key (trapKey) this press counts as,
                               // whatever the modifiers
    bool ctrlBreak = false; // Ctrl+Break (typed as Ctrl+\ on a Linux terminal)
    bool refused = false;   // a typed character that code page 437 lacks: ring the bell
    bool operator==(const Key&) const = default;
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

    // Terminal mode: escape sequences and UTF-8 are decoded.
    // Raw mode (keyboard not a terminal): every byte is one key as it is.
    explicit KeyDecoder(bool terminal = true, int64_t escTimeoutMs = kEscTimeoutMs)
        : terminal_(terminal), escTimeoutMs_(escTimeoutMs) {}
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
    std::string pending_;     // bytes of an unfinished sequence or UTF-8 character
    bool overlong_ = false;   // the pending sequence outgrew any key: drop it at its end
    int64_t lastByteAt_ = -1; // when the last pending byte came
    std::deque<Key> keys_;
};

}  // namespace zolt
