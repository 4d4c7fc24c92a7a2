// Start-up and the endless main loop.
#include "app/presenter.h"

#include "console/console.h"
#include "menu/menus.h"
#include "screens/screens.h"

namespace vsf {

void run_presenter(ConsoleBackend& backend) {
    console_startup(backend);
    presenter_main();
}

void presenter_main() {
    set_background(0);
    clear_screen();
    show_intro();
    // The loop sets no foreground: the clear takes whatever the last screen left.
    for (;;) {
        set_background(0);
        clear_screen();
        show_main_screen();
        run_main_menu();
    }
}

}  // namespace vsf
