// The shared drawing record: a screen sets the fields a primitive reads, then calls it.
#pragma once

#include <cstdint>
#include <string_view>

namespace vsf {

struct DrawParams {
    int16_t x;             // first glyph's column; a frame's left edge
    int16_t y;             // the run's or letter's row; a frame's top edge
    int16_t width;         // right edge column minus left edge column of a frame
    int16_t height;        // bottom row minus top row of a frame
    int16_t light_colour;  // a bevel's top edge, left edge and bottom-left corner
    int16_t dark_colour;   // a bevel's top-right corner, right edge, bottom edge and corner
    uint16_t fill_glyph;   // the glyph draw_run repeats (its low byte)
    int16_t run_length;    // how many glyphs draw_run writes
    uint8_t letter;        // the character of type_in_letter and erase_letter
};

// One record for the whole run, never reset.
extern DrawParams draw_params;

// A horizontal run of fill_glyph at (x, y).
void draw_run();
// A single-line box frame, light grey top and left, dark grey bottom and right.
void draw_frame();
// The frame in light_colour and dark_colour on light grey.
void draw_bevel();
// Parks the cursor and holds 2400 ms.
void park_and_wait();
// A small frame with the blinking "Press Any Key to Proceed" until one key is read.
void wait_any_key();
// The group's block-letter emblem.
void draw_emblem(int16_t top_row, int16_t body_colour, int16_t surround_colour);
// One letter of a handle, typed in with a falling chirp.
void type_in_letter();
// One letter of a handle, shown dark grey and blanked.
void erase_letter();

// Moves the cursor to (80, 25), out of the way, where it rests during pauses and key reads.
void park_cursor();
// A write at the cursor followed by a line end.
void write_line(std::string_view text);
void write_glyph_line(uint8_t glyph);

}  // namespace vsf
