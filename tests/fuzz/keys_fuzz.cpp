// The key decoder on any bytes at any pace: every key it gives is a key
// value readKey can return (one character, or code 0 and a scan code), a
// Ctrl+Break or a refused character, and once the Esc timeout has passed
// nothing is left waiting.
#include <cstddef>
#include <cstdint>

#include "console/keys.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void checkKey(const zolt::Key& key) {
    if (key.ctrlBreak || key.refused) {
        FUZZ_CHECK(key.value.empty());
        return;
    }
    FUZZ_CHECK(key.value.size() == 1 || key.value.size() == 2);
    if (key.value.size() == 2) FUZZ_CHECK(key.value[0] == '\0');
    const int trap = static_cast<int>(key.trap);
    FUZZ_CHECK(trap >= 0 && trap <= zolt::kTrapKeyCount);
    if (trap != 0) FUZZ_CHECK(key.hasScanCode());
}

void drain(zolt::KeyDecoder& decoder) {
    while (decoder.hasKey()) checkKey(decoder.take());
}

}  // namespace

// Bytes in pairs: the byte typed, then how many milliseconds pass before it
// (0 to 63), so that lone Esc keys and split sequences come up too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    for (bool terminal : {true, false}) {
        zolt::KeyDecoder decoder(terminal);
        int64_t now = 1000;
        for (std::size_t i = 0; i + 1 < size; i += 2) {
            now += data[i + 1] & 0x3f;
            const int64_t deadline = decoder.deadline();
            if (deadline >= 0 && now >= deadline) decoder.timeout(now);
            decoder.feed(data[i], now);
            drain(decoder);
        }
        now += zolt::KeyDecoder::kEscTimeoutMs + 1;
        decoder.timeout(now);
        drain(decoder);
        FUZZ_CHECK(decoder.deadline() == -1);
    }
    return 0;
}
