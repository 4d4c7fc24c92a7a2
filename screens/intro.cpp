// The intro: "an", the emblem and "presentation", with four rising tones.
#include <string_view>

#include "console/console.h"
#include "draw/draw_params.h"
#include "screens/screens.h"

namespace vsf {
namespace {

constexpr std::string_view an = " an ";
static_assert(an.size() == 4);
constexpr std::string_view presentation = "presentation";
static_assert(presentation.size() == 12);

}  // namespace

void show_intro() {
    set_background(0);
    clear_screen();
    move_to(38, 8);
    set_foreground(8);
    write_line(an);
    move_to(34, 16);
    write_line(presentation);
    draw_emblem(10, 7, 0);
    set_foreground(8);
    set_background(0);
    park_cursor();
    // Each tone replaces the last at once: 2400 ms of sound without a gap.
    tone_on(400);
    pause_ms(600);
    tone_on(600);
    pause_ms(600);
    tone_on(800);
    pause_ms(600);
    tone_on(1000);
    pause_ms(600);
    tone_off();
}

}  // namespace vsf
