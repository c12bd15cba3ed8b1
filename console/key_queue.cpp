/*
 * Keeps typed keys and trap presses in one queue, with unsettled_ tracking it: up by one per
 * arrival, down when an ordinary key leaves or a trap is pressed. A pressed trap at the head holds
 * back takeForRead until KeyTrap stops awaiting that press. The line editor's takeForLine drops it
 * instead.
 */
#include "console/key_queue.h"

#include <utility>

#include "console/traps.h"

namespace zolt {

void KeyQueue::press(Item& item) {
    item.press = KeyTrap::press(item.key.trap);
    --unsettled_;
}

void KeyQueue::arrive(Key key, bool programWaits) {
    if (key.trap == TrapKey::none || !KeyTrap::isOn(key.trap)) {
        items_.push_back({std::move(key)});
        ++unsettled_;
        return;
    }
    Item item{Key{.trap = key.trap}};
    item.inLine = lineOpen_;
    ++unsettled_;
    // The count already includes this item, so 1 means nothing unsettled is ahead; behind one
    // waiting letter it is 2, and the trap stays unpressed.
    if (!programWaits || unsettled_ == 1) press(item);
    // A second press of a trap still pending, right behind the first: one press.
    if (item.press != 0 && !items_.empty() && items_.back().isTrap() && items_.back().key.trap == item.key.trap &&
        items_.back().press == item.press) {
        // press() has already taken this item off unsettled_, so dropping it keeps the count
        // right.
        return;
    }
    items_.push_back(std::move(item));
}

std::optional<Key> KeyQueue::takeForRead() {
    if (items_.empty()) return std::nullopt;
    Item& head = items_.front();
    if (head.isTrap()) {
        if (head.press == 0) press(head);
        // The item stays at the head, so the next call asks again and no later key overtakes the
        // handler.
        if (KeyTrap::awaits(head.key.trap, head.press)) return std::nullopt;
    } else {
        --unsettled_;
    }
    Key key = std::move(head.key);
    items_.pop_front();
    return key;
}

std::optional<Key> KeyQueue::takeForLine() {
    while (!items_.empty()) {
        Item& head = items_.front();
        if (!head.isTrap()) {
            --unsettled_;
            Key key = std::move(head.key);
            items_.pop_front();
            return key;
        }
        if (head.press == 0) press(head);
        items_.pop_front();
    }
    return std::nullopt;
}

bool KeyQueue::takeBreak() {
    for (auto item = items_.begin(); item != items_.end(); ++item) {
        if (item->isTrap() || !(item->key.ctrlBreak || item->key.value == "\x03")) continue;
        // Erasing from a deque invalidates its iterators, so the loop must end here.
        items_.erase(item);
        --unsettled_;
        return true;
    }
    return false;
}

void KeyQueue::pressQueuedTraps() {
    for (Item& item : items_)
        if (item.isTrap() && item.press == 0) press(item);
}

void KeyQueue::closeLine() {
    lineOpen_ = false;
    // Traps queued before the line opened have inLine false and keep their turn.
    for (Item& item : items_)
        if (item.isTrap() && item.press == 0 && item.inLine) press(item);
}

}  // namespace zolt
