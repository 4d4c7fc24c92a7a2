// A stretch of pauses that the presenter sleeps through in one wait: from a pause that follows
// something shown or read to the next call that draws, reads the keyboard or hands the terminal
// over. In between the presenter only sets tones, and those are stamped ahead on the speaker's
// logical clock, which the pauses advance by their lengths. They are kept here as well, so that
// when the stretch is held in the middle (a stop and `fg`, a window too small for the screen),
// which silences the speaker, the changes still to come can be stamped again, the hold later.
//
// Times are on the pause timeline (ns). Fixed storage: a stretch with more changes than it can
// keep is waited for before the next change is stamped (full()).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vsf {

class PauseStretch {
  public:
    static constexpr std::size_t capacity = 32;

    // A stretch starts with the tone hz sounding (0: silence).
    void begin(uint32_t hz) {
        start_hz_ = hz;
        count_ = 0;
    }
    bool full() const { return count_ == capacity; }
    // The tone changes to hz at the timeline's time at.
    void add(int64_t at, uint32_t hz) {
        if (count_ < capacity) changes_[count_++] = Change{at, hz};
    }

    // The stretch, which was to end at end, stood still from held_from for held: the speaker
    // (set_tone(hz), advance(ms) as in console/speaker.h), brought back to the present, is
    // given the tone that sounded at held_from and then the rest of the stretch's changes on the
    // logical clock, to its end. The stretch's times move on by held, for a later hold.
    template <typename Speaker>
    void replay(int64_t held_from, int64_t end, int64_t held, Speaker& speaker) {
        uint32_t hz = start_hz_;
        std::size_t next = 0;
        while (next < count_ && changes_[next].at <= held_from) hz = changes_[next++].hz;
        speaker.set_tone(hz);
        // Whole milliseconds from the hold's start, each change rounded once, so that the
        // rounding never adds up along the stretch.
        auto ms_from_hold = [held_from](int64_t at) {
            return at <= held_from ? 0 : (at - held_from + 500'000) / 1'000'000;
        };
        int64_t done = 0;
        auto advance_to = [&](int64_t ms) {
            for (int64_t left = ms - done; left > 0;) {
                const int64_t step = left < 60'000 ? left : 60'000;
                speaker.advance(static_cast<uint16_t>(step));
                left -= step;
            }
            if (ms > done) done = ms;
        };
        for (; next < count_; ++next) {
            advance_to(ms_from_hold(changes_[next].at));
            speaker.set_tone(changes_[next].hz);
        }
        advance_to(ms_from_hold(end));
        for (std::size_t i = 0; i < count_; ++i) changes_[i].at += held;
    }

  private:
    struct Change {
        int64_t at;
        uint32_t hz;
    };
    std::array<Change, capacity> changes_{};
    std::size_t count_ = 0;
    uint32_t start_hz_ = 0;
};

}  // namespace vsf
