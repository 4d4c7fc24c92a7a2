// The release information screen: the fact sheet, the release notes and the key prompt.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "draw/draw_params.h"
#include "screens/screens.h"
#include "screens/title_bar.h"

namespace vsf {
namespace {

constexpr std::string_view facts_caption = " Release Information ";
static_assert(facts_caption.size() == 21);
constexpr std::string_view notes_caption = " Release Notes ";
static_assert(notes_caption.size() == 15);

// One row of the fact sheet: captions at columns 6 and 43, values at columns 16 and 55.
struct FactRow {
    std::string_view left_caption, left_value, right_caption, right_value;
};
constexpr std::array<FactRow, 4> fact_rows{{
    {"    Game", " Lanterns Under Frost", " Solved By", " Quantum Badger "},
    {" Release", " Solve/SaveGame ", "  Released", " 12/15/92 "},
    {"    Type", " RPG/Adventure ", "Disply/Snd", " VGA 256/SB "},
    {"  Rating", " 6 - Average ", "Difficulty", " 5 - Average "},
}};
constexpr int first_fact_row = 9;

constexpr bool fact_lengths_hold() {
    constexpr std::array<std::size_t, 4> left{21, 16, 15, 13};
    constexpr std::array<std::size_t, 4> right{16, 10, 12, 13};
    for (std::size_t i = 0; i < fact_rows.size(); ++i) {
        if (fact_rows[i].left_caption.size() != 8 || fact_rows[i].right_caption.size() != 10 ||
            fact_rows[i].left_value.size() != left[i] ||
            fact_rows[i].right_value.size() != right[i]) {
            return false;
        }
    }
    return true;
}
static_assert(fact_lengths_hold());

constexpr std::array<std::string_view, 4> release_notes{
    "   Well this is one was full of bugs. There story line was good, but",
    " the actual game was poorly constructed. They could have made this ",
    " alot better but its still good enough to spend a couple hours to ",
    " solve. Although the endding was pretty disappointing. ",
};
static_assert(release_notes[0].size() == 68 && release_notes[1].size() == 67 &&
              release_notes[2].size() == 66 && release_notes[3].size() == 55);
constexpr int first_note_row = 16;

void frame_at(int16_t x, int16_t y, int16_t width, int16_t height) {
    DrawParams& p = draw_params;
    p.x = x;
    p.y = y;
    p.width = width;
    p.height = height;
    draw_frame();
}

}  // namespace

void show_release_info() {
    DrawParams& p = draw_params;
    set_background(0);
    clear_screen();
    pause_ms(200);

    frame_at(5, 4, 70, 2);
    write_title_bar_text();

    set_foreground(7);
    move_to(29, 7);
    write_glyph(254);
    write_text(facts_caption);
    write_glyph(254);
    end_line();
    move_to(32, 14);
    write_glyph(254);
    write_text(notes_caption);
    write_glyph(254);
    end_line();

    frame_at(5, 8, 34, 5);
    frame_at(41, 8, 34, 5);
    frame_at(5, 15, 70, 5);

    // No colour set: the left bar takes the dark grey draw_frame ends in.
    for (int row = 9; row <= 12; ++row) {
        move_to(15, row);
        write_glyph_line(221);
    }
    set_foreground(8);
    for (int row = 9; row <= 12; ++row) {
        move_to(54, row);
        write_glyph_line(221);
    }

    for (std::size_t i = 0; i < fact_rows.size(); ++i) {
        move_to(6, first_fact_row + static_cast<int>(i));
        write_line(fact_rows[i].left_caption);
    }
    for (std::size_t i = 0; i < fact_rows.size(); ++i) {
        move_to(43, first_fact_row + static_cast<int>(i));
        write_line(fact_rows[i].right_caption);
    }
    set_foreground(7);
    for (std::size_t i = 0; i < fact_rows.size(); ++i) {
        move_to(16, first_fact_row + static_cast<int>(i));
        write_line(fact_rows[i].left_value);
    }
    for (std::size_t i = 0; i < fact_rows.size(); ++i) {
        move_to(55, first_fact_row + static_cast<int>(i));
        write_line(fact_rows[i].right_value);
    }

    set_foreground(8);
    for (std::size_t i = 0; i < release_notes.size(); ++i) {
        move_to(6, first_note_row + static_cast<int>(i));
        write_line(release_notes[i]);
    }

    p.x = 25;
    p.y = 21;
    wait_any_key();
}

}  // namespace vsf
