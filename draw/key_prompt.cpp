// The blinking "Press Any Key to Proceed" prompt.
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "draw/draw_params.h"
#include "menu/menu_state.h"

namespace vsf {
namespace {

constexpr std::string_view prompt_text = " Press Any Key to Proceed ";
static_assert(prompt_text.size() == 26);
constexpr std::string_view prompt_blank = "                          ";
static_assert(prompt_blank.size() == prompt_text.size());

}  // namespace

void wait_any_key() {
    DrawParams& p = draw_params;
    p.height = 2;
    p.width = 29;
    draw_frame();
    p.x = static_cast<int16_t>(p.x + 2);
    p.y = static_cast<int16_t>(p.y + 1);
    set_background(0);
    // A waiting key is noticed only at the end of a blank phase.
    do {
        move_to(p.x, p.y);
        set_foreground(14);
        write_line(prompt_text);
        set_foreground(0);
        park_cursor();
        pause_ms(1300);
        move_to(p.x, p.y);
        write_line(prompt_blank);
        park_cursor();
        pause_ms(200);
    } while (!key_waiting());
    menu_state.last_key = read_key();
    key_click();
}

}  // namespace vsf
