// The live console on a port whose clock, window and stops the test schedules: pauses merged
// into one wait, tones stamped ahead and replayed after a hold, the click that passes a window
// too small, and what an ending leaves where the screen cannot show.
#include "console/live/live_console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/live/window_fit.h"

namespace vsf {
namespace {

constexpr int64_t ms = 1'000'000;

// What the port did, in order, with the clock (ms) at each step and the speaker's logical time.
class ScheduledPort final : public LivePort {
  public:
    struct Event {
        int64_t at_ms;
        enum Kind { window_fits, window_small, stop, key } kind;
        int64_t length_ms = 0;  // a stop's
    };
    std::vector<Event> schedule;
    std::vector<std::string> log;

    void first_state(ConsoleState& state) override { state = ConsoleState{}; }
    int64_t now() override { return clock_ms_ * ms; }
    void wait(int64_t deadline) override {
        const int64_t until_ms = deadline < 0 ? INT64_MAX : deadline / ms;
        if (next_ < schedule.size() && schedule[next_].at_ms <= until_ms) {
            const Event event = schedule[next_++];
            if (event.at_ms > clock_ms_) clock_ms_ = event.at_ms;
            apply(event);
            return;
        }
        if (deadline < 0) throw std::runtime_error("a wait without end");
        if (until_ms > clock_ms_) clock_ms_ = until_ms;
    }
    bool fits() override { return fits_; }
    void show(const ConsoleState&) override { note("show"); }
    void tone(uint32_t hz) override { note("tone " + std::to_string(hz)); }
    void advance(uint16_t length) override { speaker_ms_ += length; }
    void silence(bool ahead_too) override { note(ahead_too ? "silence ahead" : "silence"); }
    void resync() override { speaker_ms_ = clock_ms_; }
    void hand_over() override { note("hand over"); }
    void take_back() override { note("take back"); }
    void run_child(std::string_view, std::string_view, const ConsoleState&) override {
        note("run");
    }
    [[noreturn]] void leave(const Ending&) override { throw std::runtime_error("left"); }

  private:
    // "what at clock/speaker"
    void note(const std::string& what) {
        log.push_back(what + " at " + std::to_string(clock_ms_) + "/" +
                      std::to_string(speaker_ms_));
    }
    void apply(const Event& event) {
        switch (event.kind) {
            case Event::window_fits:
                fits_ = true;
                break;
            case Event::window_small:
                fits_ = false;
                break;
            case Event::stop:
                events().stopping();
                clock_ms_ += event.length_ms;
                events().continued(event.at_ms * ms);
                break;
            case Event::key:
                events().key(KeyEvent{'k', 0});
                break;
        }
    }

