// The presenter run headless to fixed points and compared, cell by cell, with the hand-checked
// screens of tests/golden.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "console/headless/headless_console.h"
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
// The headquarters card is drawn when member 8's turn ends, after that turn's 750 ms pause.
constexpr uint32_t headquarters_ms = member_start_ms(9);

// Which screen of a run a golden is compared with.
enum class Take {
    end,             // the screen when the run stopped or ended
    before_the_end,  // the last recorded frame that differs from the end screen
    solver_start,    // the console as the first run of the solver program found it
};

enum class Ending { script_ran_out, exit_1, exit_255 };

struct GoldenCase {
    const char* name;
    std::vector<ScriptedKey> keys;
    uint32_t stop_at_ms;  // 0: no stop time
    Take take;
    const char* golden;  // the screen taken
    Ending ending;
    const char* end_golden;  // the screen the run ends on, when it is worth checking; or null
};

void PrintTo(const GoldenCase& gc, std::ostream* os) {
    *os << gc.name;
}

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

constexpr auto ran_out = Ending::script_ran_out;

// A stop time must fall after the start of the pause before the wanted one and no later than
// the start of the wanted one: the wanted pause is then the first to start at or after it.
// clang-format off
const std::vector<GoldenCase>& cases() {
    static const std::vector<GoldenCase> all = {
        // The tones start at 0, 600, 1200 and 1800 ms: stop at the third.
        {"IntroCard", {}, 1000, Take::end, "intro_card", ran_out, nullptr},
        // No keys: the run stops at the main menu's first read.
        {"MainMenu", {}, 0, Take::end, "main_menu", ran_out, nullptr},
        {"AboutMenu", keys_of(to_about), 0, Take::end, "about_menu", ran_out, nullptr},
        // Esc at the about menu: back to a freshly drawn main screen, item 1 highlighted.
        {"MainMenuAfterAbout", keys_of(to_about, {key(keys::esc)}), 0, Take::end, "main_menu",
         ran_out, nullptr},
        // The screen pauses 200 ms after its clear, from 2410 (after the click at 2405) ...
        {"ReleaseInfoBlank", keys_of(to_release_info), intro_ms + 2 * click_ms - 2, Take::end,
         "release_info_blank", ran_out, nullptr},
        // ... then the prompt shows 1300 ms.
        {"ReleaseInfoPrompt", keys_of(to_release_info), intro_ms + 2 * click_ms + 100, Take::end,
         "release_info_prompt", ran_out, nullptr},
        // A key typed during the first blink cycle is read when that cycle ends, at 4110 ms; the
        // run stops at the click that follows the read.
        {"ReleaseInfoKeyRead", keys_of(to_release_info, {key('x', 3000)}),
         intro_ms + 2 * click_ms + 200 + 1300 + 100, Take::end, "release_info_key_read", ran_out,
         nullptr},
        // ... and without a stop the about screen comes back, " SOLV INFO " highlighted.
        {"AboutMenuAfterReleaseInfo", keys_of(to_release_info, {key('x', 3000)}), 0, Take::end,
         "about_menu", ran_out, nullptr},
        // Down at the key prompt: the prompt reads its 0, the redrawn about menu its 80.
        {"AboutMenuAfterDownAtPrompt", keys_of(to_release_info, {extended(keys::scan_down, 3000)}),
         0, Take::end, "about_menu_credits", ran_out, nullptr},
        // The credits pause 200 ms after their clear, then the motto card stands 3000 ms.
        {"CreditsMotto", keys_of(to_credits), credits_start_ms + 100, Take::end, "credits_motto",
         ran_out, nullptr},
        // Esc typed while the motto card stands is not seen before member 1's check; the about
        // screen then comes back with " SOLV INFO " highlighted.
        {"CreditsEscDuringMotto", keys_of(to_credits, {key(keys::esc, credits_start_ms + 1000)}),
         0, Take::before_the_end, "credits_member_1_typed", ran_out, "about_menu"},
        // Member 2's hold starts after 13 letters and three 200 ms flash pauses.
        {"CreditsMember2Hold", keys_of(to_credits), member_start_ms(2) + 13 * 175 + 3 * 200 - 100,
         Take::end, "credits_member_2_hold", ran_out, nullptr},
        // Esc typed during member 3's handle is read at member 3's check: the credits end there.
        {"CreditsEscDuringMember3", keys_of(to_credits, {key(keys::esc, member_start_ms(3) + 900)}),
         0, Take::before_the_end, "credits_member_3_typed", ran_out, "about_menu"},
        {"CreditsEscDuringMember4",
         keys_of(to_credits, {key(keys::esc, member_start_ms(4) + 1000)}), 0, Take::before_the_end,
         "credits_member_4_typed", ran_out, "about_menu"},
        // The headquarters card follows member 8's last 750 ms pause; then the about screen.
        {"CreditsHeadquarters", keys_of(to_credits), headquarters_ms - 300, Take::end,
         "credits_headquarters", ran_out, nullptr},
        {"AboutMenuAfterCredits", keys_of(to_credits), 0, Take::end, "about_menu", ran_out,
         nullptr},
        {"SignOffByEsc", {key(keys::esc)}, 0, Take::end, "sign_off", Ending::exit_1, nullptr},
        {"SignOffByAltXAtAbout", keys_of(to_about, {extended(keys::scan_alt_x)}), 0, Take::end,
         "sign_off", Ending::exit_1, nullptr},
        // Right and Enter start the solver program, then the main screen comes back.
        {"SolverStart", {extended(keys::scan_right), key(keys::enter)}, 0, Take::solver_start,
         "solver_start", ran_out, "main_menu"},
        // The break arrives while a menu waits for its first key.
        {"CtrlBreakAtMainMenu", {ctrl_break(intro_ms + 600)}, 0, Take::end, "ctrl_break_main_menu",
         Ending::exit_255, nullptr},
        {"CtrlBreakAtAboutMenu", keys_of(to_about, {ctrl_break(intro_ms + 600)}), 0, Take::end,
         "ctrl_break_about_menu", Ending::exit_255, nullptr},
    };
    return all;
}
// clang-format on

class GoldenScreens : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenScreens, MatchAtTheirPoint) {
    const GoldenCase& gc = GetParam();
    HeadlessConsole c;
    for (const ScriptedKey& k : gc.keys) c.add_key(k);
    if (gc.stop_at_ms != 0) c.stop_at(gc.stop_at_ms);
    c.record_frames(gc.take == Take::before_the_end);
    const RunResult r = test::run_presenter(c);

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
    } else if (gc.take == Take::solver_start) {
        ASSERT_FALSE(c.launches().empty()) << "the solver program was not started";
        screen = &c.launches().front().state.screen;
    }
    const std::string diff = test::compare_with_golden(std::string(gc.golden) + ".txt", *screen);
    EXPECT_TRUE(diff.empty()) << "differs from " << gc.golden << ": " << diff;
    if (gc.end_golden != nullptr) {
        const std::string end_diff =
            test::compare_with_golden(std::string(gc.end_golden) + ".txt", r.state.screen);
        EXPECT_TRUE(end_diff.empty())
            << "the run should end on " << gc.end_golden << ": " << end_diff;
    }
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenScreens, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vsf
