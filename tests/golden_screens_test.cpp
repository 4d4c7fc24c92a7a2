// The presenter run headless to fixed points and compared, cell by cell, with the hand-checked
// screens of tests/golden.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/headless_console.h"
#include "tests/support/runs.h"
#include "tests/support/screen_text.h"

namespace vsf {
namespace {

using headless::ctrl_break;
using headless::extended;
using headless::HeadlessConsole;
using headless::key;
using headless::RunResult;
using headless::ScriptedKey;
namespace keys = headless::keys;

// Virtual-clock landmarks with no key typed ahead: the intro's four tones take 2400 ms, and every
// menu key read is followed by a 5 ms click.
constexpr uint32_t intro_ms = 2400;
constexpr uint32_t click_ms = 5;

// Enter at the main menu opens the about screen.
const ScriptedKey to_about[] = {key(keys::enter)};
// ... Enter there opens the release information.
const ScriptedKey to_release_info[] = {key(keys::enter), key(keys::enter)};
// ... Down and Enter there open the credits.
const ScriptedKey to_credits[] = {key(keys::enter), extended(keys::scan_down), key(keys::enter)};

// The credits start after the main menu's Enter and the about menu's 0, 80 and Enter.
constexpr uint32_t credits_start_ms = intro_ms + 4 * click_ms;
// The credits' pauses up to the roll-call: 200 blank, 3000 motto, 300 after the wipe, 1000 board.
constexpr uint32_t roll_call_start_ms = credits_start_ms + 200 + 3000 + 300 + 1000;
// A member turn of n letters: 175 ms a letter typed, 600 flashing (800 for member 5), 2400 held,
// 200 ms a letter erased, 750 at the end.
constexpr uint32_t turn_ms(uint32_t letters, bool member_5 = false) {
    return letters * (175 + 200) + (member_5 ? 800 : 600) + 2400 + 750;
}
constexpr uint32_t member_start_ms(int member) {
    constexpr uint32_t letters[] = {7, 13, 10, 17, 15, 11, 9, 11};
    uint32_t t = roll_call_start_ms;
    for (int m = 1; m < member; ++m) t += turn_ms(letters[m - 1], m == 5);
    return t;
}
// The headquarters card stands from the end of member 8's turn on; its last pause is 750 ms.
constexpr uint32_t headquarters_ms = member_start_ms(9);

// Which screen of a run a golden is compared with.
enum class Take {
    end,             // the screen when the run stopped or ended
    before_the_end,  // the last recorded frame that differs from the end screen
};

enum class Ending { script_ran_out, exit_1, exit_255 };

struct GoldenCase {
    const char* golden;
    std::vector<ScriptedKey> keys;
    uint32_t stop_at_ms;  // 0: no stop time
    Take take;
    Ending ending;
    const char* end_golden;   // the screen the run ends on, when it is worth checking; or null
    const char* known_fault;  // a discrepancy of the presenter that this case shows, or null
};

std::vector<ScriptedKey> keys_of(const ScriptedKey* first, std::size_t n,
                                 std::initializer_list<ScriptedKey> more = {}) {
    std::vector<ScriptedKey> out(first, first + n);
    out.insert(out.end(), more);
    return out;
}
template <std::size_t N>
std::vector<ScriptedKey> keys_of(const ScriptedKey (&k)[N],
                                 std::initializer_list<ScriptedKey> more = {}) {
    return keys_of(k, N, more);
}

// A stop time must fall after the start of the pause before the wanted one and no later than
// the start of the wanted one: the wanted pause is then the first to start at or after it.
const std::vector<GoldenCase>& cases() {
    static const std::vector<GoldenCase> all = {
        // The tones start at 0, 600, 1200 and 1800 ms: stop at the third.
        {"intro_card", {}, 1000, Take::end, Ending::script_ran_out, nullptr, nullptr},
        // No keys: the run stops at the main menu's first read.
        {"main_menu", {}, 0, Take::end, Ending::script_ran_out, nullptr, nullptr},
        {"about_menu", keys_of(to_about), 0, Take::end, Ending::script_ran_out, nullptr, nullptr},
        // The screen pauses 200 ms after its clear (from 2410), then the prompt shows 1300 ms.
        {"release_info_prompt", keys_of(to_release_info), intro_ms + 2 * click_ms + 100, Take::end,
         Ending::script_ran_out, nullptr, nullptr},
        // A key typed during the first blink cycle is read when it ends, at 4110 ms; the run stops
        // at the click that follows the read. Without a stop the about screen comes back.
        {"release_info_key_read", keys_of(to_release_info, {key('x', 3000)}),
         intro_ms + 2 * click_ms + 200 + 1300 + 100, Take::end, Ending::script_ran_out, nullptr,
         nullptr},
        // The credits pause 200 ms after their clear, then the motto card stands 3000 ms.
        {"credits_motto", keys_of(to_credits), credits_start_ms + 100, Take::end,
         Ending::script_ran_out, nullptr, nullptr},
        // Esc typed during member 3's handle is read at member 3's check: the credits end there
        // and the about screen comes back with " SOLV INFO " highlighted.
        {"credits_member_3_typed", keys_of(to_credits, {key(keys::esc, member_start_ms(3) + 900)}),
         0, Take::before_the_end, Ending::script_ran_out, "about_menu", nullptr},
        {"credits_headquarters", keys_of(to_credits), headquarters_ms - 300, Take::end,
         Ending::script_ran_out, nullptr, nullptr},
        {"sign_off", {key(keys::esc)}, 0, Take::end, Ending::exit_1, nullptr, nullptr},
        // The break arrives while the main menu waits for its first key.
        {"ctrl_break_main_menu",
         {ctrl_break(intro_ms + 600)},
         0,
         Take::end,
         Ending::exit_255,
         nullptr,
         nullptr},
    };
    return all;
}

class GoldenScreens : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenScreens, MatchAtTheirPoint) {
    const GoldenCase& gc = GetParam();
    HeadlessConsole c;
    for (const ScriptedKey& k : gc.keys) c.add_key(k);
    if (gc.stop_at_ms != 0) c.stop_at(gc.stop_at_ms);
    c.record_frames(gc.take == Take::before_the_end);
    const RunResult r = test::run_presenter(c);

