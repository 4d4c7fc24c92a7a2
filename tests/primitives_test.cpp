// The drawing primitives: what each leaves behind (pen, cursor, fields) and the frame edge cases.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/headless/headless_console.h"
#include "draw/draw_params.h"
#include "menu/menu_state.h"
#include "tests/support/screen_text.h"

namespace vsf {
namespace {

using headless::HeadlessConsole;
using headless::run_headless;
using headless::RunResult;

// In order: x 10, y 5, width 29, height 2, light colour 15, dark colour 8, fill glyph 219, run
// length 3, letter Q. The expected cursors follow from these: a run of 3 from column 10 ends at
// column 13, and a frame from row 5 with height 2 has its bottom edge in row 7 and leaves the
// cursor at the start of row 8.
constexpr DrawParams start_params{10, 5, 29, 2, 15, 8, 219, 3, 'Q'};

// The primitives take their input from the global draw_params, so a case that needs other values
// sets them inside call. The function pointers accept lambdas only as long as these capture
// nothing.
struct ExitStateCase {
    const char* primitive;
    void (*call)();
    void (*changes)(DrawParams&);  // applied to start_params: the fields afterwards
    int foreground, background;    // the pen afterwards
    Cursor cursor;
    // Total time spent in pauses: 1505 for the key prompt is one blink cycle of 1500 plus the 5 ms
    // click, and 175 for a typed letter is five steps of 35.
    uint32_t duration_ms;
};

void no_change(DrawParams&) {}

TEST(Primitives, ExitStates) {
    // Every case starts from start_params with a yellow on blue pen.
    static const ExitStateCase cases[] = {
        {"draw_run", draw_run, no_change, 14, 1, {13, 5}, 0},
        {"draw_run of 0",
         [] { draw_params.run_length = 0, draw_run(); },
         [](DrawParams& p) { p.run_length = 0; },
         14,
         1,
         {10, 5},
         0},
        {"draw_run of -4",
         [] { draw_params.run_length = -4, draw_run(); },
         [](DrawParams& p) { p.run_length = -4; },
         14,
         1,
         {10, 5},
         0},
        {"draw_frame", draw_frame, no_change, 8, 1, {1, 8}, 0},
        {"draw_bevel", draw_bevel, no_change, 8, 7, {1, 8}, 0},
        {"draw_bevel clamping both colours",
         [] { draw_params.light_colour = 20, draw_params.dark_colour = 99, draw_bevel(); },
         [](DrawParams& p) { p.light_colour = 15, p.dark_colour = 15; },
         15,
         7,
         {1, 8},
         0},
        {"draw_bevel in 8 and 8",
         [] { draw_params.light_colour = 8, draw_params.dark_colour = 8, draw_bevel(); },
         [](DrawParams& p) { p.light_colour = 8, p.dark_colour = 8; },
         8,
         7,
         {1, 8},
         0},
        {"park_and_wait", park_and_wait, no_change, 14, 1, {80, 25}, 2400},
        {"wait_any_key",
         wait_any_key,
         [](DrawParams& p) { p.x = 12, p.y = 6, p.width = 29, p.height = 2; },
         0,
         0,
         {80, 25},
         1505},
        {"type_in_letter", type_in_letter, no_change, 0, 1, {1, 6}, 175},
        {"erase_letter", erase_letter, no_change, 7, 1, {1, 6}, 200},
        {"draw_emblem(10, 7, 0)", [] { draw_emblem(10, 7, 0); }, no_change, 8, 0, {1, 15}, 0},
        {"draw_emblem(4, 0, 7)", [] { draw_emblem(4, 0, 7); }, no_change, 8, 7, {1, 9}, 0},
    };
    for (const ExitStateCase& ec : cases) {
        HeadlessConsole c;
        c.script({headless::key('k')});  // for the key prompt
        // The fields and the pen are set again for every case, because draw_params is global and
        // keeps what the previous primitive left in it.
        const RunResult r = run_headless(c, [&] {
            draw_params = start_params;
            set_foreground(14);
            set_background(1);
            ec.call();
        });
        DrawParams expected = start_params;
        ec.changes(expected);
        const DrawParams& p = draw_params;
        EXPECT_FALSE(r.ended) << ec.primitive;
        EXPECT_EQ(r.state.pen & 0x0F, ec.foreground) << ec.primitive;
        // The pen is a text attribute: the low four bits are the foreground, the next three the
        // background. The mask 7 keeps the blink bit out, so 0x1E reads as 14 on 1.
        EXPECT_EQ((r.state.pen >> 4) & 7, ec.background) << ec.primitive;
        EXPECT_EQ(r.state.cursor, ec.cursor) << ec.primitive;
        EXPECT_EQ(c.paused_ms(), ec.duration_ms) << ec.primitive;
        // Every field is compared, including those the primitive has no use for, so a stray write
        // to a shared field is caught.
        EXPECT_TRUE(p.x == expected.x && p.y == expected.y && p.width == expected.width &&
                    p.height == expected.height && p.light_colour == expected.light_colour &&
                    p.dark_colour == expected.dark_colour && p.fill_glyph == expected.fill_glyph &&
                    p.run_length == expected.run_length && p.letter == expected.letter)
            << ec.primitive << ": x " << p.x << " y " << p.y << " width " << p.width << " height "
            << p.height << " light " << p.light_colour << " dark " << p.dark_colour;
    }
}

// A frame drawn at (3, 2) on a cleared blue screen, as rows of glyphs and of foregrounds.
struct FrameCase {
    const char* what;
    // Distances between opposite edges, not counts of cells: width 4 covers five columns and
    // height 2 three rows.
    int16_t width, height;
    std::array<const char*, 5> glyphs;
    std::array<const char*, 5> colours;  // foreground per cell; '.' untouched
};

// The bottom edge is drawn after the top one, so at height 0 it overwrites it. Two corners take
// the colour of the neighbouring side: the top right is dark and the bottom left light.
TEST(Primitives, FrameShapes) {
    static const FrameCase cases[] = {
        {"height 2",
         4,
         2,
         {"┌───┐", "│   │", "└───┘", "     ", "     "},
         {"77778", "7...8", "78888", ".....", "....."}},
        {"height 1: no side rows",
         4,
         1,
         {"┌───┐", "└───┘", "     ", "     ", "     "},
         {"77778", "78888", ".....", ".....", "....."}},
        {"height 0: the bottom edge replaces the top",
         4,
         0,
         {"└───┘", "     ", "     ", "     ", "     "},
         {"78888", ".....", ".....", ".....", "....."}},
        {"width 1",
         1,
         2,
         {"┌┐   ", "││   ", "└┘   ", "     ", "     "},
         {"78...", "78...", "78...", ".....", "....."}},
    };
    for (const FrameCase& fc : cases) {
        HeadlessConsole c;
        const RunResult r = run_headless(c, [&] {
            // Colour 3 is not used by the frame, so a cell still showing it after the clear was
            // left alone.
            set_foreground(3);
            set_background(1);
            clear_screen();
            draw_params.x = 3;
            draw_params.y = 2;
            draw_params.width = fc.width;
            draw_params.height = fc.height;
            draw_frame();
        });
        for (int row = 0; row < 5; ++row) {
            EXPECT_EQ(test::cells_text(r.state.screen, 2 + row, 3, 7), fc.glyphs[row])
                << fc.what << ", row " << row;
            for (int col = 0; col < 5; ++col) {
                // The array counts from 0 and the screen from 1, so [1][2] is the frame's corner
                // at column 3, row 2.
                const Cell cell = r.state.screen[1 + row][2 + col];
                const char want = fc.colours[row][col];
                const int fg = want == '.' ? 3 : want - '0';
                EXPECT_EQ(cell.foreground(), fg) << fc.what << " at row " << row << " col " << col;
                // The frame keeps the pen's background, whereas the bevel sets its own.
                EXPECT_EQ(cell.background(), 1) << fc.what;
            }
        }
    }
}

TEST(Primitives, FrameOfThePromptCoversColumns25To54AndRows21To23) {
    HeadlessConsole c;
    const RunResult r = run_headless(c, [] {
        draw_params.x = 25;
        draw_params.y = 21;
        draw_params.width = 29;
        draw_params.height = 2;
        draw_frame();
    });
    // The far edges are 25 + 29 = 54 and 21 + 2 = 23. Reading columns 24 to 55 takes in one cell
    // on each side, which must stay blank.
    EXPECT_EQ(test::cells_text(r.state.screen, 21, 24, 55), " ┌────────────────────────────┐ ");
    EXPECT_EQ(test::cells_text(r.state.screen, 22, 24, 55), " │                            │ ");
    EXPECT_EQ(test::cells_text(r.state.screen, 23, 24, 55), " └────────────────────────────┘ ");
}

TEST(Primitives, BevelIsOnLightGreyWhateverTheBackgroundAndClampsColoursAbove15) {
    HeadlessConsole c;
    const RunResult r = run_headless(c, [] {
        set_background(0);
        clear_screen();
        draw_params.x = 2;
        draw_params.y = 2;
        draw_params.width = 3;
        draw_params.height = 2;
        draw_params.light_colour = 20;
        draw_params.dark_colour = 8;
        draw_bevel();
        write_text("t");  // in dark_colour on light grey
    });
    EXPECT_EQ(r.state.screen[1][1], (Cell{218, 0x7F}));  // white, not the blinking 20
    EXPECT_EQ(r.state.screen[1][4], (Cell{191, 0x78}));
    EXPECT_EQ(r.state.screen[3][1], (Cell{192, 0x7F}));
    EXPECT_EQ(r.state.screen[3][4], (Cell{217, 0x78}));
    EXPECT_EQ(r.state.screen[2][2], (Cell{' ', 0x07}));  // inside untouched
    // The bevel leaves the cursor at column 1 below its bottom edge, not below its own left
    // corner, and its dark pen still set.
    EXPECT_EQ(r.state.screen[4][0], (Cell{'t', 0x78}));
    // The clamped value is written back to the shared field, so later primitives see 15 and not
    // 20.
    EXPECT_EQ(draw_params.light_colour, 15);
}

TEST(Primitives, NegativeBevelColourIsARangeError) {
    // One colour is negative at a time, so each of the two is shown to be checked by itself.
    // Unlike values above 15, which are clamped, these end the program with exit code 201.
    static const std::pair<int16_t, int16_t> colours[] = {{-1, 8}, {15, -1}};
    for (const auto& pair : colours) {
        const int16_t light = pair.first, dark = pair.second;
        HeadlessConsole c;
        const RunResult r = run_headless(c, [&] {
            draw_params = DrawParams{5, 5, 10, 3, light, dark, 219, 1, ' '};
            draw_bevel();
        });
        EXPECT_EQ(r.exit_code, 201) << light << "/" << dark;
        EXPECT_EQ(draw_params.light_colour, light) << "not corrected";
        EXPECT_EQ(draw_params.dark_colour, dark) << "not corrected";
    }
}

TEST(Primitives, KeyPromptBlinksInWholeCyclesAndReadsOneCode) {
    HeadlessConsole c;
    c.record_frames(true);
    // A cycle shows the prompt for 1300 ms and blanks it for 200. The key at 1400 has to wait for
    // the end of the cycle at 1500.
    c.script({headless::extended(80, 1400)});  // arrives during the first blank phase
    uint8_t next_code = 0;
    const RunResult r = run_headless(c, [&] {
        draw_params.x = 25;
        draw_params.y = 21;
        wait_any_key();
        // This direct read adds no click: two codes are taken, but only one click is expected
        // below.
        next_code = read_key();
    });
    EXPECT_EQ(menu_state.last_key, 0);
    EXPECT_EQ(next_code, 80);  // the scan code stays for the next read
    // One click after the one read, at the end of the first whole cycle.
    const std::vector<headless::ToneChange> tones{{1500, 2001}, {1505, 0}};
    EXPECT_EQ(c.tones(), tones);
    // At 0 the prompt shows yellow in columns 27 to 52 of row 22; at 1300 it is blank.
    const auto at = [&](uint32_t t) -> const Screen& {
        // Returns the first frame recorded at exactly that time. If there is none, the test is
        // marked as failed and the final screen stands in, since the lambda has to return a
        // reference to something.
        for (const auto& f : c.frames())
            if (f.at_ms == t) return f.state.screen;
        ADD_FAILURE() << "no frame at " << t;
        return r.state.screen;
    };
    EXPECT_EQ(test::cells_text(at(0), 22, 26, 53), "  Press Any Key to Proceed  ");
    EXPECT_EQ(at(0)[21][26], (Cell{' ', 0x0E}));
    EXPECT_EQ(at(0)[21][27], (Cell{'P', 0x0E}));
    EXPECT_EQ(test::cells_text(at(1300), 22, 27, 52), std::string(26, ' '));
    // Blanking writes spaces in black on black, so the yellow attribute is gone along with the
    // text.
    EXPECT_EQ(at(1300)[21][27], (Cell{' ', 0x00}));
}

TEST(Primitives, LetterEffectsWriteOneCellAndLeaveItBlackOrBlank) {
    HeadlessConsole c;
    c.record_frames(true);
    const RunResult r = run_headless(c, [] {
        set_background(7);
        clear_screen();
        draw_params.x = 40;
        draw_params.y = 12;
        draw_params.letter = 'Z';
        type_in_letter();
    });
    EXPECT_EQ(c.frames()[0].state.screen[11][39], (Cell{'Z', 0x78}));  // dark grey while it chirps
    EXPECT_EQ(r.state.screen[11][39], (Cell{'Z', 0x70}));
    const std::vector<headless::ToneChange> chirp{
        {35, 7018}, {70, 5013}, {105, 3005}, {140, 1000}, {175, 0}};
    // The first 35 ms are silent, then each of the four tones lasts 35 ms until the sound stops at
    // 175.
    EXPECT_EQ(c.tones(), chirp);

    HeadlessConsole e;
    const RunResult erased = run_headless(e, [] {
        // The black pen makes the clear leave 0x70 in every cell. The erased letter's space has
        // 0x77, which looks the same but can be told apart, and the count below depends on that.
        set_foreground(0);
        set_background(7);
        clear_screen();
        draw_params.x = 40;
        draw_params.y = 12;
        draw_params.letter = 'Z';
        erase_letter();
    });
    EXPECT_EQ(erased.state.screen[11][39], (Cell{' ', 0x77}));
    EXPECT_TRUE(e.tones().empty());
    int written = 0;
    for (const auto& row : erased.state.screen)
        for (const Cell& cell : row) written += cell != Cell{' ', 0x70};
    // Exactly one cell may differ from the cleared screen, so the effect has not spilled onto its
    // neighbours.
    EXPECT_EQ(written, 1);
}

}  // namespace
}  // namespace vsf
