#include "console/terminal/signals.h"

#include <errno.h>
#include <poll.h>

namespace vsf::signals {

volatile sig_atomic_t raw_active = 0;
volatile sig_atomic_t frame_writing = 0;
volatile sig_atomic_t keyboard_pushed = 0;
volatile sig_atomic_t leave_column = 1;
volatile sig_atomic_t leave_row = 1;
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

std::size_t leave_sequence(char* out, bool cancel, int column, int row) {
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
    if (cancel) out[n++] = 0x18;  // CAN ends a sequence cut short by the signal
    put("\x1b[");
    number(row);
    put(";");
    number(column);
    put("H\x1b[0m\x1b[?7h\x1b[?25h");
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
}

void restore_terminal_now(bool cancel) {
    if (!raw_active) return;
    char bytes[64];
    const std::size_t n = leave_sequence(bytes, cancel, leave_column, leave_row);
    write_all(bytes, n);
    leave_raw_settings();
}

void on_fatal_signal(int sig) {
    restore_terminal_now(frame_writing != 0);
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
    restore_terminal_now(false);
}

}  // namespace vsf::signals
