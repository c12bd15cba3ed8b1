// The typed-key queue under any mix of keys, trap keys, reads, line reads
// and step boundaries: the keys come out in the order they came, none lost
// or doubled; a trap key that arrives while the program works is pressed at
// once; once input stops, reading on empties the queue (no trap press holds
// the keys after it for ever), and no trap is left pending.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "console/key_queue.h"
#include "console/traps.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using zolt::Key;
using zolt::KeyQueue;
using zolt::KeyTrap;

using zolt::TrapKey;

constexpr TrapKey kTraps[] = {TrapKey::f1, TrapKey::f8, TrapKey::up, TrapKey::down};  // the keys zolt04 arms

struct Run {
    KeyQueue queue;
    std::deque<std::string> expected;  // ordinary keys not yet taken, in arrival order
    int counter = 0;
    bool pressAgainInHandler = false;

    // True for an ordinary key, which must be the next one typed.
    bool check(const std::optional<Key>& key) {
        if (!key || key->isTrapPress()) return false;
        FUZZ_CHECK(!expected.empty());
        FUZZ_CHECK(key->value == expected.front());
        expected.pop_front();
        return true;
    }

    bool read() {
        KeyTrap::poll();
        return check(queue.takeForRead());
    }

    void type(bool programWaits) {
        std::string value(1, static_cast<char>('a' + counter++ % 26));
        expected.push_back(value);
        queue.arrive(Key{value}, programWaits);
    }
};

Run* current = nullptr;

void handler(TrapKey trap) {
        // A handler that waits for a key (a help page) while its own key is
    // pressed again: that press can't run before the handler returns, so
    // it must not hold the key typed after it.
    if (current->pressAgainInHandler) {
        Run& run = *current;
        run.pressAgainInHandler = false;
        run.queue.arrive(Key::scanCode(zolt::scan::up, trap), true);
        run.type(true);
        const std::size_t bound = 2 * run.queue.size() + 8;
        bool got = false;
        for (std::size_t reads = 0; reads < bound && !got; ++reads) got = run.read();
        FUZZ_CHECK(got);
    }
}

}  // namespace

// Each byte: the low 3 bits the operation, the rest its argument.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    KeyTrap::reset();
    Run run;
    current = &run;
    for (TrapKey trap : kTraps) KeyTrap::arm(trap, [trap] { handler(trap); });
    for (std::size_t i = 0; i < size; ++i) {
        const int op = data[i] & 7;
        const int arg = data[i] >> 3;
        switch (op) {
        case 0:
        case 1: run.type(op == 0); break;  // an ordinary key, while waiting (0) or working (1)
        case 2:
        case 3: {  // a trap key, while waiting (2) or working (3)
            const TrapKey trap = kTraps[arg % 4];
            run.queue.arrive(Key::scanCode(zolt::scan::up, trap), op == 2);
            if (op == 3) FUZZ_CHECK(KeyTrap::anyPending());
            break;
        }
        case 4: run.read(); break;
        case 5: run.check(run.queue.takeForLine()); break;
        case 6: KeyTrap::poll(); break;
        case 7: run.pressAgainInHandler = true; break;
        }
    }
    // Input has stopped: a read loop empties the queue in a bounded number of reads.
    const std::size_t bound = 2 * run.queue.size() + 8;
    for (std::size_t reads = 0; reads < bound && !run.queue.empty(); ++reads) run.read();
    FUZZ_CHECK(run.queue.empty());
    FUZZ_CHECK(run.expected.empty());
    for (int polls = 0; polls < 8; ++polls) KeyTrap::poll();
    FUZZ_CHECK(!KeyTrap::anyPending());
    current = nullptr;
    KeyTrap::reset();
    return 0;
}
