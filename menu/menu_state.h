// The menus' shared record and the key click, all that the key prompt needs of the menus: a
// header of its own, so that draw/ sees the record without the menu runner.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace vsf {

struct MenuState {
    int16_t selection;      // highlighted item, 1 to 3 between passes
    int16_t marker_colour;  // colour of the marker square of the item being drawn
    uint8_t last_key;       // the last code read
};

// One record for the whole run, never reset.
inline MenuState menu_state{};

// 2000 Hz for 5 ms, after every key read of a menu or prompt.
inline void key_click() {
    tone_on(2000);
    pause_ms(5);
    tone_off();
}

}  // namespace vsf
