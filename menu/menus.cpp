// The horizontal main menu and the vertical about menu: one loop, two tables.
#include "menu/menus.h"

#include <array>
#include <string_view>

#include "app/presenter.h"
#include "console/console.h"
#include "draw/draw_params.h"
#include "screens/screens.h"

namespace vsf {

MenuState menu_state{};

namespace {

struct MenuItem {
    std::string_view label;
    int label_column, label_row;
    int marker_column, marker_row;
    int16_t highlight_marker_colour;
    void (*action)();  // none for the about menu's "  ABORT "
};

enum class KeyEffect { previous, next, quit, leave };

struct KeyRow {
    uint8_t code;
    KeyEffect effect;
};

struct Menu {
    std::array<MenuItem, 3> items;
    std::array<KeyRow, 5> keys;  // tested in this order
};

constexpr uint8_t enter_key = 13;

constexpr Menu main_menu{
    {{
        {"   ABOUT CBH   ", 13, 15, 11, 15, 10, show_about},
        {"   CBH SOLVE   ", 33, 15, 31, 15, 10, launch_solver},
        {"  QUIT TO DOS  ", 53, 15, 51, 15, 12, quit_to_dos},
    }},
    {{
        {75, KeyEffect::previous},  // Left arrow, "K"
        {77, KeyEffect::next},      // Right arrow, "M"
        {16, KeyEffect::quit},      // Alt-Q, Ctrl-P
        {45, KeyEffect::quit},      // Alt-X, "-"
        {27, KeyEffect::quit},      // Esc
    }},
};

constexpr Menu about_menu{
    {{
        {" SOLV INFO ", 13, 11, 9, 11, 10, show_release_info},
        {" CREDITS ", 14, 13, 9, 13, 10, show_credits},
        {"  ABORT ", 14, 15, 9, 15, 12, nullptr},
    }},
    {{
        {72, KeyEffect::previous},  // Up arrow, "H"
        {80, KeyEffect::next},      // Down arrow, "P"
        {16, KeyEffect::quit},      // Alt-Q, Ctrl-P
        {45, KeyEffect::quit},      // Alt-X, "-"
        {27, KeyEffect::leave},     // Esc
    }},
};

static_assert(main_menu.items[0].label.size() == 15 && main_menu.items[1].label.size() == 15 &&
              main_menu.items[2].label.size() == 15);
static_assert(about_menu.items[0].label.size() == 11 && about_menu.items[1].label.size() == 9 &&
              about_menu.items[2].label.size() == 8);

void draw_items(const Menu& menu) {
    MenuState& m = menu_state;
    for (int i = 0; i < 3; ++i) {
        const MenuItem& item = menu.items[static_cast<std::size_t>(i)];
        if (m.selection == i + 1) {
            set_foreground(14);
            m.marker_colour = item.highlight_marker_colour;
        } else {
            set_foreground(8);
            m.marker_colour = 8;
        }
        move_to(item.label_column, item.label_row);
        write_line(item.label);
        set_background(7);
        set_foreground(m.marker_colour);
        move_to(item.marker_column, item.marker_row);
        write_glyph_line(254);
        set_background(0);
    }
}

void run_menu(const Menu& menu) {
    MenuState& m = menu_state;
    set_background(0);
    m.selection = 1;
    for (;;) {
        draw_items(menu);
        park_cursor();
        m.last_key = read_key();
        // Every code read clicks, also the 0 that begins an extended key.
        key_click();
        for (const KeyRow& row : menu.keys) {
            if (m.last_key != row.code) continue;
            switch (row.effect) {
                case KeyEffect::previous:
                    --m.selection;
                    break;
                case KeyEffect::next:
                    ++m.selection;
                    break;
                case KeyEffect::quit:
                    quit_to_dos();
                case KeyEffect::leave:
                    m.selection = 3;
                    return;
            }
            break;
        }
        if (m.selection > 3) m.selection = 1;
        if (m.selection < 1) m.selection = 3;
        if (m.last_key == enter_key) {
            const MenuItem& item = menu.items[static_cast<std::size_t>(m.selection - 1)];
            if (item.action != nullptr) item.action();
            return;
        }
    }
}

}  // namespace

void run_main_menu() {
    run_menu(main_menu);
}

void run_about_menu() {
    run_menu(about_menu);
}

void key_click() {
    tone_on(2000);
    pause_ms(5);
    tone_off();
}

}  // namespace vsf
