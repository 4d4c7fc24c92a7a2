// The release's own texts and the emblem's letter shapes: the wording this release chose,
// each held to the length its place on the screen allows.
#pragma once

#include <array>
#include <string_view>

namespace vsf::release {

// Quit: the one line left on the screen after the program has ended, at (1, 1).
inline constexpr std::string_view sign_off_banner = "Bye from CBH!";
static_assert(sign_off_banner.size() == 13);

// Main screen, bottom line at (69, 24), ending at column 79.
inline constexpr std::string_view main_notice = "CBH Release";
static_assert(main_notice.size() == 11);

// About screen, inside the product boxes at column 34.
inline constexpr std::string_view copyright_line = "   Copyright (C) 1992 by CBH    ";
static_assert(copyright_line.size() == 32);
inline constexpr std::string_view author_line = "   Code and design: Zarn Pel    ";
static_assert(author_line.size() == 32);

// Credits, bottom line at (72, 24), ending at column 78.
inline constexpr std::string_view credits_notice = "(C) CBH";
static_assert(credits_notice.size() == 7);

// The board's telephone number, right-aligned behind 9 blanks; 555-01xx numbers belong to
// nobody.
inline constexpr std::string_view telephone_line = "         (555) 555-0192";
static_assert(telephone_line.size() == 23);
static_assert(telephone_line.substr(0, 9) == "         ");

// The emblem's letters "C", "B" and "H", five rows of seven cells each: every run of '#' is one
// strip, the letter's full width of 7 cells or a stroke of 3.
using LetterShape = std::array<std::string_view, 5>;
inline constexpr std::array<LetterShape, 3> emblem_letters{{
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

}  // namespace vsf::release
