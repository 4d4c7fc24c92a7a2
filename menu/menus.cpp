// The option menus' loop: the items drawn, a key read, the key looked up in the table.
#include "menu/menus.h"

#include <cstddef>

#include "console/console.h"
#include "console/keys.h"
#include "draw/draw_params.h"

namespace vsf {
namespace {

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

}  // namespace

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
                    menu.quit();
                    return;
                case KeyEffect::leave:
                    m.selection = 3;
                    return;
            }
            break;
        }
        if (m.selection > 3) m.selection = 1;
        if (m.selection < 1) m.selection = 3;
        if (m.last_key == keys::enter) {
            const MenuItem& item = menu.items[static_cast<std::size_t>(m.selection - 1)];
            if (item.action != nullptr) item.action();
            return;
        }
    }
}

}  // namespace vsf
