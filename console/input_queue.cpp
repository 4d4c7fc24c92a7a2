#include "console/input_queue.h"

namespace vsf {

bool InputQueue::push(KeyEvent key) {
    if (count_ == ring_.size()) return false;
    ring_[(head_ + count_) % ring_.size()] = key;
    ++count_;
    return true;
}

KeyEvent InputQueue::take() {
    if (count_ == 0) return KeyEvent{};
    const KeyEvent key = ring_[head_];
    head_ = (head_ + 1) % ring_.size();
    --count_;
    return key;
}

void InputQueue::drop_keys() {
    head_ = 0;
    count_ = 0;
}

}  // namespace vsf
