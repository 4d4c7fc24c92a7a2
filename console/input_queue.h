// The keyboard between a backend and the console model: the keys typed ahead, in the order they
// came, and a pending Ctrl-Break. Every live backend decodes its platform's input into one of
// these; the model reads from it through the backend. Fixed storage: nothing allocates, so a
// queue may live in static storage and be filled from any point of a backend's I/O loop.
#pragma once

#include <array>
#include <cstddef>

#include "console/console.h"

namespace vsf {

class InputQueue {
  public:
    // As many keys as a user could type ahead in any screen's animation, and then some; a key
    // that finds the queue full is dropped, as a full keyboard buffer drops it.
    static constexpr std::size_t capacity = 1024;

    // Queues key behind every key queued before it; false when it was dropped, the queue full.
    bool push(KeyEvent key);
    // True when at least one key is queued.
    bool has_key() const { return count_ > 0; }
    // How many keys are queued.
    std::size_t size() const { return count_; }
    // Removes and returns the oldest queued key; KeyEvent{} (code 0, scan 0) when none is.
    KeyEvent take();
    // Forgets every queued key; a pending Ctrl-Break stays pending.
    void drop_keys();
    // Ctrl-Break was typed: it stays pending until the program ends, whatever is read.
    void raise_break() { break_ = true; }
    // True once Ctrl-Break has been raised.
    bool break_raised() const { return break_; }

  private:
    std::array<KeyEvent, capacity> ring_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    bool break_ = false;
};

}  // namespace vsf
