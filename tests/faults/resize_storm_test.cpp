// A storm of 1,000 resizes in one second (TIOCSWINSZ on the terminal, which signals SIGWINCH,
// and a SIGWINCH of its own after each), to random sizes around and below 80x25, ending at
// 80x25: vsf does not crash, and the screen it shows afterwards is exact.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/faults/fault_runs.h"

namespace vsf::faults {
namespace {

using headless::extended;
using headless::key;

constexpr int storm_resizes = 1000;
constexpr int storm_ms = 1000;

// Resizes the terminal storm_resizes times within storm_ms, reading vsf's output meanwhile as
// a terminal would; the last size is 80x25.
void storm(pty::Session& s, std::mt19937_64& random) {
    std::uniform_int_distribution<int> columns(40, 90), rows(10, 28);
    const int64_t start = now_ms();
    for (int i = 0; i < storm_resizes; ++i) {
        const bool last = i == storm_resizes - 1;
        s.resize(last ? 80 : columns(random), last ? 25 : rows(random));
        s.signal(SIGWINCH);
        const int64_t due = start + (i + 1) * storm_ms / storm_resizes;
        s.pump(static_cast<int>(std::max<int64_t>(0, due - now_ms())));
    }
}

struct StormPoint {
    const char* name;
    std::vector<std::string> typed;  // before the storm, once the main menu shows
    std::vector<headless::ScriptedKey> keys;
    int after_ms;  // how long after the keys the storm starts
    friend void PrintTo(const StormPoint& p, std::ostream* os) { *os << p.name; }
};

class ResizeStorm : public testing::TestWithParam<StormPoint> {};

TEST_P(ResizeStorm, NoCrashAndTheScreenAfterwardsIsExact) {
    const StormPoint& p = GetParam();
    const uint64_t seed = test_seed();
    std::mt19937_64 random(seed);
    const Screen menu = headless_screen({});
    const Screen expected = headless_screen(p.keys);

    pty::Session s;
    ASSERT_EQ(s.wait_for_screen(menu, 8000), "") << "the main menu did not appear";
    s.keys(p.typed);
    s.pump(p.after_ms);
    const int64_t start = now_ms();
    storm(s, random);
    const int64_t took = now_ms() - start;
    ASSERT_FALSE(s.wait_end(0).has_value()) << "vsf ended in the storm; seed " << seed;
    EXPECT_EQ(s.wait_for_screen(expected, 15000), "") << "seed " << seed;

    // Still answering, and it quits as usual (Alt-X, at either menu).
    s.keys({"\x1bx"});
    const auto end = s.wait_end(5000);
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->code, 1);
    EXPECT_EQ(end->settings_same, 1);
    std::cout << "[ storm     ] " << storm_resizes << " resizes in " << took << " ms, "
              << s.output().size() << " bytes written by vsf" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(
    Points, ResizeStorm,
    testing::Values(
        // The main menu waiting for a key.
        StormPoint{"AtTheMainMenu", {}, {}, 0},
        // The credits' emblem and motto card being drawn: the storm meets pauses and writes;
        // afterwards Esc at the first handle's check ends them on the about menu.
        StormPoint{"DuringTheCredits",
                   {"\r", "\x1b[B", "\r", "\x1b"},
                   {key(13), extended(80), key(13), key(27)},
                   300}),
    [](const testing::TestParamInfo<StormPoint>& info) { return std::string(info.param.name); });

// Two resizes back to back that end at the size vsf last read: the terminal has changed what it
// shows (shrinking it pushed rows out at the top), so the screen must be painted anew although
// the size is the same. Tried several times, since vsf may wake between the two resizes.
TEST(Resize, BackToBackResizesEndingAtTheSameSizeRepaint) {
    const Screen menu = headless_screen({});
    pty::Session s;
    ASSERT_EQ(s.wait_for_screen(menu, 8000), "") << "the main menu did not appear";
    constexpr int attempts = 20;
    int missed = 0;
    std::string first;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        s.resize(60, 20);
        s.resize(80, 25);
        const std::string shown = s.wait_for_screen(menu, 2000);
        if (!shown.empty()) {
            ++missed;
            if (first.empty()) first = shown;
            // A resize vsf does see brings the screen back for the next attempt.
            s.resize(81, 25);
            s.pump(200);
            s.resize(80, 25);
            ASSERT_EQ(s.wait_for_screen(menu, 3000), "");
        }
    }
    EXPECT_EQ(missed, 0) << "not repainted after " << missed << " of " << attempts
                         << " back-to-back resizes; the first:\n"
                         << first;
}

}  // namespace
}  // namespace vsf::faults
