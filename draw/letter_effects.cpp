// The roll-call's letters: typed in with a falling chirp, and erased.
#include "console/console.h"
#include "draw/draw_params.h"

namespace vsf {

void type_in_letter() {
    const DrawParams& p = draw_params;
    move_to(p.x, p.y);
    set_foreground(8);
    write_glyph_line(p.letter);
    park_cursor();
    // 35 ms of silence, then 7000, 5000, 3000 and 1000 Hz for 35 ms each, with no gaps.
    pause_ms(35);
    tone_on(7000);
    pause_ms(35);
    tone_on(5000);
    pause_ms(35);
    tone_on(3000);
    pause_ms(35);
    tone_on(1000);
    pause_ms(35);
    tone_off();
    set_foreground(0);
    move_to(p.x, p.y);
    write_glyph_line(p.letter);
}

void erase_letter() {
    const DrawParams& p = draw_params;
    move_to(p.x, p.y);
    set_foreground(8);
    write_glyph_line(p.letter);
    park_cursor();
    pause_ms(200);
    set_foreground(7);
    move_to(p.x, p.y);
    write_glyph_line(' ');
}

}  // namespace vsf
