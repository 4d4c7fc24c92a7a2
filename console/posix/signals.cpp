#include "console/posix/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdint>
#include <cstring>

#include "console/posix/event_wait.h"
#include "console/posix/raw_mode.h"
#include "console/vt/decimal.h"
#include "console/vt/terminal_family.h"

namespace vsf::signals {

TerminalState tty;

namespace {

// A write that fails finds the pipe full: a wake-up is pending already.
void wake() {
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] ssize_t n = write(tty.wake_write_fd, &byte, 1);
    errno = saved;
}

// CLOCK_MONOTONIC is always there: clock_gettime cannot fail.
int64_t now_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// Woken early by a signal, the caller's loop looks at its deadline again.
void nap_ms(int ms) {
    struct timespec span = {0, static_cast<long>(ms) * 1'000'000};
    nanosleep(&span, nullptr);
}

}  // namespace

void drain_wake_pipe() {
    // Non-blocking: the read fails once the pipe is empty.
    char drain[64];
    while (read(tty.wake_read_fd, drain, sizeof drain) > 0) {
    }
}

bool write_all(const char* data, std::size_t length) {
    while (length > 0) {
        // A hang-up while the terminal kept us waiting: the write fails, as after the hang-up.
        if (tty.got_hangup) return false;
        const ssize_t n = write(out_fd, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Someone made the terminal non-blocking: wait until it takes more, however long it
            // takes. A signal wakes the wait (the self-pipe), so that a hang-up is seen; the
            // others are acted on once the write is done.
            if (posix::EventWait::wait_writable(out_fd, tty.wake_read_fd, -1)) drain_wake_pipe();
            continue;
        }
        return false;
    }
    return true;
}

bool write_all_within(const char* data, std::size_t length, int ms) {
    // Non-blocking for the while, so that no write can outlast the bound; the flags go back
    // as they were.
    // F_SETFL fails only for a descriptor that is not open, whose write fails at once too.
    const int flags = fcntl(out_fd, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(out_fd, F_SETFL, flags | O_NONBLOCK);
    const int64_t deadline = now_ms() + ms;
    bool written = true;
    while (length > 0) {
        const ssize_t n = write(out_fd, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        const int64_t left = deadline - now_ms();
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) && left > 0) {
            // Whatever the wait gives (ready, timed out, interrupted), the write is tried again
            // and the deadline looked at.
            posix::EventWait::wait_writable(out_fd, -1, deadline * 1'000'000);
            continue;
        }
        written = false;
        break;
    }
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(out_fd, F_SETFL, flags);
    return written;
}

std::size_t reset_sequence(char* out, bool after_child) {
    std::size_t n = 0;
    auto put = [&](std::string_view s) {
        for (char c : s) out[n++] = c;
    };
    if (!after_child && !tty.child_ran) {
        // Only what the presenter set: the user's own settings stay as found.
        put(modes::own_resets);
        if (tty.charset_used) {
            put(tty.linux_console ? modes::linux_own_charset_reset : modes::own_charset_reset);
        }
        return n;
    }
    const bool keyboard = after_child && tty.keyboard_found;
    if (keyboard) put(modes::keyboard_pop_all);  // the alternate screen's, if it is shown
    put(modes::resets);
    put(tty.found_blink == 1 ? modes::blink_found : modes::blink_reset);
    put(tty.found_reverse == 1 ? modes::reverse_found : modes::reverse_reset);
    if (tty.linux_console) {
        put(modes::linux_resets);
    } else {
        if (tty.found_cursor_style >= 0) {
            put("\x1b[");
            n += put_decimal(out + n, static_cast<unsigned>(tty.found_cursor_style));
            put(" q");
        } else {
            put(modes::cursor_shape_reset);
        }
        if (tty.found_palette_mask == 0xFFFF) {
            constexpr char hex[] = "0123456789abcdef";
            for (unsigned entry = 0; entry < 16; ++entry) {
                const uint32_t rgb = tty.found_palette[entry];
                put("\x1b]4;");
                n += put_decimal(out + n, entry);
                put(";rgb:");
                for (int shift = 16; shift >= 0; shift -= 8) {
                    out[n++] = hex[(rgb >> (shift + 4)) & 0xF];
                    out[n++] = hex[(rgb >> shift) & 0xF];
                    if (shift > 0) out[n++] = '/';
                }
                put("\x07");
            }
            put("\x1b[m");
        } else {
            put(modes::palette_reset);
        }
    }
    if (keyboard) {
        put(modes::keyboard_pop_all);  // the normal screen's
        const int flags = tty.keyboard_found_flags;
        if (flags > 0) {
            put("\x1b[>");
            n += put_decimal(out + n, static_cast<unsigned>(flags));
            put("u");
        }
    }
    return n;
}

