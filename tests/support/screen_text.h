// Screens as text, for golden comparisons that a reader can review: 25 glyph lines (code page 437
// shown as Unicode), then 25 lines of foreground colours (hex digits 0-F) and 25 lines of
// background colours (digits 0-7).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/console.h"

namespace vsf::test {

// An expected screen. A '.' in the foreground layer, allowed only on a blank, leaves that cell's
// foreground unchecked: a clear gives blanks whatever foreground the previous screen left, which
// nobody can see.
struct GoldenScreen {
    Screen screen{};
    std::array<std::array<bool, screen_columns>, screen_rows> any_foreground{};
};

// The golden form of a screen. Lines starting with '#' are remarks.
std::string screen_to_text(const Screen& screen);
// Parses the golden form; on a malformed text returns false and says why in error.
bool text_to_screen(std::string_view text, GoldenScreen& golden, std::string& error);
// Reads a golden file from tests/golden.
std::string read_golden(std::string_view name);
// Empty when equal; otherwise the differing cells and the observed screen in golden form.
std::string compare_screens(const GoldenScreen& expected, const Screen& observed);
std::string compare_screens(const Screen& expected, const Screen& observed);
// Reads, parses and compares in one step: empty when the screen matches the golden file.
std::string compare_with_golden(std::string_view name, const Screen& observed);
// The glyphs of one row (1 to 25) as UTF-8, for short assertions.
std::string row_text(const Screen& screen, int row);
// The glyphs of columns first to last (from 1) of a row.
std::string cells_text(const Screen& screen, int row, int first, int last);

}  // namespace vsf::test
