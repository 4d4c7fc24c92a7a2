#include "console/terminal/signals.h"

#include <errno.h>
#include <poll.h>

namespace vsf::signals {

volatile sig_atomic_t raw_active = 0;
volatile sig_atomic_t frame_writing = 0;
volatile sig_atomic_t keyboard_pushed = 0;
volatile sig_atomic_t leave_column = 1;
volatile sig_atomic_t leave_row = 1;
volatile sig_atomic_t fresh_row = 1;
volatile sig_atomic_t fresh_scroll = 0;
volatile sig_atomic_t window_small = 0;
volatile sig_atomic_t window_rows = 25;
volatile sig_atomic_t palette_set = 0;
volatile sig_atomic_t charset_used = 0;
volatile sig_atomic_t linux_console = 0;
volatile sig_atomic_t got_interrupt = 0;
volatile sig_atomic_t got_resize = 0;
volatile sig_atomic_t got_stop = 0;
volatile sig_atomic_t got_continue = 0;
volatile sig_atomic_t got_hangup = 0;
int wake_read_fd = -1;
int wake_write_fd = -1;
struct termios original_settings;

namespace {

void wake() {
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] ssize_t n = write(wake_write_fd, &byte, 1);
    errno = saved;
}

}  // namespace

bool write_all(const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = write(out_fd, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Someone made the terminal non-blocking: wait until it takes more, but not forever.
            // A signal (a resize) cuts the wait short: that is no failure, the wait goes on.
            struct pollfd p = {out_fd, POLLOUT, 0};
            int ready;
            do ready = poll(&p, 1, 1000);
            while (ready < 0 && errno == EINTR);
            if (ready > 0) continue;
        }
        return false;
    }
    return true;
}

std::size_t leave_sequence(char* out, bool cancel, Leave how, int column, int row) {
    std::size_t n = 0;
    auto put = [&](std::string_view s) {
        for (char c : s) out[n++] = c;
    };
    auto number = [&](int v) {
        char digits[8];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v > 0 && count < 8);
        while (count > 0) out[n++] = digits[--count];
    };
    auto move = [&](int r, int c) {
        put("\x1b[");
        number(r);
        put(";");
        number(c);
        put("H");
    };
    if (cancel) out[n++] = 0x18;  // CAN ends a sequence cut short by the signal
    // G0 shifted in and ASCII, G1 as the terminal had it at power-on.
    if (charset_used) put(linux_console ? "\x0f\x1b(B\x1b)0" : "\x0f\x1b(B\x1b)B");
    put("\x1b[0m");
    if (how == Leave::fresh_line && window_small) {
        // Nothing of the size notice stays: the window cleared, the cursor at the top left.
        const int rows = window_rows < 1 ? 1 : (window_rows > 40 ? 40 : window_rows);
        for (int r = 1; r <= rows; ++r) {
            move(r, 1);
            put("\x1b[2K");
        }
        move(1, 1);
    } else if (how == Leave::fresh_line) {
        move(fresh_row, 1);
        if (fresh_scroll) put("\n");
    } else {
        move(row, column);
    }
    if (palette_set) put("\x1b]R");
    put("\x1b[?7h\x1b[?25h");
    if (keyboard_pushed) put(keyboard_pop);
    return n;
}

void enter_raw_settings(const struct termios& raw) {
    tcsetattr(in_fd, TCSANOW, &raw);
    raw_active = 1;
}

void leave_raw_settings() {
    tcsetattr(in_fd, TCSANOW, &original_settings);
    raw_active = 0;
    keyboard_pushed = 0;
    palette_set = 0;
}

void restore_terminal_now(bool cancel, Leave how) {
    if (!raw_active) return;
    char bytes[leave_capacity];
    const std::size_t n = leave_sequence(bytes, cancel, how, leave_column, leave_row);
    write_all(bytes, n);
    leave_raw_settings();
}

void on_fatal_signal(int sig) {
    restore_terminal_now(frame_writing != 0, Leave::fresh_line);
    signal(sig, SIG_DFL);
    raise(sig);
}

void on_interrupt(int) {
    got_interrupt = 1;
    wake();
}
void on_resize(int) {
    got_resize = 1;
    wake();
}
void on_stop(int) {
    got_stop = 1;
    wake();
}
void on_continue(int) {
    got_continue = 1;
    wake();
}
void on_hangup(int) {
    got_hangup = 1;
    wake();
}

void restore_at_exit() {
    restore_terminal_now(false, Leave::at_cell);
}

}  // namespace vsf::signals
