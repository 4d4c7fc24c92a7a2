// The I/O loop: what is written to the terminal, the waits on its input, the signals and the
// deadlines, the keys decoded for the live console, Ctrl-Z, and the speaker.
#include <errno.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/posix/event_wait.h"
#include "console/posix/signals.h"
#include "console/posix/terminal_backend.h"
#include "console/speaker.h"

namespace vsf {

using namespace signals;

namespace {

// The monotonic clock in nanoseconds. CLOCK_MONOTONIC is always there: it cannot fail.
int64_t now_ns() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

int64_t TerminalPort::now() {
    return now_ns();
}

void TerminalPort::send(std::string_view bytes) {
    if (bytes.empty()) return;
    tty.frame_writing = 1;
    // Once the terminal has failed, or its input has ended (the next key read fails), the
    // presenter is on its way out: what it still writes (the report, the terminal's modes back)
    // waits only a while for a terminal that takes nothing.
    const bool written = write_failed_ || input_dead_
                             ? write_all_within(bytes.data(), bytes.size(), last_write_ms)
                             : write_all(bytes.data(), bytes.size());
    tty.frame_writing = 0;
    if (!written) {
        write_failed_ = true;
        events().write_failed();
    }
}

void TerminalPort::on_input(void* self, const InputEvent& event) {
    static_cast<TerminalPort*>(self)->input(event);
}

void TerminalPort::input(const InputEvent& event) {
    switch (event.kind) {
        case InputKind::key:
            events().key(event.key);
            break;
        case InputKind::ctrl_break:
            events().ctrl_break();
            break;
        case InputKind::suspend:
            // Where stops were ignored at start-up, or there is no job control (no controlling
            // terminal), nothing would ever continue the presenter.
            if (found_[SIGTSTP].sa_handler != SIG_IGN && tty.controlling) {
                suspend_requested_ = true;
            }
            break;
        case InputKind::keyboard_flags:
            if (!tty.keyboard_found) {
                tty.keyboard_found_flags = static_cast<sig_atomic_t>(event.value & 0xFFFF);
                tty.keyboard_found = 1;
                // Every terminal that speaks the keyboard protocol has 24-bit colour.
                if (encoder_.traits().colour == ColourMode::cube256) {
                    TerminalTraits traits = encoder_.traits();
                    traits.colour = ColourMode::truecolor;
                    encoder_.set_traits(traits);
                    repaint_now();
                }
                // Disambiguated keys: Esc arrives as a sequence and needs no wait.
                push_keyboard();
            }
            break;
        case InputKind::device_attributes:
            note_device_attributes();
            break;
        case InputKind::secondary_attributes:
            note_answer(terminal_by_attributes(event.value));
            break;
        case InputKind::terminal_version:
            note_answer(terminal_by_version(decoder_.version_text()));
            break;
        case InputKind::palette_entry:
        case InputKind::cursor_style:
        case InputKind::mode_report:
            note_found_state(event);
            break;
    }
}

void TerminalPort::read_input() {
    for (;;) {
        const ssize_t n = read(in_fd, read_buffer_.data(), read_buffer_.size());
        if (n > 0) {
            decoder_.feed(read_buffer_.data(), static_cast<std::size_t>(n), now_ns() / 1000);
            if (static_cast<std::size_t>(n) < read_buffer_.size()) return;
            // A full buffer: see whether more is waiting, without blocking.
            if (!posix::EventWait::readable_now(in_fd)) return;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // End of file or an error: the terminal is gone.
        input_dead_ = true;
        events().input_ended();
        return;
    }
}

void TerminalPort::wait(int64_t deadline) {
    handle_signals();
    const int64_t esc_deadline = decoder_.deadline_us() >= 0 ? decoder_.deadline_us() * 1000 : -1;
    int64_t until = deadline;
    if (esc_deadline >= 0 && (until < 0 || esc_deadline < until)) until = esc_deadline;
    // Without a controlling terminal no SIGWINCH comes: the size is looked at this often.
    constexpr int64_t size_poll_ns = 250'000'000;
    if (!tty.controlling) {
        const int64_t look = now_ns() + size_poll_ns;
        if (until < 0 || until > look) until = look;
    }
    // A wait that ends with nothing is a signal come meanwhile (EINTR), acted on below, or the
    // deadline; the callers look at their deadlines again.
    const posix::Woken woken = waiter_.wait(tty.wake_read_fd, input_dead_ ? -1 : in_fd, until);
    if (woken.wake) {
        drain_wake_pipe();
        // The sound device may have come up: it joins the pause that sounds.
        sound::take_up();
    }
    if (woken.input) {
        read_input();
    } else if (woken.input_gone) {
        input_dead_ = true;
        events().input_ended();
    }
    decoder_.expire(now_ns() / 1000);
    if (!tty.controlling && size_changed()) tty.got_resize = 1;
    handle_signals();
}

void TerminalPort::handle_signals() {
    look();
    if (tty.got_hangup) {
        // The terminal hung up: what is written now fails, as a failed write does.
        tty.got_hangup = 0;
        lose_terminal();
    }
    if (tty.got_resize) {
        // A resize may have scrolled or cleared what the terminal showed, even when it ends at
        // the size last read: the whole screen is painted again.
        tty.got_resize = 0;
        read_size();
        encoder_.forget();
        note_cursor(last_);
        repaint_now();
    }
    // Handed over, stops and continues belong to the child program's run.
    if (tty.handed_over) return;
    if (tty.got_stop || suspend_requested_) {
        tty.got_stop = 0;
        suspend_requested_ = false;
        suspend();
    }
    if (tty.got_continue) {
        // Continued after a stop we did not arrange: the shell may have reset the terminal.
        tty.got_continue = 0;
        enter_raw();
        repaint_now();
    }
}

void TerminalPort::suspend() {
    const int64_t stopped_at = now_ns();
    events().stopping();
    // The cursor goes below the screen, where the shell's report of the stop belongs.
    const int below = encoder_.origin_row() + screen_rows + 1;
    const int row = below <= encoder_.rows() ? below : encoder_.rows();
    leave_raw(1, row > 0 ? row : 1);
    stop_now();
    // Continued.
    catch_signal(SIGTSTP, on_stop);
    tty.got_continue = 0;
    tty.got_stop = 0;
    enter_raw();
    repaint_now();
    events().continued(stopped_at);
}

void TerminalPort::look() {
    if (tty.got_interrupt) {
        tty.got_interrupt = 0;
        events().ctrl_break();
    }
}

int64_t TerminalPort::undecided_until() {
    const int64_t at_us = decoder_.key_deadline_us();
    return at_us < 0 ? -1 : at_us * 1000;
}

void TerminalPort::lose_terminal() {
    write_failed_ = true;
    input_dead_ = true;
    events().write_failed();
    events().input_ended();
}

void TerminalPort::tone(uint32_t hz) {
    sound::set_tone(hz);
}

void TerminalPort::advance(uint16_t ms) {
    sound::advance(ms);
}

void TerminalPort::silence(bool ahead_too) {
    sound::silence(ahead_too);
}

void TerminalPort::resync() {
    sound::resync();
}

bool TerminalPort::speaker_joining() {
    return sound::joining();
}

}  // namespace vsf
