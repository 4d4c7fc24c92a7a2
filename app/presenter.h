// The program's top level: start-up, the intro and the endless main loop.
#pragma once

#include "console/console.h"

namespace vsf {

// Brings the console up on the backend and runs the presenter; never returns.
[[noreturn]] void run_presenter(ConsoleBackend& backend);
// The presenter after console start-up: clear, intro, then the main loop forever.
[[noreturn]] void presenter_main();

// The horizontal menu of the main screen.
void run_main_menu();
// The main menu's action that leaves the presenter's own screens.
void launch_solver();

}  // namespace vsf
