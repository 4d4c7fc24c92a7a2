// The two option menus and their shared state.
#pragma once

#include <cstdint>

namespace vsf {

struct MenuState {
    int16_t selection;      // highlighted item, 1 to 3 between passes
    int16_t marker_colour;  // colour of the marker square of the item being drawn
    uint8_t last_key;       // the last code read
};

// One record for the whole run, never reset.
extern MenuState menu_state;

// The horizontal menu of the main screen.
void run_main_menu();
// The vertical menu of the about screen; returns with selection 3 when the about screen is left.
void run_about_menu();
// 2000 Hz for 5 ms, after every key read of a menu or prompt.
void key_click();

}  // namespace vsf
