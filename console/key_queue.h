#pragma once
// Typed keys in the order they came, trap presses among them, so that what
// a key does never depends on how the input was cut into reads.
//
// A trap key is taken away from all other input. It is pressed (its trap
// made pending) the moment it arrives, unless it arrives while the program
// waits for keys behind keys still to be taken: then it keeps its turn and
// is pressed once those are taken, as if it had been typed after they were
// dealt with. Either way the keys after it wait in the queue until its
// handler has run, so a command key typed after cursor up acts on the next
// record. Presses of one trap with nothing typed between them count as one.
// A trap key typed in a prompt, or queued while the work waits for someone
// else, counts as pressed at once, however the input was cut into reads.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "console/keys.h"

namespace zolt {

class KeyQueue {
public:
    // A decoded key. programWaits: it came while the program waits for keys
    // (a key read loop, a prompt), not while it works.
    void arrive(Key key, bool programWaits);

    // For readKey: the next key, or nothing while none waits or the keys
    // left wait for a handler. A trap press whose handler has run comes out
    // as a key with only `trap` set: readKey gives the empty text for it.
    std::optional<Key> takeForRead();

    // For the line editor, where no handler runs: trap presses are pressed
    // now if not yet and passed over; nothing waits for their handlers.
    std::optional<Key> takeForLine();

    // Work held up by someone else: a break key (Ctrl+C, Ctrl+Break) typed
    // meanwhile is taken out of its turn, as it ends the program there.
    bool takeBreak();
    // Likewise every trap key queued is pressed now, out of its turn, as one
    // that arrives while the work waits is: its handler runs in the wait.
    void pressQueuedTraps();

    // A line is typed (a prompt is open) between these two. A trap key that
    // arrives meanwhile was pressed in the prompt, even behind the Enter that
    // ends the line: it is pressed by the line's end at the latest, and its
    // handler runs right after the answer, before the work the answer starts.
    void openLine() { lineOpen_ = true; }
    void closeLine();

    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }

private:
    struct Item {
        Key key;
        uint64_t press = 0;  // trap keys: the press they count as, 0 until pressed
        bool inLine = false; // it arrived while a line was typed
        bool isTrap() const { return key.isTrapPress(); }
    };
    // Marks a trap item's turn: pressed now.
    void press(Item& item);

    std::deque<Item> items_;
    std::size_t unsettled_ = 0;  // items that are keys or trap keys not yet pressed
    bool lineOpen_ = false;
};

}  // namespace zolt
