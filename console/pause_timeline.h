// The deadlines of the presenter's pauses, chained on one timeline: each pause ends at the
// previous pause's deadline plus its own length, so that a late wake-up or the cost of drawing
// a frame does not carry into the next pause, and a run of pauses lasts exactly their sum, as on
// the headless console's virtual clock. Every real console keeps its pauses on one of these, in
// the unit of its own clock: nanoseconds on a terminal, microseconds of the performance counter
// on Windows, the page's (fractional) milliseconds in a browser.
//
// The chain restarts from now after anything that is not a pause: a key wait, a stop and `fg`,
// the solver's run (restart()), a window too small for the screen (hold()), or a pause that
// starts more than behind_limit after the previous deadline. 50 ms: far beyond what a frame
// costs or a timer wakes late (well under a millisecond each), so that a busy machine's hiccup
// is made up over the next pauses and the run still ends on time; yet short enough that making
// it up never squeezes more than a beat or two of the credits' typing (35 ms a letter) into one
// visible jump.
#pragma once

#include <cstdint>

namespace vsf {

template <typename Tick, int64_t ticks_per_ms>
class BasicPauseTimeline {
  public:
    static constexpr Tick behind_limit = static_cast<Tick>(50 * ticks_per_ms);

    // Where the timeline stands at now: the last deadline, or now where the chain is broken
    // (which it then starts from). A tone set between pauses is stamped here.
    Tick position(Tick now) {
        if (!chained_ || now - deadline_ > behind_limit) {
            deadline_ = now;
            chained_ = true;
        }
        return deadline_;
    }
    // The deadline of a pause of ms milliseconds that starts at now.
    Tick begin(Tick now, uint16_t ms) {
        deadline_ = position(now) + static_cast<Tick>(int64_t{ms} * ticks_per_ms);
        return deadline_;
    }
    // Time the current pause stood still (the window too small, the presenter stopped): its
    // deadline, and the chain with it, move on by as much.
    Tick hold(Tick held) {
        deadline_ += held;
        return deadline_;
    }
    // The next pause starts the chain afresh from its own start.
    void restart() { chained_ = false; }
    // The chain starts afresh from now, as though a pause had just ended.
    void restart_at(Tick now) {
        deadline_ = now;
        chained_ = true;
    }
    Tick deadline() const { return deadline_; }

  private:
    Tick deadline_ = 0;
    bool chained_ = false;
};

using PauseTimelineNs = BasicPauseTimeline<int64_t, 1'000'000>;
using PauseTimelineUs = BasicPauseTimeline<int64_t, 1'000>;
using PauseTimelineMs = BasicPauseTimeline<double, 1>;

}  // namespace vsf
