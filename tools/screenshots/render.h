// The docs' two output forms: a screen as an SVG picture of its 80x25 cells in the VGA
// palette, and a recording as an asciicast v2 file that a terminal player replays.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/headless/headless_console.h"

namespace vsf::docs {

// Size of one cell in the SVG, in pixels.
inline constexpr int cell_width = 10;
inline constexpr int cell_height = 20;

// The screen as an SVG document: a rectangle for each run of cells of one background colour
// on a row (a full block counts as its foreground colour, a half block adds a half-cell
// rectangle), and a monospace text element for each run of visible glyphs of one foreground
// colour, stretched to its cells so that any font keeps the grid.
std::string screen_svg(const Screen& screen, std::string_view title);

// A string as a JSON string literal, quotes included. Control characters are escaped, other
// bytes (UTF-8 included) are kept.
std::string json_string(std::string_view bytes);

// The frames as an asciicast v2 recording of an 80x25 terminal: a header line, then one output
// event per instant of the virtual clock at which the screen changed, holding the bytes that
// the terminal backend's encoder sends to bring the terminal from the previous frame to this
// one. Times are the frames' virtual times in seconds.
std::string asciicast(const std::vector<headless::Frame>& frames, std::string_view title);

}  // namespace vsf::docs
