// The Windows console's frames: cells as the screen buffer holds them, the blink schedule, and
// the changed rectangles, checked on the presenter's own screens.
#include "console/windows/screen_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/headless/headless_console.h"
#include "tests/support/runs.h"

namespace vsf::windows {
namespace {

Screen presenter_screen(std::initializer_list<headless::ScriptedKey> keys) {
    headless::HeadlessConsole console;
    for (const headless::ScriptedKey& k : keys) console.add_key(k);
    return test::run_presenter(console).state.screen;
}

BufferScreen buffer_of(const Screen& screen) {
    BufferScreen out;
    buffer_screen(screen, true, out);
    return out;
}

// Writes the rectangles of wanted over shown, as the console does.
BufferScreen apply(BufferScreen shown, const BufferScreen& wanted, const FrameDiff& diff) {
    for (std::size_t i = 0; i < diff.count; ++i) {
        const CellRect& r = diff.rects[i];
        for (int row = r.top; row <= r.bottom; ++row) {
            for (int c = r.left; c <= r.right; ++c) shown[row][c] = wanted[row][c];
        }
    }
    return shown;
}

TEST(BufferCells, GlyphsAsUnicodeAndTheBlinkBitNeverBrightensTheBackground) {
    EXPECT_EQ(buffer_cell(Cell{0xDB, 0x1E}, true), (BufferCell{u'\u2588', 0x1E}));
    EXPECT_EQ(buffer_cell(Cell{0, 0x07}, true), (BufferCell{u' ', 0x07}));
    EXPECT_EQ(buffer_cell(Cell{0xC4, 0x9E}, true), (BufferCell{u'\u2500', 0x1E}));
    // The dark phase: the foreground takes the background's colour.
    EXPECT_EQ(buffer_cell(Cell{'A', 0xCE}, false), (BufferCell{u'A', 0x44}));
    EXPECT_EQ(buffer_cell(Cell{'A', 0x4E}, false), (BufferCell{u'A', 0x4E}));
}

TEST(Blink, SixteenFramesOnAndSixteenOffAtSeventyHertz) {
    EXPECT_TRUE(blink_shown(0));
    EXPECT_TRUE(blink_shown(blink_half_period_us - 1));
    EXPECT_FALSE(blink_shown(blink_half_period_us));
    EXPECT_TRUE(blink_shown(2 * blink_half_period_us));
    EXPECT_EQ(next_blink_change(0), blink_half_period_us);
    EXPECT_EQ(next_blink_change(blink_half_period_us), 2 * blink_half_period_us);
    EXPECT_EQ(next_blink_change(5 * blink_half_period_us + 7), 6 * blink_half_period_us);
}

struct DiffRow {
    const char* name;
    std::vector<std::pair<int, int>> changed;  // (row, column) from 0
    std::vector<CellRect> expected;
};

TEST(FrameDiffs, ChangedRunsJoinWhenCloseAndRowsWithTheSameSpansMerge) {
    const DiffRow rows[] = {
        {"nothing changed", {}, {}},
        {"one cell", {{3, 10}}, {{10, 3, 10, 3}}},
        {"two cells a short gap apart", {{3, 10}, {3, 15}}, {{10, 3, 15, 3}}},
        {"two cells far apart", {{3, 10}, {3, 40}}, {{10, 3, 10, 3}, {40, 3, 40, 3}}},
        {"the same span on three rows", {{4, 5}, {5, 5}, {6, 5}}, {{5, 4, 5, 6}}},
        {"rows apart stay apart", {{4, 5}, {6, 5}}, {{5, 4, 5, 4}, {5, 6, 5, 6}}},
        {"more runs than a row takes: the last reaches on",
         {{0, 0}, {0, 10}, {0, 20}, {0, 30}, {0, 40}, {0, 79}},
         {{0, 0, 0, 0}, {10, 0, 10, 0}, {20, 0, 20, 0}, {30, 0, 79, 0}}},
    };
    for (const DiffRow& row : rows) {
        BufferScreen shown{}, wanted{};
        for (auto [r, c] : row.changed) wanted[r][c].character = u'x';
        FrameDiff diff;
        diff_screens(shown, wanted, diff);
        std::vector<CellRect> got(diff.rects.begin(), diff.rects.begin() + diff.count);
        EXPECT_EQ(got, row.expected) << row.name;
        EXPECT_EQ(apply(shown, wanted, diff), wanted) << row.name;
    }
}

TEST(FrameDiffs, TheMainMenuAndAMenuMoveWriteOnlyWhatChanged) {
    const BufferScreen blank = buffer_of(Screen{});
    const BufferScreen menu = buffer_of(presenter_screen({}));
    const BufferScreen moved = buffer_of(presenter_screen({headless::extended(77)}));
    FrameDiff first, move;
    diff_screens(blank, menu, first);
    diff_screens(menu, moved, move);
    EXPECT_EQ(apply(blank, menu, first), menu);
    EXPECT_EQ(apply(menu, moved, move), moved);
    EXPECT_LE(first.cells(), screen_columns * screen_rows);
    // The highlight moves from one item to the next on one row: two short runs, joined.
    EXPECT_LE(move.cells(), 60);
    EXPECT_GT(move.cells(), 0);
}

}  // namespace
}  // namespace vsf::windows
