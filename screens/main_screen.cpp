// The main screen: title bar, game box, menu panel, hint line and bottom line, all on light grey.
#include <string_view>

#include "console/console.h"
#include "draw/draw_params.h"
#include "screens/release_texts.h"
#include "screens/screens.h"

namespace vsf {
namespace {

constexpr std::string_view hint = "Use    or    Keys to Highlight Option";
static_assert(hint.size() == 37);
constexpr std::string_view group_title =
    "   C r o s s r o a d l i n e     B i t f o r g e     H a u l e r s   ";
static_assert(group_title.size() == 69);
constexpr std::string_view release_kind = " Solve/SaveGame v1.0";
static_assert(release_kind.size() == 20);
constexpr std::string_view game_title = " LANTERNS UNDER THE FROST ";
static_assert(game_title.size() == 26);
constexpr std::string_view item_slot = "               ";
static_assert(item_slot.size() == 15);

}  // namespace

void show_main_screen() {
    DrawParams& p = draw_params;
    p.light_colour = 15;
    p.dark_colour = 8;
    set_background(7);
    clear_screen();

    set_foreground(7);
    p.x = 3;
    p.y = 6;
    p.run_length = 74;
    p.fill_glyph = 219;
    for (int i = 0; i < 3; ++i) {
        draw_run();
        ++p.y;
    }

    p.x = 5;
    p.y = 6;
    p.height = 2;
    p.width = 70;
    draw_bevel();

    // The bottom line takes the foreground the bevel left: dark_colour, 8.
    set_background(7);
    move_to(3, 24);
    write_line(release::presenter_name);
    move_to(69, 24);
    write_line(release::main_notice);

    set_foreground(7);
    p.x = 7;
    p.y = 12;
    p.run_length = 67;
    p.fill_glyph = 219;
    for (int i = 0; i < 7; ++i) {
        draw_run();
        ++p.y;
    }

    move_to(22, 18);
    set_foreground(8);
    write_line(hint);

    set_foreground(15);
    move_to(26, 18);
    write_glyph(17);
    write_glyph(196);
    end_line();
    move_to(32, 18);
    write_glyph(196);
    write_glyph(16);
    end_line();

    set_foreground(8);
    set_background(7);
    move_to(6, 7);
    write_line(group_title);

    set_foreground(15);
    move_to(9, 7);
    write_line("C");
    move_to(39, 7);
    write_line("B");
    move_to(59, 7);
    write_line("H");

    p.x = 15;
    p.y = 9;
    p.height = 3;
    p.width = 50;
    draw_bevel();

    set_foreground(0);
    move_to(30, 11);
    write_line(release_kind);

    set_foreground(15);
    move_to(27, 10);
    write_line(game_title);

    move_to(13, 15);
    write_line(item_slot);
    move_to(33, 15);
    write_line(item_slot);
    move_to(53, 15);
    write_line(item_slot);

    p.x = 9;
    p.y = 13;
    p.height = 4;
    p.width = 62;
    draw_bevel();
}

}  // namespace vsf