std::size_t leave_sequence(char* out, bool cancel, Leave how, int column, int row,
                           bool after_child) {
    std::size_t n = 0;
    auto put = [&](std::string_view s) {
        for (char c : s) out[n++] = c;
    };
    auto move = [&](int r, int c) {
        put("\x1b[");
        n += put_decimal(out + n, static_cast<unsigned>(r));
        put(";");
        n += put_decimal(out + n, static_cast<unsigned>(c));
        put("H");
    };
    if (cancel) out[n++] = 0x18;  // CAN ends a sequence cut short by the signal
    // Popped on the screen it was pushed on, before the resets leave the alternate screen.
    if (tty.keyboard_pushed) put(keyboard_pop);
    if (tty.keypad_set) put(keypad_numeric);
    n += reset_sequence(out + n, after_child);
    // Placed after the resets: leaving the alternate screen, the scroll region and origin mode
    // each move the cursor.
    if (how == Leave::fresh_line && after_child) {
        // Below whatever the child program left on the screen.
        move(tty.window_rows > 0 ? tty.window_rows : 1, 1);
        put("\n");
    } else if (how == Leave::fresh_line && tty.window_small) {
        // Nothing of the size notice stays: the window cleared, the cursor at the top left.
        const int rows = tty.window_rows < 1 ? 1 : (tty.window_rows > 40 ? 40 : tty.window_rows);
        for (int r = 1; r <= rows; ++r) {
            move(r, 1);
            if (tty.line_attributes) put(modes::single_width_line);
            put("\x1b[2K");
        }
        move(1, 1);
    } else if (how == Leave::fresh_line) {
        move(tty.fresh_row, 1);
        if (tty.fresh_scroll) put("\n");
    } else {
        move(row, column);
        if (tty.leave_scroll) put("\n");
    }
    // The shell's line single width and height, whatever a child program left there.
    if (tty.line_attributes) put(modes::single_width_line);
    if (tty.palette_set) put(linux_palette_reset);  // the Linux console's own palette back
    put("\x1b[?25h");
    return n;
}

void set_handler(int sig, void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // A hang-up interrupts a write that waits for a stalled terminal, so that it fails at once.
    action.sa_flags = handler == on_fatal_signal ? SA_RESETHAND | SA_NODEFER
                      : handler == on_hangup     ? 0
                                                 : SA_RESTART;
    // Fails only for SIGKILL, SIGSTOP or a number out of range, none of which come here.
    sigaction(sig, &action, nullptr);
}

// None of these can fail: SIGTSTP is a valid signal to set, unblock and raise.
void stop_now() {
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    // The whole process group stops, as the job of a full-screen program does: a wrapper that
    // waits for the presenter in the same group (sh -c without exec, time, make) stops too, so
    // that its shell takes the terminal over, and its fg continues the whole group again.
    kill(0, SIGTSTP);
}

void give_terminal_to(pid_t group) {
    // From the background tcsetpgrp raises SIGTTOU, which would stop us: blocked meanwhile.
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &before);
    // A refusal means the group is gone (or never formed): whoever asks for the terminal next
    // finds the foreground through tcgetpgrp, and a child that reads without it is stopped by
    // SIGTTIN and given it again.
    tcsetpgrp(in_fd, group);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void take_terminal_from(pid_t group) {
    const pid_t foreground = tcgetpgrp(in_fd);
    // The child's group, or one that is gone (a child that failed to start had it).
    if (foreground == group || (foreground > 0 && kill(-foreground, 0) != 0 && errno == ESRCH)) {
        give_terminal_to(getpgrp());
    }
}

bool in_foreground() {
    return tcgetpgrp(in_fd) == getpgrp();
}

void end_group(pid_t group, int first, int wait_ms) {
    if (group <= 0) return;
    auto gone = [&] {
        // What ended meanwhile is reaped (the child, and what the presenter adopted from it),
        // so that only live processes keep the group.
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        return kill(-group, 0) != 0 && errno == ESRCH;
    };
    auto wait_until_gone = [&] {
        const int64_t deadline = now_ms() + wait_ms;
        while (!gone()) {
            if (now_ms() >= deadline) return false;
            nap_ms(2);
        }
        return true;
    };
    if (gone()) return;
    // A kill that fails finds the group gone, which gone() sees.
    kill(-group, first);
    kill(-group, SIGCONT);  // a stopped process acts on the signal only once continued
    if (wait_until_gone()) return;
    kill(-group, SIGKILL);
    wait_until_gone();
}

void restore_terminal_now(bool cancel, Leave how) {
    const bool child = tty.handed_over != 0;
    if (child) {
        // The presenter ends while a child program has the terminal: its group goes too.
        const pid_t group = tty.child_group;
        end_group(group, SIGHUP, child_grace_ms);
        tty.child_group = 0;
        take_terminal_from(group);
        tty.handed_over = 0;
        if (!in_foreground()) return;  // the shell has the terminal and looks after it
    }
    if (!tty.raw_active && !child) return;
    char bytes[leave_capacity];
    // After a child program, whose screen the presenter does not know, the cursor goes to a
    // fresh line below it.
    const std::size_t n = leave_sequence(bytes, cancel && !child, child ? Leave::fresh_line : how,
                                         tty.leave_column, tty.leave_row, child);
    restore_file_flags();
    write_all_within(bytes, n, last_write_ms);
    leave_raw_settings();
}

void on_fatal_signal(int sig) {
    restore_terminal_now(tty.frame_writing != 0, Leave::fresh_line);
    // Neither can fail for the signal being handled, which is not blocked (SA_NODEFER).
    signal(sig, SIG_DFL);
    raise(sig);
}

void on_ending_signal(int sig) {
    tty.ending_signal = sig;
    wake();
}

void on_interrupt(int) {
    tty.got_interrupt = 1;
    wake();
}
void on_resize(int) {
    tty.got_resize = 1;
    wake();
}
void on_stop(int) {
    tty.got_stop = 1;
    wake();
}
void on_continue(int) {
    tty.got_continue = 1;
    wake();
}
void on_hangup(int) {
    tty.got_hangup = 1;
    wake();
}
void on_child(int) {
    wake();
}

void restore_at_exit() {
    restore_terminal_now(false, Leave::at_cell);
}

}  // namespace vsf::signals
