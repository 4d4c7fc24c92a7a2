/*
 * Judges the menus from cell attributes and glyphs at fixed places. Layout rows and columns count
 * from 1 while Screen is indexed from 0, hence the subtraction at each look-up.
 */
#include "tests/support/menu_view.h"

#include <cstddef>
#include <string>

#include "tests/support/screen_text.h"

namespace vsf::test {

int highlighted_item(const Screen& screen, const MenuLayout& layout) {
    int found = 0;
    for (int i = 0; i < 3; ++i) {
        const MenuItemPlace& item = layout[static_cast<std::size_t>(i)];
        const Cell first = screen[item.label_row - 1][item.label_column - 1];
        // The first label cell decides the case for the whole item: 0x0E demands yellow throughout
        // and a lit marker, anything else demands 0x08 and a grey marker, so a half-painted label
        // gives 0.
        const bool yellow = first.attr == 0x0E;
        for (int k = 0; k < item.label_length; ++k) {
            const Cell cell = screen[item.label_row - 1][item.label_column - 1 + k];
            if (cell.attr != (yellow ? 0x0E : 0x08)) return 0;
        }
        const Cell marker = screen[item.label_row - 1][item.marker_column - 1];
        if (marker.glyph != 254 || marker.background() != 7 || marker.blink()) return 0;
        const int lit = i == 2 ? 12 : 10;
        if (marker.foreground() != (yellow ? lit : 8)) return 0;
        if (yellow) {
            // A second yellow item makes the answer 0 rather than the later item.
            if (found != 0) return 0;
            found = i + 1;
        }
    }
    return found;
}

bool shows_main_screen(const Screen& screen) {
    return cells_text(screen, 24, 3, 10) == "VSF v2.0" &&
           cells_text(screen, 10, 27, 52) == " LANTERNS UNDER THE FROST ";
}

bool shows_about_screen(const Screen& screen) {
    return cells_text(screen, 10, 34, 65) == " Versatile Screen Frontend v2.0 ";
}

}  // namespace vsf::test