    std::size_t next_ = 0;
    int64_t clock_ms_ = 0;
    int64_t speaker_ms_ = 0;
    bool fits_ = true;
};

// A screen that differs from the last one shown.
ConsoleState changed(ConsoleState state) {
    state.screen[0][0].glyph = static_cast<uint8_t>(state.screen[0][0].glyph + 1);
    return state;
}

// The credits' shape: a pause, a tone, a pause, silence, nothing new shown, a pause, then a
// change; whatever interrupts the stretch, the one wait ends at the sum of the pauses plus the
// hold, and the tones sound in the stretch's places after it.
TEST(LiveConsole, PausesMergeUntilSomethingShowsAndAHoldReplaysTheirTones) {
    using E = ScheduledPort::Event;
    struct Case {
        const char* what;
        std::vector<E> schedule;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"nothing in the way",
         {},
         // The tones are stamped ahead at once, the frame shown at the stretch's end.
         {"tone 440 at 0/100", "tone 0 at 0/150", "show at 180/180"}},
        {"a window too small from 50 to 1050 ms",
         {{50, E::window_small}, {1050, E::window_fits}},
         // Silent while small; back, the tone of 50 ms again, then the rest in their places.
         {"tone 440 at 0/100", "tone 0 at 0/150", "silence ahead at 50/180", "tone 0 at 1050/1050",
          "tone 440 at 1050/1100", "tone 0 at 1050/1150", "show at 1180/1180"}},
        {"a stop of 500 ms at 120 ms, inside the tone",
         {{120, E::stop, 500}},
         {"tone 440 at 0/100", "tone 0 at 0/150", "silence ahead at 120/180", "tone 440 at 620/620",
          "tone 0 at 620/650", "show at 680/680"}},
        {"a stop of 500 ms after the pauses are over",
         {{200, E::stop, 500}},
         {"tone 440 at 0/100", "tone 0 at 0/150", "show at 180/180"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScheduledPort port;
        port.schedule = c.schedule;
        LiveConsole console(port);
        ConsoleState state;
        console.start(state);
        console.pause(100);
        console.sound(440);
        console.pause(50);
        console.sound(0);
        console.present(state);  // nothing new: no wait
        console.pause(30);
        console.present(changed(state));
        EXPECT_EQ(port.log, c.log);
    }
}

TEST(LiveConsole, AKeysClickPassesAWindowTooSmallWhereOtherPausesHold) {
    using E = ScheduledPort::Event;
    for (const bool click : {true, false}) {
        SCOPED_TRACE(click ? "the click" : "a pause");
        ScheduledPort port;
        port.schedule = {{0, E::window_small}, {2000, E::window_fits}};
        LiveConsole console(port);
        ConsoleState state;
        console.start(state);
        console.present(state);  // the window turns small here
        if (click) console.key_read();
        console.pause(5);
        (void)console.key_available();
        // The click ends 5 ms on, though the window is still too small; a plain pause waits
        // for the window and then lasts its 5 ms.
        EXPECT_EQ(port.now(), (click ? 5 : 2005) * ms);
    }
}

TEST(LiveConsole, AKeyWaitEndsTheChainAndTheSpeakerFollowsThePresent) {
    using E = ScheduledPort::Event;
    ScheduledPort port;
    port.schedule = {{900, E::key}};
    LiveConsole console(port);
    ConsoleState state;
    console.start(state);
    console.pause(100);
    console.wait_for_key_or_break();
    ASSERT_TRUE(console.key_available());
    EXPECT_EQ(console.take_key(), (KeyEvent{'k', 0}));
    // The next pause runs from the key, not from the deadline of 100 ms.
    console.sound(440);
    console.pause(40);
    console.present(changed(state));
    EXPECT_EQ(port.log, (std::vector<std::string>{"tone 440 at 900/900", "show at 940/940"}));
}

TEST(LiveConsole, AnEndingLeavesTheLineAboveTheCursorOrCaretC) {
    ConsoleState state;
    state.pen = 0x1E;
    for (int c = 0; c < 13; ++c) state.screen[2][c] = Cell{'S', 0x0F};
    state.screen[2][20] = Cell{' ', 0x4F};  // a coloured blank does not lengthen the line

    state.cursor = Cursor{1, 4};
    const EndingLine sign_off = ending_line(0, state);
    EXPECT_EQ(sign_off.kind, EndingLine::Kind::model_line);
    EXPECT_EQ(sign_off.length, 13);
    EXPECT_EQ(sign_off.cells, state.screen[2]);

    const EndingLine caret = ending_line(255, state);
    EXPECT_EQ(caret.kind, EndingLine::Kind::caret_c);
    EXPECT_EQ(caret.length, 2);
    EXPECT_EQ(caret.cells[0], (Cell{'^', 0x1E}));
    EXPECT_EQ(caret.cells[1], (Cell{'C', 0x1E}));

    state.cursor = Cursor{5, 1};
    EXPECT_EQ(ending_line(1, state).kind, EndingLine::Kind::none);
}

TEST(WindowFit, TheNoticeIsCentredAndCutToTheWindow) {
    struct Case {
        int columns, rows;
        bool fits;
        int shown_rows;
        std::vector<std::string> lines;  // "column,row text"
    };
    const Case cases[] = {
        {80, 25, true, 25, {}},
        {80, 24, true, 24, {}},
        {79, 40, false, 0, {}},
        {40,
         10,
         false,
         0,
         {"5,4 VSF needs a terminal of at least", "10,5 80 columns by 24 rows.",
          "12,6 This one is 40x10."}},
        {12, 2, false, 0, {"1,1 VSF needs a ", "1,2 80 columns b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        EXPECT_EQ(window_fits(c.columns, c.rows), c.fits);
        EXPECT_EQ(window_shown_rows(c.columns, c.rows), c.shown_rows);
        if (c.lines.empty()) continue;
        const SizeNotice notice(c.columns, c.rows);
        std::vector<std::string> lines;
        for (int i = 0; i < notice.count(); ++i) {
            const SizeNotice::Line& line = notice.line(i);
            lines.push_back(std::to_string(line.column) + "," + std::to_string(line.row) + " " +
                            std::string(line.text));
        }
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace
}  // namespace vsf
