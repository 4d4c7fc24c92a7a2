// The credits: the emblem and motto card, the wipe, the members board with the roll-call, and the
// headquarters card.
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "draw/draw_params.h"
#include "screens/members_board.h"
#include "screens/release_texts.h"
#include "screens/screens.h"

namespace vsf {
namespace {

constexpr std::string_view motto = "   A Commitment to Excellence  ";
static_assert(motto.size() == 31);
constexpr std::string_view since = "           Since 1992  ";
static_assert(since.size() == 23);
constexpr std::string_view members_caption = "MEMBERS";
static_assert(members_caption.size() == 7);
constexpr std::string_view board_name = "               7VR  ";
static_assert(board_name.size() == 20);
constexpr std::string_view headquarters = "          CBH World HQ ";
static_assert(headquarters.size() == 23);

void bevel_at(int16_t x, int16_t y, int16_t width, int16_t height) {
    DrawParams& p = draw_params;
    p.x = x;
    p.y = y;
    p.width = width;
    p.height = height;
    draw_bevel();
}

}  // namespace

void show_credits() {
    DrawParams& p = draw_params;
    set_background(7);
    clear_screen();
    pause_ms(200);

    set_foreground(8);
    move_to(3, 24);
    write_line(release::presenter_name);
    move_to(72, 24);
    write_line(release::credits_notice);

    draw_emblem(4, 0, 7);

    // The motto card's frame: light_colour 15 and dark_colour 8 as the about screen left them.
    bevel_at(15, 10, 50, 7);
    set_foreground(0);
    move_to(25, 12);
    write_line(release::group_name);
    set_foreground(8);
    move_to(25, 14);
    write_line(motto);
    move_to(25, 15);
    write_line(since);
    park_cursor();
    pause_ms(3000);

    // The wipe: the emblem (rows 4 to 8) and the bottom line (row 24) stay.
    set_foreground(7);
    for (int16_t y = 10; y <= 19; ++y) {
        p.x = 10;
        p.y = y;
        p.fill_glyph = 219;
        p.run_length = 70;
        draw_run();
    }
    set_foreground(8);
    park_cursor();
    pause_ms(300);

    bevel_at(18, 10, 44, 4);  // the name frame; the handles are typed on its row 12
    p.light_colour = 8;
    p.dark_colour = 8;
    bevel_at(22, 15, 36, 6);  // the role panel
    draw_role_labels(LabelSet::long_set);
    set_foreground(0);
    move_to(37, 9);
    write_line(members_caption);
    park_cursor();
    pause_ms(1000);

    if (!run_roll_call()) return;  // Esc after a handle

    // The background is still the bevels' light grey, so the clear gives a light grey screen.
    clear_screen();
    p.light_colour = 15;
    bevel_at(15, 9, 50, 8);
    set_foreground(0);
    move_to(25, 11);
    write_line(release::group_name);
    set_foreground(8);
    move_to(25, 13);
    write_line(board_name);
    move_to(25, 14);
    write_line(headquarters);
    move_to(25, 15);
    write_line(release::telephone_line);
    park_cursor();
    pause_ms(3000);
}

}  // namespace vsf
