// Both menus on the whole presenter: the key table, the wraps, the quit paths, Esc and ABORT, and
// Ctrl-Break at a menu.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/headless/headless_console.h"
#include "screens/release_texts.h"
#include "tests/support/menu_view.h"
#include "tests/support/runs.h"
#include "tests/support/screen_text.h"

namespace vsf {
namespace {

using headless::extended;
using headless::HeadlessConsole;
using headless::key;
using headless::RunResult;
using headless::ScriptedKey;

// Gives the item number counted from 1, worked out from the screen's cells and the menu's layout,
// so the tests check what a user would see and not the menu's own variables.
int highlighted(const Screen& screen, const test::MenuLayout& layout) {
    return test::highlighted_item(screen, layout);
}
constexpr const test::MenuLayout& main_items = test::main_menu_layout;
constexpr const test::MenuLayout& about_items = test::about_menu_layout;

// A click is recorded as two tone changes, 2001 Hz and then 0 when it stops. Only the first is
// counted, so the result is one per key code read.
int clicks(const HeadlessConsole& c) {
    int n = 0;
    for (const auto& t : c.tones()) n += t.hz == 2001;
    return n;
}

// One table row for several tests. The quit and Ctrl-Break tables put 0 in highlighted because
// their loops do not read it: those runs end with no menu on the screen.
struct MenuCase {
    const char* what;
    std::vector<ScriptedKey> keys;
    int highlighted;
};

// All keys are queued before the run starts. The caller owns the console, so it can set options
// such as frame recording first and look at tones, frames and launches afterwards.
RunResult run_with(HeadlessConsole& c, const std::vector<ScriptedKey>& keys) {
    for (const ScriptedKey& k : keys) c.add_key(k);
    return test::run_presenter(c);
}

TEST(MainMenu, KeyTable) {
    // An arrow arrives as two codes, 0 and then its scan code, and the menu handles each code by
    // itself. A typed letter with the same value therefore acts as the arrow: M is 77 like Right,
    // K is 75 like Left. H (72) and P (80) match Up and Down, which this menu ignores.
    const MenuCase cases[] = {
        {"no key", {}, 1},
        {"Right", {extended(keys::scan_right)}, 2},
        {"Right three times wraps to 1", {extended(77), extended(77), extended(77)}, 1},
        {"Left on item 1 wraps to 3", {extended(keys::scan_left)}, 3},
        {"typed M", {key('M')}, 2},
        {"typed K", {key('K')}, 3},
        {"Up does nothing here", {extended(keys::scan_up)}, 1},
        {"Down does nothing here", {extended(keys::scan_down)}, 1},
        {"typed H and P do nothing here", {key('H'), key('P')}, 1},
        {"Insert and F7 do nothing visible", {extended(82), extended(65)}, 1},
        {"other keys do nothing", {key('x'), key(' '), key(9), key(0xE1)}, 1},
    };
    for (const MenuCase& mc : cases) {
        HeadlessConsole c;
        const RunResult r = run_with(c, mc.keys);
        // A run that has not ended stopped because the script had no more keys, so the screen
        // below is that of a menu still waiting for one.
        EXPECT_FALSE(r.ended) << mc.what;
        EXPECT_EQ(highlighted(r.state.screen, main_items), mc.highlighted) << mc.what;
    }
}

TEST(MainMenu, AnArrowClicksTwiceAndMovesOnce) {
    HeadlessConsole c;
    c.record_frames(true);
    const RunResult r = run_with(c, {extended(keys::scan_right)});
    EXPECT_EQ(clicks(c), 2);
    EXPECT_EQ(highlighted(r.state.screen, main_items), 2);
    // After the first click (the 0) the items were redrawn with item 1 still highlighted.
    int reads_on_item_1 = 0;
    // Looks for the parked cursor together with item 1 highlighted: one such frame before the 0 is
    // read and another after it. The check is a lower bound, so further frames of the same state
    // do no harm.
    for (const auto& f : c.frames())
        if (f.state.cursor == Cursor{80, 25} && highlighted(f.state.screen, main_items) == 1)
            ++reads_on_item_1;
    EXPECT_GE(reads_on_item_1, 2);
}

TEST(AboutMenu, KeyTable) {
    const MenuCase cases[] = {
        {"entered on item 1", {}, 1},
        {"Down", {extended(keys::scan_down)}, 2},
        {"Down three times wraps to 1", {extended(80), extended(80), extended(80)}, 1},
        {"Up on item 1 wraps to 3", {extended(keys::scan_up)}, 3},
        {"typed P", {key('P')}, 2},
        {"typed H", {key('H')}, 3},
        {"Left and Right do nothing here",
         {extended(keys::scan_left), extended(keys::scan_right)},
         1},
        {"typed K and M do nothing here", {key('K'), key('M')}, 1},
    };
    for (const MenuCase& mc : cases) {
        HeadlessConsole c;
        // Enter on the main menu's first item opens the about screen, so each case's own keys
        // reach the about menu.
        std::vector<ScriptedKey> keys{key(keys::enter)};
        keys.insert(keys.end(), mc.keys.begin(), mc.keys.end());
        const RunResult r = run_with(c, keys);
        EXPECT_FALSE(r.ended) << mc.what;
        EXPECT_EQ(highlighted(r.state.screen, about_items), mc.highlighted) << mc.what;
    }
}

// Checks all 2000 cells, so anything left over from an earlier screen fails. The assertion inside
// the loop leaves only this helper at the first wrong cell; the caller's remaining cases still
// run.
void expect_sign_off(const RunResult& r, const char* what) {
    EXPECT_TRUE(r.ended) << what;
    EXPECT_EQ(r.exit_code, 1) << what;
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            const Cell cell = r.state.screen[row - 1][col - 1];
            const char want = row == 1 && col <= 13 ? release::sign_off_banner[col - 1] : ' ';
            ASSERT_EQ(cell, (Cell{static_cast<uint8_t>(want), 0x08}))
                << what << " at (" << col << ", " << row << ")";
        }
    }
    EXPECT_EQ(r.state.cursor, (Cursor{1, 2})) << what;
}

