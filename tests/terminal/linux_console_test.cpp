// The Linux text console, as its driver interprets colours: 30-37 and 90-97 (bright, as bold)
// pick its sixteen directly; 38;5;N and 48;5;N are first made RGB and then reduced to the
// sixteen by thresholds. A foreground channel counts when above half the brightest channel; a
// grey of at most 0x55 is dark grey, anything brighter than 0xAA is bright; a background channel
// counts from 0x80 on. So the cube's dark grey (a level of 0x58) would turn light grey. The
// presenter sends the sixteen itself, on a palette set to the VGA colours: every cell of every
// screen must come out in its own colour.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/presenter.h"
#include "console/headless/headless_console.h"
#include "console/vt/screen_encoder.h"
#include "console/vt/terminal_family.h"

namespace vsf {
namespace {

struct Rgb {
    int r, g, b;
};

// Entry 0 to 255 as the driver makes it RGB.
Rgb rgb_from_256(int i) {
    if (i < 8) return {i & 1 ? 0xAA : 0, i & 2 ? 0xAA : 0, i & 4 ? 0xAA : 0};
    if (i < 16) return {i & 1 ? 0xFF : 0x55, i & 2 ? 0xFF : 0x55, i & 4 ? 0xFF : 0x55};
    if (i < 232) return {(i - 16) / 36 * 85 / 2, (i - 16) / 6 % 6 * 85 / 2, (i - 16) % 6 * 85 / 2};
    const int v = i * 10 - 2312;
    return {v, v, v};
}

// The console colour (VGA numbering: 1 blue, 4 red, 8 bright) of an RGB foreground.
int reduce_foreground(Rgb c) {
    const int max = std::max({c.r, c.g, c.b});
    int hue = (c.r > max / 2 ? 4 : 0) | (c.g > max / 2 ? 2 : 0) | (c.b > max / 2 ? 1 : 0);
    bool bright = max > 0xAA;
    if (hue == 7 && max <= 0x55) {
        hue = 0;
        bright = true;
    }
    return hue | (bright ? 8 : 0);
}

// And of an RGB background, which has no bright half.
int reduce_background(Rgb c) {
    return (c.r & 0x80 ? 4 : 0) | (c.g & 0x80 ? 2 : 0) | (c.b & 0x80 ? 1 : 0);
}

// What the console shows for a colour as libvterm parsed it: an index below 16 came from the
// basic SGR colours (or 38;5 of the same number, which the driver makes the same colour); above
// that through the reduction.
int console_foreground(const VTermColor& c, bool bold) {
    const int i = c.indexed.idx;
    if (i < 16) return vga_to_sgr(i & 7) | ((i >= 8 || bold) ? 8 : 0);
    return reduce_foreground(rgb_from_256(i));
}
int console_background(const VTermColor& c) {
    const int i = c.indexed.idx;
    if (i < 16) return vga_to_sgr(i & 7);
    return reduce_background(rgb_from_256(i));
}

TEST(LinuxConsole, TheDriversReductionAsDocumented) {
    struct Case {
        int index;
        int foreground, background;
    };
    const Case cases[] = {
        {240, 7, 0},   // grey 0x58: above 0x55, so light grey; the fault that started this
        {238, 8, 0},   // grey 0x44: dark grey
        {244, 7, 7},   // grey 0x80: light grey, and a light grey background from 0x80 on
        {250, 15, 7},  // grey 0xBC: white
        {16, 0, 0},    // the cube's black
        {231, 15, 7},  // the cube's white
        {9, 12, 4},    // bright red (0xFF, 0x55, 0x55): bright; a background has no bright half
        {136, 6, 0},   // (0x7F, 0x55, 0x00): brown, too dark for any background channel
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reduce_foreground(rgb_from_256(c.index)), c.foreground) << c.index;
        EXPECT_EQ(reduce_background(rgb_from_256(c.index)), c.background) << c.index;
    }
    // The colours of the 256-colour mode would not survive: dark grey becomes light grey.
    EXPECT_EQ(reduce_foreground(rgb_from_256(nearest_xterm_colour(vga_palette[8]))), 7);
}

TEST(LinuxConsole, ThePaletteIsTheVgaOneInTheConsolesOrder) {
    const std::string p(linux_vga_palette().view());
    ASSERT_EQ(p.size(), 16u * 10);
    const char* entries[] = {"P0000000", "P1aa0000", "P200aa00", "P3aa5500", "P40000aa", "P5aa00aa",
                             "P600aaaa", "P7aaaaaa", "P8555555", "P9ff5555", "Pa55ff55", "Pbffff55",
                             "Pc5555ff", "Pdff55ff", "Pe55ffff", "Pfffffff"};
    for (int n = 0; n < 16; ++n) EXPECT_EQ(p.substr(n * 10, 10), std::string("\x1b]") + entries[n]);
    EXPECT_EQ(linux_palette_reset, "\x1b]R");
}

TEST(LinuxConsole, EveryColourOfEveryScreenComesOutAsItself) {
    headless::HeadlessConsole c;
    c.record_frames(true);
    // The main menu with its last item lit, about, release information, about again, the
    // credits' board and roll-call.
    c.script({headless::extended(75, 2600), headless::extended(77, 2700), headless::key(13, 2800),
              headless::key(13, 2900), headless::key('x', 5000), headless::extended(80, 5100),
              headless::key(13, 5200)});
    c.stop_at(17000);
    headless::run_headless(c, [] { presenter_main(); });
    ASSERT_GT(c.frames().size(), 100u);

    const TerminalFamily family = terminal_family("linux", "", false, true, false);
    ScreenEncoder encoder(family.traits);
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    std::vector<bool> seen_fg(16), seen_bg(16);
    for (const headless::Frame& f : c.frames()) {
        const std::string_view bytes = encoder.frame(f.state);
        vterm_input_write(vt, bytes.data(), bytes.size());
        for (int r = 0; r < 25; ++r) {
            for (int col = 0; col < 80; ++col) {
                const Cell m = f.state.screen[r][col];
                VTermScreenCell shown;
                vterm_screen_get_cell(screen, VTermPos{r, col}, &shown);
                ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&shown.bg)) << col + 1 << "," << r + 1;
                const int solid = solid_colour(m, false);
                const int bg = console_background(shown.bg);
                ASSERT_EQ(bg, solid >= 0 ? solid : m.background())
                    << "background at " << col + 1 << "," << r + 1 << " at " << f.at_ms << " ms";
                seen_bg[bg] = true;
                if (solid >= 0) continue;
                ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&shown.fg));
                const int fg = console_foreground(shown.fg, shown.attrs.bold != 0);
                ASSERT_EQ(fg, m.foreground())
                    << "foreground at " << col + 1 << "," << r + 1 << " at " << f.at_ms << " ms";
                seen_fg[fg] = true;
            }
        }
    }
    vterm_free(vt);
    // The greys, white, black and the two menu marker colours all passed through.
    for (int colour : {0, 7, 8, 10, 12, 14, 15}) EXPECT_TRUE(seen_fg[colour]) << colour;
    for (int colour : {0, 7}) EXPECT_TRUE(seen_bg[colour]) << colour;
}

}  // namespace
}  // namespace vsf
