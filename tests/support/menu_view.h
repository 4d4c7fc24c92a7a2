// Reading the menus off a screen: which item is highlighted, and which menu screen is shown.
#pragma once

#include <array>

#include "console/console.h"

namespace vsf::test {

struct MenuItemPlace {
    int label_column, label_row, label_length, marker_column;
};
using MenuLayout = std::array<MenuItemPlace, 3>;

inline constexpr MenuLayout main_menu_layout{
    {{13, 15, 15, 11}, {33, 15, 15, 31}, {53, 15, 15, 51}}};
inline constexpr MenuLayout about_menu_layout{{{13, 11, 11, 9}, {14, 13, 9, 9}, {14, 15, 8, 9}}};

// The highlighted item (1 to 3), or 0 unless exactly one label is yellow on black, the others
// dark grey on black, and only the highlighted item's marker is not dark grey (light green on
// items 1 and 2, light red on item 3, always on light grey).
int highlighted_item(const Screen& screen, const MenuLayout& layout);

// The main screen's bottom line, and the about screen's product name, are on the screen.
bool shows_main_screen(const Screen& screen);
bool shows_about_screen(const Screen& screen);

}  // namespace vsf::test
