#include "console/traps.h"

#include <array>
#include <cstdint>

namespace zolt {

namespace {

struct TrapEntry {
    KeyTrap::Handler handler;
    bool on = false;
    bool pending = false;
    bool running = false;
    uint64_t pressedAt = 0;  // order of the press that made it pending
};

struct TrapTable {
    std::array<TrapEntry, KeyTrap::kKeys + 1> entries{};  // index 0 unused
    uint64_t pressCount = 0;
    bool stopped = false;
};

TrapTable& table() {
    static TrapTable t;
    return t;
}

bool valid(TrapKey key) { return static_cast<int>(key) >= 1 && static_cast<int>(key) <= KeyTrap::kKeys; }

TrapEntry& entry(TrapKey key) { return table().entries[static_cast<std::size_t>(key)]; }

// The pending entry whose press came first; a running entry waits until its
// handler has returned.
TrapEntry* firstRunnable(TrapTable& t, int pendingPresses) {
    TrapEntry* first = nullptr;
    if (pendingPresses == 0) return first;
    for (auto& e : t.entries) {
        if (e.pending && !e.running && e.handler && (!first || e.pressedAt < first->pressedAt)) first = &e;
    }
    return first;
}

}  // namespace

void KeyTrap::arm(TrapKey key, Handler handler) {
    if (!valid(key)) return;
    TrapEntry& e = entry(key);
    e.handler = std::move(handler);
    e.on = true;
}

bool KeyTrap::isOn(TrapKey key) { return valid(key) && entry(key).on; }

uint64_t KeyTrap::press(TrapKey key) {
    if (!isOn(key)) return 0;
    TrapEntry& e = entry(key);
    if (e.pending) return e.pressedAt;  // more presses before the handler runs count as one
    e.pending = true;
    ++pendingPresses_;
    e.pressedAt = ++table().pressCount;
    return e.pressedAt;
}

bool KeyTrap::awaits(TrapKey key, uint64_t pressNumber) {
    if (!valid(key) || table().stopped) return false;
    const TrapEntry& e = entry(key);
    // A handler pressed again while it runs can't run before it returns:
    // what comes after that press need not wait for it.
    return e.pending && e.pressedAt == pressNumber && !e.running && e.handler;
}

void KeyTrap::runFirstPending() {
    TrapTable& t = table();
    if (t.stopped) return;
    TrapEntry* e = firstRunnable(t, pendingPresses_);
    if (!e) return;
    e->pending = false;
    --pendingPresses_;
    e->running = true;
    // A copy: the handler may re-arm its own key while it runs.
    Handler handler = e->handler;
    struct Done {
        TrapEntry* entry;
        ~Done() { entry->running = false; }
    } done{e};
    handler();
}

bool KeyTrap::anyPending() {
    TrapTable& t = table();
    return !t.stopped && firstRunnable(t, pendingPresses_) != nullptr;
}

void KeyTrap::stop() { table().stopped = true; }

void KeyTrap::reset() {
    table() = TrapTable{};
    pendingPresses_ = 0;
}

}  // namespace zolt
