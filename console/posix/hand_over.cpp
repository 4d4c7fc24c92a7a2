// The terminal handed to a child program as found at start-up, and taken back with whatever
// the child left set put right; the launch and its job control are ChildProgram's.
#include <errno.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/posix/dos_name.h"
#include "console/posix/raw_mode.h"
#include "console/posix/signals.h"
#include "console/posix/terminal_backend.h"
#include "console/speaker.h"
#include "console/vt/mode_resets.h"

namespace vsf {

using namespace signals;

namespace {

// When keys read here arrived, for the decoder's Esc timing: the monotonic clock in µs, as the
// I/O loop dates its reads. CLOCK_MONOTONIC is always there: it cannot fail.
int64_t arrived_us() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

}  // namespace

void TerminalPort::hand_over() {
    // The terminal as found at start-up: cooked mode, autowrap, the keyboard mode popped, the
    // file status flags as found. The live console has silenced the speaker.
    if (tty.keyboard_pushed) send(keyboard_pop);
    if (tty.keypad_set) send(keypad_numeric);
    if (tty.palette_set) send(linux_palette_reset);
    // The character sets as the terminal had them; the repaint after the child designates the
    // line-drawing set again, and what is written for the child meanwhile is blanks.
    if (tty.charset_used) send(tty.linux_console ? "\x0f\x1b(B\x1b)0" : "\x0f\x1b(B\x1b)B");
    leave_raw_settings();
    // The keyboard's Ctrl-C, Ctrl-\ and Ctrl-Z go to the child's group, which has the
    // foreground; the presenter ignores an interrupt sent to it meanwhile, and passes the
    // terminating signals on (ChildProgram::run).
    signal(SIGINT, SIG_IGN);  // cannot fail: SIGINT may be ignored
    for (int sig : sent_signals) catch_signal(sig, on_ending_signal);
    catch_signal(SIGHUP, on_ending_signal);
    tty.handed_over = 1;
}

void TerminalPort::take_back() {
    end_if_signalled();
    // Whatever the child left set is reset (mode_resets.h), with the file status flags it may
    // have changed (a non-blocking terminal above all).
    restore_file_flags();
    char resets[modes::reset_room];
    send({resets, reset_sequence(resets, true)});
    catch_signal(SIGINT, on_interrupt);
    for (int sig : sent_signals) catch_signal(sig, on_fatal_signal);
    catch_signal(SIGHUP, on_hangup);
    tty.handed_over = 0;
    end_if_signalled();  // a signal that came during the resets
    decoder_.reset();
    struct termios child_settings;
    const bool child_known = tcgetattr(in_fd, &child_settings) == 0;
    enter_raw();  // reads the size again; the next frame repaints the whole screen
    if (child_known) read_typed_meanwhile(child_settings);
}

void TerminalPort::read_typed_meanwhile(const struct termios& child_settings) {
    // Keys typed while the child had the terminal and left unread went through its line
    // discipline, which under a shell's settings (ICRNL) made each Enter a line feed. They are
    // read now, raw mode in place, with those line feeds Enter again; in raw mode's own bytes a
    // line feed is Ctrl-J.
    const tcflag_t i = child_settings.c_iflag;
    const bool enter_made_line_feed = (i & ICRNL) != 0 && (i & (INLCR | IGNCR)) == 0;
    int queued = 0;
    if (ioctl(in_fd, FIONREAD, &queued) != 0) return;
    while (queued > 0) {
        const std::size_t want = std::min(static_cast<std::size_t>(queued), read_buffer_.size());
        const ssize_t n = read(in_fd, read_buffer_.data(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the rest, if any, comes through the I/O loop
        uint8_t* const end = read_buffer_.data() + n;
        if (enter_made_line_feed)
            std::replace(read_buffer_.data(), end, uint8_t{'\n'}, uint8_t{'\r'});
        decoder_.feed(read_buffer_.data(), static_cast<std::size_t>(n), arrived_us());
        queued -= static_cast<int>(n);
    }
}

void TerminalPort::end_if_signalled() {
    const int sig = tty.ending_signal;
    if (sig == 0) return;
    tty.ending_signal = 0;
    if (sig == SIGHUP) {
        // As a hang-up at any other time: the console has failed.
        lose_terminal();
        return;
    }
    sound::silence();
    tty.handed_over = 0;
    // Unless the shell has the terminal by now (the presenter was stopped and is ended from the
    // shell), it goes back as found, the cursor on a fresh line below what the child program
    // left on the screen.
    restore_file_flags();
    if (in_foreground()) {
        char bytes[leave_capacity];
        const std::size_t n = leave_sequence(bytes, false, Leave::fresh_line, 1, 1, true);
        write_all_within(bytes, n, last_write_ms);
        leave_raw_settings();
    }
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);  // cannot fail: a valid signal, only unblocked
    raise(sig);
    _exit(128 + sig);  // not reached: the signal's default ends the process
}

void TerminalPort::run_child(std::string_view path, std::string_view parameters,
                             const ConsoleState&) {
    // A terminating signal that came before the launch: no launch. One that comes while the
    // child runs stays in tty.ending_signal, acted on below.
    // A name that finds no entry, or two in different cases, runs nothing, as a missing one.
    char found[DosNameMatch::capacity];
    const std::size_t found_length = find_dos_name(path, found);
    if (tty.ending_signal == 0 && found_length > 0) {
        child_.run(
            {found, found_length}, parameters,
            [](void* self) {
                // A resize meanwhile: the size is read again for the repaint after the child.
                auto* port = static_cast<TerminalPort*>(self);
                if (tty.got_resize) {
                    tty.got_resize = 0;
                    port->read_size();
                }
            },
            this);
    }
    end_if_signalled();
}

}  // namespace vsf
