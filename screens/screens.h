// The screens: each one a fixed script of console operations and drawing primitives.
#pragma once

namespace vsf {

// The opening card with the emblem and four rising tones, shown once at start-up.
void show_intro();
// The main screen under the main menu.
void show_main_screen();
// The about screen; stays until its menu yields "  ABORT ".
void show_about();
// The release's fact sheet and notes, closed by the key prompt.
void show_release_info();
// The credits: motto card, members board with the roll-call, headquarters card.
void show_credits();
// The sign-off line on a cleared screen, and exit code 1.
[[noreturn]] void quit_to_dos();
// The eight member turns of the credits; false when an Esc check read Esc.
bool run_roll_call();

}  // namespace vsf
