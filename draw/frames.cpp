// Runs, frames and bevels: the boxes and bars every screen is built from.
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "draw/draw_params.h"

namespace vsf {

DrawParams draw_params{};

void park_cursor() {
    move_to(80, 25);
}

void write_line(std::string_view text) {
    write_text(text);
    end_line();
}

void write_glyph_line(uint8_t glyph) {
    write_glyph(glyph);
    end_line();
}

void draw_run() {
    DrawParams& p = draw_params;
    move_to(p.x, p.y);
    for (int i = 1; i <= p.run_length; ++i) write_glyph(static_cast<uint8_t>(p.fill_glyph & 0xFF));
}

namespace {

// The frame of draw_frame and draw_bevel, which differ only in the colours of the lit parts
// (top edge, left edge, bottom-left corner) and of the shaded parts.
void frame_steps(int light, int dark) {
    DrawParams& p = draw_params;
    set_foreground(light);
    move_to(p.x, p.y);
    write_glyph(218);
    for (int i = 1; i <= p.width; ++i) write_glyph(196);
    for (int i = 1; i <= p.height; ++i) {
        move_to(p.x, p.y + i);
        write_glyph_line(179);
    }
    set_foreground(dark);
    const int16_t left = p.x;
    p.x = static_cast<int16_t>(p.x + p.width);
    move_to(p.x, p.y);
    write_glyph_line(191);  // over the last ─ of the top edge
    for (int i = 1; i <= p.height; ++i) {
        move_to(p.x, p.y + i);
        write_glyph_line(179);
    }
    p.x = left;
    // The bottom edge replaces the last side glyphs; with height 0 it replaces the top edge.
    move_to(p.x, p.y + p.height);
    set_foreground(light);
    write_glyph(192);
    set_foreground(dark);
    for (int i = 1; i <= p.width - 1; ++i) write_glyph(196);
    write_glyph_line(217);
}

}  // namespace

void draw_frame() {
    frame_steps(7, 8);
}

void draw_bevel() {
    DrawParams& p = draw_params;
    set_background(7);
    // Signed tests: a negative colour is kept, and fails the console's range test when used.
    if (p.light_colour > 15) p.light_colour = 15;
    if (p.dark_colour > 15) p.dark_colour = 15;
    frame_steps(p.light_colour, p.dark_colour);
}

void park_and_wait() {
    park_cursor();
    pause_ms(2400);  // 2400 ms, not 2500
}

}  // namespace vsf
