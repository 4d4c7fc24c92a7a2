// The group's emblem: "CBH" in block letters, each strip lit on its left and shaded on its right.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "draw/draw_params.h"

namespace vsf {
namespace {

// The emblem's letters "C", "B" and "H", five rows of seven cells each: every run of '#' is one
// strip, the letter's full width of 7 cells or a stroke of 3.
using LetterShape = std::array<std::string_view, 5>;
constexpr std::array<LetterShape, 3> emblem_letters{{
    {"#######", "###    ", "###    ", "###    ", "#######"},  // C
    {"#######", "### ###", "#######", "### ###", "#######"},  // B
    {"### ###", "### ###", "#######", "### ###", "### ###"},  // H
}};

constexpr bool strips_are_well_formed(const LetterShape& letter) {
    for (std::string_view row : letter) {
        if (row.size() != 7) return false;
        std::size_t run = 0;
        for (std::size_t i = 0; i <= row.size(); ++i) {
            if (i < row.size() && row[i] == '#') {
                ++run;
            } else {
                if (run != 0 && run != 3 && run != 7) return false;
                run = 0;
            }
        }
    }
    return true;
}
static_assert(strips_are_well_formed(emblem_letters[0]));
static_assert(strips_are_well_formed(emblem_letters[1]));
static_assert(strips_are_well_formed(emblem_letters[2]));

// Left columns of the three letter boxes, 11 columns apart.
constexpr std::array<int, 3> letter_columns{26, 37, 48};
constexpr std::string_view strip_blanks = "       ";

struct Strip {
    int row;  // 0 to 4 within the emblem
    int first_column;
    int length;  // 7 or 3
};

// Visits the strips in drawing order: row by row from the top, within a row from left to right.
template <typename Visit>
constexpr void visit_strips(Visit visit) {
    for (int row = 0; row < 5; ++row) {
        for (std::size_t letter = 0; letter < letter_columns.size(); ++letter) {
            const std::string_view cells = emblem_letters[letter][row];
            for (std::size_t i = 0; i < cells.size(); ++i) {
                if (cells[i] != '#' || (i > 0 && cells[i - 1] == '#')) continue;
                std::size_t end = i;
                while (end < cells.size() && cells[end] == '#') ++end;
                visit(Strip{row, letter_columns[letter] + static_cast<int>(i),
                            static_cast<int>(end - i)});
            }
        }
    }
}

constexpr std::size_t strip_count() {
    std::size_t n = 0;
    visit_strips([&](Strip) { ++n; });
    return n;
}

// Every strip of the emblem, in drawing order.
constexpr auto emblem_strips = [] {
    std::array<Strip, strip_count()> strips{};
    std::size_t n = 0;
    visit_strips([&](Strip s) { strips[n++] = s; });
    return strips;
}();

}  // namespace

void draw_emblem(int16_t top_row, int16_t body_colour, int16_t surround_colour) {
    // The foreground stays as the caller left it; it does not show on blanks.
    set_background(body_colour);
    for (const Strip& s : emblem_strips) {
        move_to(s.first_column, top_row + s.row);
        write_line(strip_blanks.substr(0, static_cast<std::size_t>(s.length)));
    }
    set_background(surround_colour);
    set_foreground(15);
    for (const Strip& s : emblem_strips) {
        move_to(s.first_column - 1, top_row + s.row);
        write_glyph_line(222);
    }
    // Shadows last: where one strip's shadow meets the next one's highlight, the shadow wins.
    set_foreground(8);
    for (const Strip& s : emblem_strips) {
        move_to(s.first_column + s.length, top_row + s.row);
        write_glyph_line(221);
    }
}

}  // namespace vsf
