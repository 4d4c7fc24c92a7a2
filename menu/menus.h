// The option menus: one loop over a table of three items and five keys. The tables live with
// whoever runs them (the main menu in app/, the about menu with the about screen), so that the
// menu knows no action.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "menu/menu_state.h"

namespace vsf {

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
    void (*quit)();              // what a quit key runs; it does not return
};

// Starts on the first item and reads keys until Enter runs the highlighted item's action (and
// returns after it) or a leave key returns with selection 3.
void run_menu(const Menu& menu);

}  // namespace vsf