TEST(Quit, EveryQuitPathLeavesTheSignOffAndExitCode1) {
    // Codes are shared here too: Ctrl-P is 16, the scan code of Alt-Q, and a typed - is 45, that
    // of Alt-X. At the key prompt, Alt-X has its 0 read by the prompt, and the 45 left in the
    // queue makes the about menu quit.
    const MenuCase cases[] = {
        {"Enter on QUIT TO DOS", {extended(77), extended(77), key(keys::enter)}, 0},
        {"Left then Enter", {extended(75), key(keys::enter)}, 0},
        {"Esc at the main menu", {key(keys::esc)}, 0},
        {"Alt-Q at the main menu", {extended(keys::scan_alt_q)}, 0},
        {"Alt-X at the main menu", {extended(keys::scan_alt_x)}, 0},
        {"Ctrl-P at the main menu", {key(16)}, 0},
        {"typed - at the main menu", {key('-')}, 0},
        {"Alt-Q at the about menu", {key(keys::enter), extended(keys::scan_alt_q)}, 0},
        {"Alt-X at the about menu", {key(keys::enter), extended(keys::scan_alt_x)}, 0},
        {"typed - at the about menu", {key(keys::enter), key('-')}, 0},
        {"Alt-X at the key prompt, through the about menu",
         {key(keys::enter), key(keys::enter), extended(keys::scan_alt_x)},
         0},
        {"Esc pressed during the intro", {key(keys::esc, 1000)}, 0},
    };
    for (const MenuCase& mc : cases) {
        HeadlessConsole c;
        expect_sign_off(run_with(c, mc.keys), mc.what);
    }
}

TEST(AboutMenu, EscAndAbortLeadBackToAFreshMainScreen) {
    // Up (72) on item 1 wraps to item 3, ABORT. The case starting from item 2 shows that the main
    // screen does not take over the about menu's highlight.
    const MenuCase cases[] = {
        {"Esc on item 1", {key(keys::enter), key(keys::esc)}, 1},
        {"Esc on item 2", {key(keys::enter), extended(80), key(keys::esc)}, 1},
        {"Enter on ABORT", {key(keys::enter), extended(72), key(keys::enter)}, 1},
        {"about screen left three times",
         {key(13), key(27), key(13), key(27), key(13), extended(72), key(13)},
         1},
    };
    for (const MenuCase& mc : cases) {
        HeadlessConsole c;
        const RunResult r = run_with(c, mc.keys);
        EXPECT_FALSE(r.ended) << mc.what;
        EXPECT_EQ(highlighted(r.state.screen, main_items), 1) << mc.what;
        EXPECT_EQ(test::cells_text(r.state.screen, 24, 3, 10), "VSF v2.0") << mc.what;
    }
}

TEST(AboutMenu, ReturnsWithItem1HighlightedAfterEachScreen) {
    // The Esc at 9000 ms falls in the first member's turn: the credits start at 2420, the
    // roll-call at 6920, and a turn of 7 letters lasts 6375 ms, to 13295.
    const MenuCase cases[] = {
        {"after SOLV INFO and a key", {key(13), key(13), key('z')}, 1},
        {"after the credits", {key(13), extended(80), key(13)}, 1},
        {"after the credits cut short", {key(13), extended(80), key(13), key(27, 9000)}, 1},
        // The arrow's scan code is the about menu's first key.
        {"Down at the key prompt", {key(13), key(13), extended(keys::scan_down, 3000)}, 2},
        {"Up at the key prompt", {key(13), key(13), extended(keys::scan_up, 3000)}, 3},
    };
    for (const MenuCase& mc : cases) {
        HeadlessConsole c;
        const RunResult r = run_with(c, mc.keys);
        EXPECT_FALSE(r.ended) << mc.what;
        EXPECT_EQ(highlighted(r.state.screen, about_items), mc.highlighted) << mc.what;
        EXPECT_EQ(test::cells_text(r.state.screen, 10, 34, 65), " Versatile Screen Frontend v2.0 ")
            << mc.what;
    }
}

