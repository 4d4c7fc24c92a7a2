// Raw mode entered and left: the terminal's settings and file status flags, and the modes the
// presenter sets on top of them (autowrap, the Linux console's palette, the keypad, the keyboard
// protocol).
#include "console/posix/raw_mode.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>

#include "console/posix/signals.h"
#include "console/posix/terminal_backend.h"
#include "console/vt/terminal_family.h"

namespace vsf {

namespace signals {

struct termios raw_settings_from(const struct termios& found) {
    struct termios raw = found;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

bool set_settings(const struct termios& settings) {
    while (tcsetattr(in_fd, TCSANOW, &settings) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

void enter_raw_settings(const struct termios& raw) {
    // Raw or not, the terminal is noted as ours: giving it back is then tried at the end.
    set_settings(raw);
    tty.raw_active = 1;
}

void leave_raw_settings() {
    set_settings(tty.original_settings);
    restore_file_flags();
    tty.raw_active = 0;
    tty.keyboard_pushed = 0;
    tty.palette_set = 0;
    tty.keypad_set = 0;
}

// F_SETFL fails only for a descriptor that is not open, which the standard streams are.
void restore_file_flags() {
    if (tty.found_in_flags >= 0 && fcntl(in_fd, F_GETFL) != tty.found_in_flags) {
        fcntl(in_fd, F_SETFL, tty.found_in_flags);
    }
    if (tty.found_out_flags >= 0 && fcntl(out_fd, F_GETFL) != tty.found_out_flags) {
        fcntl(out_fd, F_SETFL, tty.found_out_flags);
    }
}

}  // namespace signals

using namespace signals;

void TerminalPort::enter_raw() {
    enter_raw_settings(raw_settings_);
    read_size();
    encoder_.forget();
    send(autowrap_off);
    if (tty.linux_console) {
        // The console's own palette has a yellow for brown and greys of its own.
        send(linux_vga_palette().view());
        tty.palette_set = 1;
    }
    if (application_keypad_) {
        send(keypad_application);
        tty.keypad_set = 1;
    }
    push_keyboard();
}

void TerminalPort::leave_raw(int column, int row) {
    char bytes[leave_capacity];
    const std::size_t n = leave_sequence(bytes, false, Leave::at_cell, column, row, false);
    send({bytes, n});
    leave_raw_settings();
}

void TerminalPort::push_keyboard() {
    if (!tty.keyboard_found || tty.keyboard_pushed) return;
    send(keyboard_push);
    tty.keyboard_pushed = 1;
}

}  // namespace vsf
