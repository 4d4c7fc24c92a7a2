// The main menu: its items and keys, and the actions they run.
#include "app/presenter.h"
#include "console/keys.h"
#include "menu/menus.h"
#include "screens/release_texts.h"
#include "screens/screens.h"

namespace vsf {
namespace {

// The horizontal menu of the main screen; every key that leaves it quits.
constexpr Menu main_menu{
    {{
        {release::main_menu_about, 13, 15, 11, 15, 10, show_about},
        {release::main_menu_solve, 33, 15, 31, 15, 10, launch_solver},
        {release::main_menu_quit, 53, 15, 51, 15, 12, quit_to_dos},
    }},
    {{
        {keys::scan_left, KeyEffect::previous},  // Left arrow, "K"
        {keys::scan_right, KeyEffect::next},     // Right arrow, "M"
        {keys::scan_alt_q, KeyEffect::quit},     // Alt-Q, Ctrl-P
        {keys::scan_alt_x, KeyEffect::quit},     // Alt-X, "-"
        {keys::esc, KeyEffect::quit},            // Esc
    }},
    quit_to_dos,
};

}  // namespace

void run_main_menu() {
    run_menu(main_menu);
}

}  // namespace vsf
