// The release's own texts: the wording this release chose, each held to the length its place on
// the screen allows, and each written here once for every screen that shows it.
#pragma once

#include <array>
#include <string_view>

namespace vsf::release {

// The presenter's own name, bottom left of the main screen and the credits, at (3, 24).
inline constexpr std::string_view presenter_name = "VSF v2.0";
static_assert(presenter_name.size() == 8);

// The group's name, on the about screen's product box and on the credits' cards, at column 25 or
// 34.
inline constexpr std::string_view group_name = " Crossroadline Bitforge Haulers ";
static_assert(group_name.size() == 32);

// The main menu's items, across row 15, each 15 wide.
inline constexpr std::string_view main_menu_about = "   ABOUT CBH   ";
inline constexpr std::string_view main_menu_solve = "   CBH SOLVE   ";
inline constexpr std::string_view main_menu_quit = "  QUIT TO DOS  ";
static_assert(main_menu_about.size() == 15 && main_menu_solve.size() == 15 &&
              main_menu_quit.size() == 15);

// The about menu's items, down column 13 or 14: drawn by the about screen first, then by its
// menu.
inline constexpr std::string_view about_menu_info = " SOLV INFO ";
inline constexpr std::string_view about_menu_credits = " CREDITS ";
inline constexpr std::string_view about_menu_abort = "  ABORT ";
static_assert(about_menu_info.size() == 11 && about_menu_credits.size() == 9 &&
              about_menu_abort.size() == 8);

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

}  // namespace vsf::release
