// The about screen: title bar, the light grey panel with the product boxes, and the about menu.
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/keys.h"
#include "draw/draw_params.h"
#include "menu/menus.h"
#include "screens/release_texts.h"
#include "screens/screens.h"
#include "screens/title_bar.h"

namespace vsf {
namespace {

constexpr std::string_view product_name = " Versatile Screen Frontend v2.0 ";
static_assert(product_name.size() == 32);
constexpr std::string_view hint = "Use   or   Keys to Highlight Option";
static_assert(hint.size() == 35);

void draw_about_screen() {
    DrawParams& p = draw_params;
    p.light_colour = 15;
    p.dark_colour = 8;
    set_background(0);
    clear_screen();

    p.x = 5;
    p.y = 4;
    p.height = 2;
    p.width = 70;
    draw_frame();
    p.x = 5;
    p.y = 7;
    p.height = 12;
    p.width = 70;
    draw_frame();

    write_title_bar_text();

    // The panel: solid light grey cells on rows 8 to 18, with a lit left and a shaded right rim.
    for (int row = 8; row <= 18; ++row) {
        set_foreground(7);
        p.x = 7;
        p.y = static_cast<int16_t>(row);
        p.fill_glyph = 219;
        p.run_length = 67;
        draw_run();
    }
    set_foreground(15);
    for (int row = 8; row <= 18; ++row) {
        move_to(6, row);
        write_glyph_line(222);
    }
    set_foreground(8);
    for (int row = 8; row <= 18; ++row) {
        move_to(74, row);
        write_glyph_line(221);
    }

    // Black bars behind the menu labels.
    set_foreground(0);
    p.x = 11;
    p.fill_glyph = 219;
    p.run_length = 15;
    for (int row : {11, 13, 15}) {
        p.y = static_cast<int16_t>(row);
        draw_run();
    }

    p.light_colour = 15;
    p.x = 30;
    p.y = 8;
    p.height = 7;
    p.width = 40;
    draw_bevel();
    p.x = 30;
    p.y = 16;
    p.height = 2;
    p.width = 40;
    draw_bevel();

    // Still on the light grey the bevels left.
    set_foreground(8);
    move_to(34, 10);
    write_line(product_name);
    move_to(34, 13);
    write_line(release::copyright_line);
    move_to(34, 14);
    write_line(release::group_name);
    move_to(34, 17);
    write_line(release::author_line);

    // The items as the about menu draws them when not highlighted.
    move_to(9, 11);
    write_glyph_line(254);
    move_to(9, 13);
    write_glyph_line(254);
    move_to(9, 15);
    write_glyph_line(254);
    set_background(0);
    set_foreground(8);
    move_to(13, 11);
    write_line(release::about_menu_info);
    move_to(14, 13);
    write_line(release::about_menu_credits);
    move_to(14, 15);
    write_line(release::about_menu_abort);

    move_to(22, 20);
    set_foreground(8);
    write_line(hint);
    set_foreground(7);
    move_to(26, 20);
    write_glyph_line(24);
    move_to(31, 20);
    write_glyph_line(25);

    set_foreground(7);
}

// The vertical menu of the about screen; Esc leaves it with selection 3.
constexpr Menu about_menu{
    {{
        {release::about_menu_info, 13, 11, 9, 11, 10, show_release_info},
        {release::about_menu_credits, 14, 13, 9, 13, 10, show_credits},
        {release::about_menu_abort, 14, 15, 9, 15, 12, nullptr},
    }},
    {{
        {keys::scan_up, KeyEffect::previous},  // Up arrow, "H"
        {keys::scan_down, KeyEffect::next},    // Down arrow, "P"
        {keys::scan_alt_q, KeyEffect::quit},   // Alt-Q, Ctrl-P
        {keys::scan_alt_x, KeyEffect::quit},   // Alt-X, "-"
        {keys::esc, KeyEffect::leave},         // Esc
    }},
    quit_to_dos,
};

}  // namespace

void show_about() {
    do {
        draw_about_screen();
        run_menu(about_menu);
    } while (menu_state.selection != 3);
}

}  // namespace vsf