TEST(AboutMenu, AnArrowAtThePromptMovesTheHighlightAfterOneClick) {
    HeadlessConsole c;
    c.record_frames(true);
    const RunResult r = run_with(c, {key(13), key(13), extended(keys::scan_down, 3000)});
    // Reads: Enter, Enter, the prompt's 0, the about menu's 80: four clicks.
    EXPECT_EQ(clicks(c), 4);
    // The about screen is drawn with SOLV INFO highlighted and read at once.
    const auto& frames = c.frames();
    bool drawn_on_item_1 = false;
    // The time limit leaves out the first visit to the about screen, which was over by 2410 ms.
    // The arrow typed at 3000 is read only when the prompt's blink cycle ends, so a later match
    // must come from the redrawn screen.
    for (const auto& f : frames)
        if (f.at_ms > 3000 && highlighted(f.state.screen, about_items) == 1) drawn_on_item_1 = true;
    EXPECT_TRUE(drawn_on_item_1);
    EXPECT_EQ(highlighted(r.state.screen, about_items), 2);
}

// The menu waits with the cursor at column 80 of row 25. The ^ written there wraps and scrolls the
// screen once, C lands at the start of row 25, and the line end scrolls again. That leaves ^ in
// row 23, C in row 24 and the cursor at the start of row 25.
TEST(CtrlBreak, AtEitherMenuEndsWithExitCode255AndTheScreenScrolledTwoRows) {
    const MenuCase cases[] = {
        // The main screen is drawn at 2400 ms, once the intro is over.
        {"main menu", {headless::ctrl_break(2401)}, 0},
        {"about menu", {key(keys::enter), headless::ctrl_break(3000)}, 0},
        {"with a key behind it", {headless::ctrl_break(2401), key('M', 2401)}, 0},
    };
    for (const MenuCase& mc : cases) {
        HeadlessConsole c;
        const RunResult r = run_with(c, mc.keys);
        EXPECT_EQ(r.exit_code, 255) << mc.what;
        EXPECT_EQ(test::cells_text(r.state.screen, 23, 80, 80), "^") << mc.what;
        EXPECT_EQ(test::cells_text(r.state.screen, 24, 1, 1), "C") << mc.what;
        EXPECT_EQ(r.state.cursor, (Cursor{1, 25})) << mc.what;
        // The M queued behind the break must be gone as well, not left for whatever reads next.
        EXPECT_EQ(c.keys_left(), 0u) << mc.what;
        // No sign-off.
        EXPECT_NE(test::cells_text(r.state.screen, 1, 1, 13), release::sign_off_banner) << mc.what;
    }
}

TEST(Solver, LaunchesWalkthruOnAYellowOnBlackScreenAndComesBack) {
    // A launch that fails must look the same as one that worked: the same state handed over, the
    // same swaps and the same return to the main screen.
    for (auto outcome : {headless::LaunchOutcome::ran, headless::LaunchOutcome::not_found,
                         headless::LaunchOutcome::no_memory}) {
        HeadlessConsole c;
        c.set_launch_outcome(outcome);
        const RunResult r = run_with(c, {extended(77), key(13)});
        ASSERT_EQ(c.launches().size(), 1u);
        const headless::Launch& launch = c.launches()[0];
        EXPECT_EQ(launch.path(), "WALKTHRU.COM");
        EXPECT_EQ(launch.parameters(), "");
        // One swap comes before the launch and one after it, so they stay paired even when the
        // program could not be started.
        EXPECT_EQ(launch.swaps_before, 1);
        EXPECT_EQ(c.swaps(), 2);
        EXPECT_EQ(launch.state.pen, 0x0E);
        EXPECT_EQ(launch.state.cursor, (Cursor{1, 1}));
        for (const auto& row : launch.state.screen)
            for (const Cell& cell : row) ASSERT_EQ(cell, (Cell{' ', 0x0E}));
        // The main screen is drawn again from a cleared screen, item 1 highlighted.
        EXPECT_FALSE(r.ended);
        EXPECT_EQ(highlighted(r.state.screen, main_items), 1);
        EXPECT_EQ(test::cells_text(r.state.screen, 10, 27, 52), " LANTERNS UNDER THE FROST ");
    }
}

TEST(Flow, KeysTypedDuringTheIntroAreActedOnInOrderOnceTheMainScreenIsDrawn) {
    HeadlessConsole c;
    const RunResult r = run_with(c, {extended(77, 100), extended(77, 200), key(13, 300)});
    expect_sign_off(r, "Right, Right, Enter during the intro");
    // The intro's 2400 ms, then five clicks: the keys waited for the main menu.
    EXPECT_EQ(c.now_ms(), 2425u);
    EXPECT_EQ(c.key_reads_waited(), 0u);
}

}  // namespace
}  // namespace vsf
