// The pauses' deadlines on one timeline, on a clock the test moves: late wake-ups and drawing
// are made up, and the chain starts afresh where the presenter did something else.
#include "console/pause_timeline.h"

#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
}  // namespace vsf
