// The console model: pen colours, cursor, wrap and scroll, keys, tones and runtime errors.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/headless/headless_console.h"
#include "tests/support/screen_text.h"

namespace vsf {
namespace {

using headless::HeadlessConsole;
using headless::run_headless;
using headless::RunResult;

TEST(ConsoleModel, StartUpPenIsTheColoursUnderTheCursorWithoutBlink) {
    HeadlessConsole c;
    Screen screen{};
    for (auto& row : screen) row.fill(Cell{' ', 0x07});
    screen[4][9] = Cell{'x', 0x9E};  // blinking yellow on blue at (10, 5)
    c.set_initial_screen(screen, Cursor{10, 5});
    const RunResult r = run_headless(c, [] {});
    EXPECT_EQ(r.state.pen, 0x1E);
    EXPECT_EQ(r.state.cursor, (Cursor{10, 5}));
}

struct PenCase {
    int foreground, background;
    uint8_t pen;
};

TEST(ConsoleModel, PenColours) {
    // A foreground above 15 is its low four bits, blinking; a background is its low three bits.
    static const PenCase cases[] = {
        {0, 0, 0x00},  {15, 7, 0x7F}, {14, 0, 0x0E},    {16, 0, 0x80},
        {31, 1, 0x9F}, {20, 9, 0x94}, {255, 255, 0xFF}, {8, 15, 0x78},
    };
    for (const PenCase& pc : cases) {
        HeadlessConsole c;
        const RunResult r = run_headless(c, [&] {
            set_foreground(pc.foreground);
            set_background(pc.background);
        });
        EXPECT_EQ(r.state.pen, pc.pen)
            << "foreground " << pc.foreground << " background " << pc.background;
    }
}

TEST(ConsoleModel, BackgroundKeepsBlinkAndForegroundResetsIt) {
    HeadlessConsole c;
    const RunResult r = run_headless(c, [] {
        set_foreground(20);
        set_background(3);
        write_glyph('a');
        set_foreground(4);
        write_glyph('b');
    });
    EXPECT_EQ(r.state.screen[0][0], (Cell{'a', 0xB4}));
    EXPECT_EQ(r.state.screen[0][1], (Cell{'b', 0x34}));
}

TEST(ConsoleModel, MoveToIgnoresPositionsOffTheScreen) {
    HeadlessConsole c;
    const RunResult r = run_headless(c, [] {
        move_to(10, 5);
        move_to(0, 5);
        move_to(81, 5);
        move_to(10, 0);
        move_to(10, 26);
        move_to(255, 255);
    });
    EXPECT_EQ(r.state.cursor, (Cursor{10, 5}));
}

TEST(ConsoleModel, WritesShowEveryCodeAsItsGlyphInThePenColours) {
    HeadlessConsole c;
    const RunResult r = run_headless(c, [] {
        set_foreground(12);
        set_background(1);
        move_to(5, 3);
        write_text(std::string_view("\x10\x11\x18\x19\x0d\x0a\x07\x00", 8));
        write_glyph(254);
    });
    const uint8_t expected[] = {16, 17, 24, 25, 13, 10, 7, 0, 254};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(r.state.screen[2][4 + i], (Cell{expected[i], 0x1C})) << "cell " << i;
    }
    EXPECT_EQ(r.state.cursor, (Cursor{14, 3}));
}

TEST(ConsoleModel, WriteWrapsPastColumn80AndScrollsBelowRow25) {
    HeadlessConsole c;
    const RunResult r = run_headless(c, [] {
        move_to(79, 1);
        write_text("abc");  // b at (80, 1), c at (1, 2)
        move_to(1, 25);
        write_text("last row");
        set_background(4);
        move_to(80, 25);
        write_glyph('z');  // past column 80 of row 25: the screen scrolls up one row
    });
    EXPECT_EQ(test::cells_text(r.state.screen, 1, 1, 1), "c");  // row 2 moved up to row 1
    EXPECT_EQ(test::cells_text(r.state.screen, 24, 1, 8), "last row");
    EXPECT_EQ(test::cells_text(r.state.screen, 24, 80, 80), "z");
    for (const Cell& cell : r.state.screen[24]) EXPECT_EQ(cell, (Cell{' ', 0x47}));
    EXPECT_EQ(r.state.cursor, (Cursor{1, 25}));
}

TEST(ConsoleModel, EndLineMovesToColumn1OfTheNextRowAndScrollsFromRow25) {
    HeadlessConsole c;
    const RunResult r = run_headless(c, [] {
        move_to(40, 24);
        end_line();
        write_text("x");
        end_line();  // from row 25: scroll
    });
    EXPECT_EQ(test::cells_text(r.state.screen, 24, 1, 1), "x");
    EXPECT_EQ(r.state.cursor, (Cursor{1, 25}));
}

TEST(ConsoleModel, ClearScreenBlanksInBothPenColoursAndHomesTheCursor) {
    HeadlessConsole c;
    const RunResult r = run_headless(c, [] {
        set_foreground(14);
        set_background(2);
        move_to(30, 12);
        write_text("gone");
        clear_screen();
    });
    for (const auto& row : r.state.screen)
        for (const Cell& cell : row) ASSERT_EQ(cell, (Cell{' ', 0x2E}));
    EXPECT_EQ(r.state.cursor, (Cursor{1, 1}));
}

TEST(ConsoleModel, ExtendedKeysComeAsZeroThenTheScanCodeAndTypedAheadKeysKeepTheirOrder) {
    HeadlessConsole c;
    c.script({headless::key('a'), headless::extended(72), headless::key(13)});
    uint8_t codes[4] = {};
    bool waiting_between = false;
    const RunResult r = run_headless(c, [&] {
        codes[0] = read_key();
        codes[1] = read_key();
        waiting_between = key_waiting();  // the held scan code counts as a waiting key
        codes[2] = read_key();
        codes[3] = read_key();
        read_key();  // nothing left: the run stops here
    });
    EXPECT_FALSE(r.ended);
    EXPECT_EQ(codes[0], 'a');
    EXPECT_EQ(codes[1], 0);
    EXPECT_TRUE(waiting_between);
    EXPECT_EQ(codes[2], 72);
    EXPECT_EQ(codes[3], 13);
}

TEST(ConsoleModel, KeyWaitingSeesOnlyKeysThatHaveArrived) {
    HeadlessConsole c;
    c.script({headless::key('k', 500)});
    bool before = false, after = false;
    run_headless(c, [&] {
        before = key_waiting();
        pause_ms(499);
        before = before || key_waiting();
        pause_ms(1);
        after = key_waiting();
    });
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
}

TEST(ConsoleModel, TonesSoundAtTheTimerDividedFrequencyAndLowOnesAreIgnored) {
    static const std::pair<uint16_t, uint32_t> cases[] = {
        {0, 0},       {18, 0},      {19, 19},     {400, 400},   {600, 600},
        {2000, 2001}, {3000, 3005}, {5000, 5013}, {7000, 7018}, {65535, 66287},
    };
    for (auto [requested, sounding] : cases) {
        EXPECT_EQ(sounding_frequency(requested), sounding) << requested << " Hz";
    }
    HeadlessConsole c;
    run_headless(c, [] {
        tone_on(18);  // ignored: no change at all
        tone_on(2000);
        pause_ms(5);
        tone_on(0);  // ignored: the tone goes on
        pause_ms(5);
        tone_off();
    });
    const std::vector<headless::ToneChange> expected{{0, 2001}, {10, 0}};
    EXPECT_EQ(c.tones(), expected);
}

struct ErrorCase {
    const char* what;
    void (*body)();
    int code;
    const char* report;
};

TEST(ConsoleModel, ValuesOutOfRangeAndFailedWritesAreRuntimeErrors) {
    static const ErrorCase cases[] = {
        {"foreground -1", [] { set_foreground(-1); }, 201, "Runtime error 201 at 0001:0010."},
        {"foreground 256", [] { set_foreground(256); }, 201, "Runtime error 201 at 0001:0010."},
        {"background -8", [] { set_background(-8); }, 201, "Runtime error 201 at 0001:0020."},
        {"column 300", [] { move_to(300, 1); }, 201, "Runtime error 201 at 0001:0030."},
        {"row -1", [] { move_to(1, -1); }, 201, "Runtime error 201 at 0001:0030."},
        {"failed text write", [] { write_text("x"); }, 105, "Runtime error 105 at 0001:0040."},
    };
    for (const ErrorCase& ec : cases) {
        HeadlessConsole c;
        c.fail_write(1);
        const RunResult r = run_headless(c, ec.body);
        EXPECT_TRUE(r.ended) << ec.what;
        EXPECT_EQ(r.exit_code, ec.code) << ec.what;
        // The report is written at the cursor, followed by a line break.
        EXPECT_EQ(test::cells_text(r.state.screen, 1, 1, 31), ec.report) << ec.what;
        EXPECT_EQ(r.state.cursor, (Cursor{1, 2})) << ec.what;
    }
}

TEST(ConsoleModel, TheNthWriteFails) {
    HeadlessConsole c;
    c.fail_write(3);
    const RunResult r = run_headless(c, [] {
        write_text("1");
        write_glyph('2');
        end_line();  // the third write
        write_text("never");
    });
    EXPECT_EQ(r.exit_code, 105);
    EXPECT_EQ(test::cells_text(r.state.screen, 1, 1, 33), "12Runtime error 105 at 0001:0060.");
}

TEST(ConsoleModel, CtrlBreakIsActedOnAtTheNextKeyRead) {
    HeadlessConsole c;
    c.script({headless::key('a'), headless::ctrl_break(100), headless::key('b', 100)});
    const RunResult r = run_headless(c, [] {
        pause_ms(100);  // a pause does not act on it
        move_to(10, 3);
        read_key();  // acts on it, before the waiting keys; they are dropped
    });
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(test::cells_text(r.state.screen, 3, 10, 11), "^C");
    EXPECT_EQ(r.state.cursor, (Cursor{1, 4}));
    EXPECT_EQ(c.keys_left(), 0u);
}

TEST(ConsoleModel, CtrlBreakIsActedOnAfterTheNextWrite) {
    HeadlessConsole c;
    c.script({headless::ctrl_break(50)});
    const RunResult r = run_headless(c, [] {
        pause_ms(50);
        move_to(5, 2);
        write_text("ab");
        write_text("never");
    });
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(test::row_text(r.state.screen, 2).substr(0, 10), "    ab^C  ");
}

TEST(ConsoleModel, RunProgramTakesAtMost79CharactersOfThePathAnd126OfTheLine) {
    HeadlessConsole c;
    const std::string path(100, 'p');
    const std::string line(200, 'l');
    run_headless(c, [&] { run_program(path, line); });
    ASSERT_EQ(c.launches().size(), 1u);
    EXPECT_EQ(c.launches()[0].path().size(), 79u);
    EXPECT_EQ(c.launches()[0].parameters().size(), 126u);
}

}  // namespace
}  // namespace vsf