    const char* fault = gc.known_fault ? gc.known_fault : "";
    switch (gc.ending) {
        case Ending::script_ran_out:
            EXPECT_FALSE(r.ended) << "the program ended with exit code " << r.exit_code;
            break;
        case Ending::exit_1:
            EXPECT_TRUE(r.ended);
            EXPECT_EQ(r.exit_code, 1);
            break;
        case Ending::exit_255:
            EXPECT_TRUE(r.ended);
            EXPECT_EQ(r.exit_code, 255);
            break;
    }

    const Screen* screen = &r.state.screen;
    if (gc.take == Take::before_the_end) {
        screen = nullptr;
        const auto& frames = c.frames();
        for (auto f = frames.rbegin(); f != frames.rend() && screen == nullptr; ++f) {
            if (f->state.screen != r.state.screen) screen = &f->state.screen;
        }
        ASSERT_NE(screen, nullptr) << "no recorded frame differs from the end screen";
    }
    EXPECT_EQ(test::compare_with_golden(std::string(gc.golden) + ".txt", *screen), "")
        << gc.golden << fault;
    if (gc.end_golden != nullptr) {
        EXPECT_EQ(test::compare_with_golden(std::string(gc.end_golden) + ".txt", r.state.screen),
                  "")
            << "the run after " << gc.golden << " should end on " << gc.end_golden << fault;
    }
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenScreens, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                             return std::string(info.param.golden);
                         });

}  // namespace
}  // namespace vsf
