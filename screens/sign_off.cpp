// Quit to DOS: the sign-off line on a cleared screen, and exit code 1.
#include "console/console.h"
#include "draw/draw_params.h"
#include "screens/release_texts.h"
#include "screens/screens.h"

namespace vsf {

void quit_to_dos() {
    set_foreground(8);
    set_background(0);
    clear_screen();
    write_line(release::sign_off_banner);
    // Nothing restores the display: the sign-off stays, with the cursor at (1, 2).
    end_program(1);
}

}  // namespace vsf
