// Timelines on the virtual clock: the intro's tones, the credits' pauses and chirps, and Esc at
// each member's check.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/presenter.h"
#include "console/headless/headless_console.h"
#include "draw/draw_params.h"
#include "screens/screens.h"
#include "tests/support/runs.h"
#include "tests/support/screen_text.h"

namespace vsf {
namespace {

using headless::HeadlessConsole;
using headless::key;
using headless::RunResult;
using headless::ToneChange;

TEST(Intro, FourRisingTonesStartOnceTheCardIsComplete) {
    HeadlessConsole c;
    c.record_frames(true);
    const RunResult r = test::run_presenter(c);
    const std::vector<ToneChange> tones{{0, 400}, {600, 600}, {1200, 800}, {1800, 1000}, {2400, 0}};
    EXPECT_EQ(c.tones(), tones);
    EXPECT_FALSE(r.ended);
    // The card stands unchanged from the first tone to the last, the cursor parked.
    const headless::Frame* first_tone = nullptr;
    for (const auto& f : c.frames()) {
        if (f.at_ms >= 2400) break;  // the main screen follows at once
        if (first_tone == nullptr && f.state.cursor == Cursor{80, 25}) first_tone = &f;
        if (first_tone != nullptr) {
            EXPECT_EQ(test::compare_screens(first_tone->state.screen, f.state.screen), "")
                << "at " << f.at_ms;
            EXPECT_EQ(f.state.cursor, (Cursor{80, 25}));
        }
    }
    ASSERT_NE(first_tone, nullptr);
    EXPECT_EQ(test::cells_text(first_tone->state.screen, 8, 38, 41), " an ");
    EXPECT_EQ(test::cells_text(first_tone->state.screen, 16, 34, 45), "presentation");
}

TEST(Intro, LastsTheSameWhateverTheKeyboardDoes) {
    HeadlessConsole c;
    c.script({key('a', 10), key('b', 500), key('c', 2399)});
    test::run_presenter(c);
    ASSERT_GE(c.tones().size(), 5u);
    EXPECT_EQ(c.tones()[4], (ToneChange{2400, 0}));
    // The three keys were read by the main menu, one click each, without waiting.
    EXPECT_EQ(c.key_reads_waited(), 0u);
    EXPECT_EQ(c.tones().size(), 5u + 6u);
}

TEST(KeyClick, FollowsEveryMenuRead) {
    HeadlessConsole c;
    c.script({key('x', 3000)});
    test::run_presenter(c);
    const std::vector<ToneChange> tail(c.tones().begin() + 5, c.tones().end());
    const std::vector<ToneChange> click{{3000, 2001}, {3005, 0}};
    EXPECT_EQ(tail, click);
}

// The credits on their own, as the about menu starts them: bevel colours 15 and 8.
RunResult run_credits(HeadlessConsole& c) {
    return headless::run_headless(c, [] {
        draw_params.light_colour = 15;
        draw_params.dark_colour = 8;
        show_credits();
    });
}

struct MemberTiming {
    const char* handle;
    int letters;
    uint32_t extra_ms;
    int first_column;
    int second_word_column;  // 0 for a handle of one word
};
constexpr std::array<MemberTiming, 8> members{{
    {"Zarn Pel", 7, 0, 32, 43},
    {"Quantum Badger", 13, 0, 26, 43},
    {"NightOwlet", 10, 0, 31, 0},
    {"Vagabond Albatross", 17, 0, 22, 42},
    {"Tessaron PalVerm", 15, 200, 24, 43},
    {"Deep Current", 11, 0, 29, 41},
    {"StormPike", 9, 0, 32, 0},
    {"Lamplighter", 11, 0, 30, 0},
}};
constexpr uint32_t board_ready_ms = 200 + 3000 + 300 + 1000;

uint32_t turn_ms(const MemberTiming& m) {
    return m.letters * 175u + 600 + m.extra_ms + 2400 + m.letters * 200u + 750;
}

uint32_t turn_start_ms(std::size_t member) {
    uint32_t t = board_ready_ms;
    for (std::size_t i = 0; i < member; ++i) t += turn_ms(members[i]);
    return t;
}

TEST(Credits, WithNoKeyTheyRunToTheEndIn72575MsOfPauses) {
    HeadlessConsole c;
    const RunResult r = run_credits(c);
    EXPECT_FALSE(r.ended);
    EXPECT_EQ(c.paused_ms(), 72575u);
    EXPECT_EQ(turn_start_ms(8) + 3000, 72575u);
    // A falling chirp for each of the 93 letters, and silence at the end.
    ASSERT_EQ(c.tones().size(), 93u * 5);
    for (std::size_t i = 0; i < c.tones().size(); i += 5) {
        const uint32_t t = c.tones()[i].at_ms;
        const std::vector<ToneChange> chirp(c.tones().begin() + i, c.tones().begin() + i + 5);
        const std::vector<ToneChange> expected{
            {t, 7018}, {t + 35, 5013}, {t + 70, 3005}, {t + 105, 1000}, {t + 140, 0}};
        EXPECT_EQ(chirp, expected) << "letter " << i / 5;
    }
    EXPECT_EQ(c.tones()[0].at_ms, board_ready_ms + 35);  // 35 ms of silence before the first
    EXPECT_EQ(test::cells_text(r.state.screen, 11, 25, 56), " Crossroadline Bitforge Haulers ");
}

TEST(Credits, EscDuringAHandleEndsThemRightAfterItsLastLetter) {
    for (std::size_t k = 0; k < members.size(); ++k) {
        const MemberTiming& m = members[k];
        const uint32_t start = turn_start_ms(k);
        HeadlessConsole c;
        c.add_key(key(27, start + 100));  // while the second letter is typed
        const RunResult r = run_credits(c);
        const uint32_t typed = start + m.letters * 175u;
        EXPECT_EQ(c.paused_ms(), typed) << m.handle;
        // The handle stands complete on row 12, black on light grey, every second column.
        int column = m.first_column;
        for (const char* p = m.handle; *p != 0; ++p) {
            if (*p == ' ') {
                column = m.second_word_column;
                continue;
            }
            EXPECT_EQ(r.state.screen[11][column - 1], (Cell{static_cast<uint8_t>(*p), 0x70}))
                << m.handle << " at column " << column;
            EXPECT_EQ(r.state.screen[11][column].attr, 0x77) << m.handle;  // no letter between
            column += 2;
        }
        // No marker flashed: none is light green.
        for (int role_row = 16; role_row <= 20; ++role_row)
            EXPECT_NE(r.state.screen[role_row - 1][23].foreground(), 10) << m.handle;
        EXPECT_EQ(c.keys_left(), 0u);
    }
}

TEST(Credits, EachCheckReadsOneCodeAtMost) {
    // Another key before Esc during member 2's handle: member 2 completes, Esc ends at member 3.
    HeadlessConsole c;
    c.add_key(key('q', turn_start_ms(1) + 100));
    c.add_key(key(27, turn_start_ms(1) + 200));
    run_credits(c);
    EXPECT_EQ(c.paused_ms(), turn_start_ms(2) + members[2].letters * 175u);

    // An extended key spends two checks; a scan code of 27 there ends the credits like Esc.
    HeadlessConsole e;
    e.add_key(headless::extended(27, 10));
    run_credits(e);
    EXPECT_EQ(e.paused_ms(), turn_start_ms(1) + members[1].letters * 175u);
}

TEST(Credits, EscAfterMember8sCheckIsLeftForTheAboutMenu) {
    HeadlessConsole c;
    c.add_key(key(27, turn_start_ms(7) + members[7].letters * 175u + 100));
    const RunResult r = run_credits(c);
    EXPECT_EQ(c.paused_ms(), 72575u);
    EXPECT_EQ(c.keys_left(), 1u);
    EXPECT_FALSE(r.ended);
}

TEST(Credits, Member5sMarkersStayGreen200MsLongerAndMember1sAreBlackWhileTyped) {
    HeadlessConsole c;
    c.record_frames(true);
    run_credits(c);
    auto marker_at = [&](uint32_t t, int row) {
        Cell cell{};
        for (const auto& f : c.frames())
            if (f.at_ms <= t) cell = f.state.screen[row - 1][23];
        return cell;
    };
    // Member 1, midway through its handle: rows 16, 20 and 18 black, 17 and 19 dark grey.
    const uint32_t t1 = turn_start_ms(0) + 500;
    EXPECT_EQ(marker_at(t1, 16), (Cell{254, 0x70}));
    EXPECT_EQ(marker_at(t1, 18), (Cell{254, 0x70}));
    EXPECT_EQ(marker_at(t1, 20), (Cell{254, 0x70}));
    EXPECT_EQ(marker_at(t1, 17), (Cell{254, 0x78}));
    // Member 5's hold starts 800 ms after its handle is typed, others' after 600 ms.
    const uint32_t typed5 = turn_start_ms(4) + 15 * 175;
    EXPECT_EQ(marker_at(typed5 + 700, 16), (Cell{254, 0x7A}));
    EXPECT_EQ(turn_start_ms(5) - turn_start_ms(4), 15u * 375 + 3750 + 200);
}

// A window too small in the middle of the first letter's chirp: the credits stand still for as
// long, silent, then the chirp goes on from where it stood, and all after it comes that much
// later.
TEST(SmallWindow, HoldsTheCreditsAndTheirChirpGoesOnFromWhereItStood) {
    HeadlessConsole plain;
    run_credits(plain);
    const std::vector<ToneChange> before = plain.tones();
    ASSERT_GE(before.size(), 5u);
    const uint32_t chirp = before[0].at_ms;  // 7018 Hz for 35 ms, then 5013, 3005, 1000, 0
    const uint32_t from = chirp + 10, held = 1000;
    HeadlessConsole c;
    c.window_small(from, from + held);
    run_credits(c);
    // The chirp was stamped ahead whole before the window shrank; it sounds again from 7018 Hz,
    // the tone of the moment the window shrank.
    std::vector<ToneChange> expected(before.begin(), before.begin() + 5);
    expected.push_back({from + held, 7018});
    for (const ToneChange& tone : before) {
        if (tone.at_ms > from) expected.push_back({tone.at_ms + held, tone.hz});
    }
    EXPECT_EQ(c.tones(), expected);
    EXPECT_EQ(c.paused_ms(), plain.paused_ms());
    EXPECT_EQ(c.now_ms(), plain.now_ms() + held);
}

// At the main menu with the window too small: each key acts when it comes, its click (silent,
// in that window) passes, and nothing waits for the window.
TEST(SmallWindow, KeysActAtOnceTheirClicksPass) {
    const std::vector<headless::ScriptedKey> keys = {headless::extended(77, 4000),
                                                     headless::extended(77, 4100)};
    HeadlessConsole plain;
    plain.record_frames(true);
    for (const auto& k : keys) plain.add_key(k);
    test::run_presenter(plain);
    HeadlessConsole c;
    c.record_frames(true);
    c.window_small(3000, 8000);
    for (const auto& k : keys) c.add_key(k);
    test::run_presenter(c);
    ASSERT_EQ(c.frames().size(), plain.frames().size());
    for (std::size_t i = 0; i < c.frames().size(); ++i) {
        EXPECT_EQ(c.frames()[i].at_ms, plain.frames()[i].at_ms) << "frame " << i;
        EXPECT_EQ(c.frames()[i].state.screen, plain.frames()[i].state.screen) << "frame " << i;
    }
    // The intro's tones, and no click: a tone in a window too small is silent.
    const std::vector<ToneChange> intro(plain.tones().begin(), plain.tones().begin() + 5);
    EXPECT_EQ(c.tones(), intro);
}

}  // namespace
}  // namespace vsf
