// The pauses' deadlines on one timeline, on a clock the test moves: late wake-ups and drawing
// are made up, and the chain starts afresh where the presenter did something else.
#include "console/pause_timeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/pause_stretch.h"

namespace vsf {
namespace {

constexpr int64_t ms = 1'000'000;

TEST(PauseTimeline, ARunOfPausesEndsAtTheSumOfTheirLengthsWhateverEachWakesLate) {
    PauseTimelineNs t;
    int64_t now = 1000 * ms;
    const int64_t start = now;
    // 604 pauses of 35 ms (a credits' worth), each woken 0.3 ms late and followed by a frame
    // that costs 0.5 ms before the next pause starts.
    for (int i = 0; i < 604; ++i) {
        const int64_t deadline = t.begin(now, 35);
        now = deadline + ms * 3 / 10 + ms / 2;
    }
    EXPECT_EQ(t.deadline() - start, 604 * 35 * ms);
}

TEST(PauseTimeline, TheChainStartsAfreshWhereThePresenterDidSomethingElse) {
    struct Case {
        const char* what;
        int64_t late;     // how long after the previous deadline the next pause starts
        bool restart;     // a key wait, a stop or the solver's run came between
        bool from_start;  // the pause runs from its own start, not from the previous deadline
    };
    const Case cases[] = {
        {"on time", 0, false, false},
        {"late within the bound", PauseTimelineNs::behind_limit, false, false},
        {"late beyond the bound", PauseTimelineNs::behind_limit + 1, false, true},
        {"after a key wait, on time", 0, true, true},
        {"after a key wait of a second", 1000 * ms, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PauseTimelineNs t;
        const int64_t first = t.begin(0, 100);
        if (c.restart) t.restart();
        const int64_t start = first + c.late;
        const int64_t deadline = t.begin(start, 35);
        EXPECT_EQ(deadline, (c.from_start ? start : first) + 35 * ms);
    }
}

TEST(PauseTimeline, TimeHeldMovesTheDeadlineAndTheChainOn) {
    PauseTimelineNs t;
    t.begin(0, 600);
    // Stopped for two seconds in the middle of the pause: it ends that much later, and the
    // pauses after it follow on from there.
    EXPECT_EQ(t.hold(2000 * ms), 2600 * ms);
    EXPECT_EQ(t.begin(2600 * ms + ms / 2, 600), 3200 * ms);
}

// A tone set between pauses is stamped where the last pause ended, unless the chain is broken,
// and the clocks of every unit keep the same 50 ms bound.
TEST(PauseTimeline, ATonesStampIsTheLastDeadlineWhileTheChainHolds) {
    PauseTimelineUs us;
    us.begin(0, 100);
    EXPECT_EQ(us.position(100'000 + 50'000), 100'000);
    EXPECT_EQ(us.position(100'000 + 50'001), 150'001);

    PauseTimelineMs page;
    page.restart_at(10.25);
    EXPECT_DOUBLE_EQ(page.begin(12.5, 35), 45.25);
    EXPECT_DOUBLE_EQ(page.position(95.25), 45.25);
    EXPECT_DOUBLE_EQ(page.position(95.5), 95.5);
}

// The speaker's calls, written down as "hz" for a tone and "+ms" for an advance.
struct SpeakerCalls {
    std::string calls;
    void set_tone(uint32_t hz) { calls += (calls.empty() ? "" : " ") + std::to_string(hz); }
    void advance(uint16_t ms) { calls += " +" + std::to_string(ms); }
};

// A typed letter's chirp, slept through as one stretch: 35 ms of silence, then 7000, 5000, 3000
// and 1000 Hz for 35 ms each, and silence from its end (t0 + 175 ms) on.
PauseStretch chirp_stretch(int64_t t0) {
    PauseStretch s;
    s.begin(0);
    const uint32_t tones[] = {7000, 5000, 3000, 1000, 0};
    for (int i = 0; i < 5; ++i) s.add(t0 + (i + 1) * 35 * ms, tones[i]);
    return s;
}

TEST(PauseStretch, AHoldSoundsTheRestOfTheStretchFromWhereItBegan) {
    struct Case {
        const char* what;
        int64_t held_from;  // from the stretch's start
        const char* calls;
    };
    const Case cases[] = {
        {"in the silence before the first tone", 10 * ms,
         "0 +25 7000 +35 5000 +35 3000 +35 1000 +35 0"},
        {"in the middle of a tone", 50 * ms, "7000 +20 5000 +35 3000 +35 1000 +35 0"},
        {"on a change", 70 * ms, "5000 +35 3000 +35 1000 +35 0"},
        {"a fraction of a millisecond before a change", 70 * ms - ms * 4 / 10,
         "7000 5000 +35 3000 +35 1000 +35 0"},
        {"just after a change, the rounding made up at the next", 105 * ms + ms * 6 / 10,
         "3000 +34 1000 +35 0"},
        {"after the last change, the stretch running on", 175 * ms + 0, "0"},
    };
    const int64_t t0 = 5000 * ms;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PauseStretch s = chirp_stretch(t0);
        SpeakerCalls speaker;
        s.replay(t0 + c.held_from, t0 + 175 * ms, 2000 * ms, speaker);
        EXPECT_EQ(speaker.calls, c.calls);
    }
}

TEST(PauseStretch, ASecondHoldFindsTheStretchMovedOnByTheFirst) {
    const int64_t t0 = 0;
    PauseStretch s = chirp_stretch(t0);
    SpeakerCalls first;
    s.replay(t0 + 20 * ms, t0 + 200 * ms, 1000 * ms, first);
    EXPECT_EQ(first.calls, "0 +15 7000 +35 5000 +35 3000 +35 1000 +35 0 +25");
    // Held again 60 ms after the first hold ended: 80 ms into the stretch, in the 5000 Hz tone.
    SpeakerCalls second;
    s.replay(t0 + 1080 * ms, t0 + 1200 * ms, 500 * ms, second);
    EXPECT_EQ(second.calls, "5000 +25 3000 +35 1000 +35 0 +25");
}

// A stretch of long silent pauses, longer than one advance can carry.
TEST(PauseStretch, ALongStretchIsAdvancedInStepsToItsEnd) {
    PauseStretch s;
    s.begin(440);
    SpeakerCalls speaker;
    s.replay(0, 100'000 * ms, 10 * ms, speaker);
    EXPECT_EQ(speaker.calls, "440 +60000 +40000");
}

}  // namespace
}  // namespace vsf
