// The deadlines of the presenter's pauses, chained on one timeline: each pause ends at the
// previous pause's deadline plus its own length, so that a late wake-up or the cost of drawing
// a frame does not carry into the next pause, and a run of pauses lasts exactly their sum, as on
// the headless console's virtual clock.
//
// The chain restarts from now after anything that is not a pause: a key wait, a stop and `fg`,
// the solver's run (restart()), a window too small for the screen (hold()), or a pause that
// starts more than `behind_limit_ns` after the previous deadline. 50 ms, as the page's console
// has it: far beyond what a frame costs or a timer wakes late (well under a millisecond each),
// so that a busy machine's hiccup is made up over the next pauses and the run still ends on
// time; yet short enough that making it up never squeezes more than a beat or two of the
// credits' typing (35 ms a letter) into one visible jump.
#pragma once

#include <cstdint>

namespace vsf {

class PauseTimeline {
  public:
    static constexpr int64_t behind_limit_ns = 50'000'000;

    // The deadline of a pause of ms milliseconds that starts at now (nanoseconds on a monotonic
    // clock).
    int64_t begin(int64_t now, uint16_t ms) {
        const int64_t base = chained_ && now - deadline_ <= behind_limit_ns ? deadline_ : now;
        deadline_ = base + int64_t{ms} * 1'000'000;
        chained_ = true;
        return deadline_;
    }
    // Time the current pause stood still (the window too small, the presenter stopped): its
    // deadline, and the chain with it, move on by as much.
    int64_t hold(int64_t ns) {
        deadline_ += ns;
        return deadline_;
    }
    // The next pause starts the chain afresh from its own start.
    void restart() { chained_ = false; }
    int64_t deadline() const { return deadline_; }

  private:
    int64_t deadline_ = 0;
    bool chained_ = false;
};

}  // namespace vsf
