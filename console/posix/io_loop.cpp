// The I/O loop: what is written to the terminal, the waits on its input, the signals and the
// deadlines, the pauses and the tones set between them, the keys decoded into the queue, and
// Ctrl-Z.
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

void TerminalConsole::send(std::string_view bytes) {
    if (bytes.empty()) return;
    tty.frame_writing = 1;
    // Once the terminal has failed, the presenter is on its way out: what it still writes (the
    // report, the terminal's modes back) waits only a while for a terminal that takes nothing.
    const bool written = write_failed_ ? write_all_within(bytes.data(), bytes.size(), last_write_ms)
                                       : write_all(bytes.data(), bytes.size());
    if (!written) write_failed_ = true;
    tty.frame_writing = 0;
}

void TerminalConsole::on_input(void* self, const InputEvent& event) {
    static_cast<TerminalConsole*>(self)->input(event);
}

void TerminalConsole::input(const InputEvent& event) {
    switch (event.kind) {
        case InputKind::key:
            keys_.push(event.key);
            break;
        case InputKind::ctrl_break:
            keys_.raise_break();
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
            break;
    }
}

void TerminalConsole::read_input() {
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
        input_dead_ = true;  // end of file or an error: the terminal is gone
        return;
    }
}

void TerminalConsole::wait_io(int64_t deadline) {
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
    }
    decoder_.expire(now_ns() / 1000);
    if (!tty.controlling && size_changed()) tty.got_resize = 1;
    handle_signals();
}

void TerminalConsole::handle_signals() {
    if (tty.got_interrupt) {
        tty.got_interrupt = 0;
        keys_.raise_break();
    }
    if (tty.got_hangup) {
        // The terminal hung up: what is written now fails, as a failed write does.
        tty.got_hangup = 0;
        write_failed_ = true;
        input_dead_ = true;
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

void TerminalConsole::suspend() {
    const int64_t stopped_at = now_ns();
    sound::silence(waiting_out_);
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
    sound::resync();
    // Stopped while the window was too small: that wait holds the pauses for the stop as well.
    if (waiting_for_window_) return;
    if (waiting_out_) {
        // The pauses that the stop cut into last their remaining time, with their tones; the
        // pauses after them follow on from there.
        resume_stretch(stopped_at, now_ns() - stopped_at);
        return;
    }
    timeline_.restart();
    if (tone_hz_ != 0 && encoder_.fits()) sound::set_tone(tone_hz_);
}

void TerminalConsole::pause(uint16_t ms) {
    const bool click = click_due_;
    click_due_ = false;
    // A key's click is a stretch of its own, which passes in a window too small for the screen.
    if (pauses_owed_ && (click || owed_click_)) wait_out_pauses();
    if (!pauses_owed_) {
        stretch_.begin(tone_hz_);
        pauses_owed_ = true;
        owed_click_ = click;
    }
    sound::advance(ms);
    timeline_.begin(now_ns(), ms);
    // While the sound device is still coming up, it would join with the tone asked for last
    // only: the tones of a stretch stamped ahead would not reach it.
    if (sound::joining()) wait_out_pauses();
}

void TerminalConsole::sound(uint32_t hz) {
    if (pauses_owed_) {
        // Stamped ahead of the present on the logical clock, where its place no longer
        // depends on how late the presenter wakes. A tone that starts after silence goes only
        // as far ahead as a silent audio thread stays awake before it parks: further ahead it
        // would wake a parked thread that much earlier, to play silence until it. Beyond that
        // the wait comes first.
        constexpr int64_t start_ahead_limit_ns = 200'000'000;
        const bool starts = tone_hz_ == 0 && hz != 0;
        if (stretch_.full() || (starts && timeline_.deadline() - now_ns() > start_ahead_limit_ns)) {
            wait_out_pauses();
        } else {
            stretch_.add(timeline_.deadline(), hz);
        }
    }
    tone_hz_ = hz;
    // A tone in a window too small for the screen is silent until the window is big enough.
    if (encoder_.fits()) sound::set_tone(hz);
}

void TerminalConsole::wait_out_pauses() {
    if (!pauses_owed_ || waiting_out_) return;
    waiting_out_ = true;
    for (;;) {
        // Time stands still while the window is too small or the presenter is stopped: the
        // pauses end that much later, and their tones sound for what is left of them.
        if (!owed_click_) wait_while_small();
        // Also when the deadline has passed already (the last frame came late): the keys
        // typed meanwhile are read and the signals seen.
        wait_io(timeline_.deadline());
        if (now_ns() >= timeline_.deadline()) break;
    }
    waiting_out_ = false;
    pauses_owed_ = false;
}

void TerminalConsole::wait_while_small() {
    if (encoder_.fits() || tty.handed_over) return;
    const int64_t start = now_ns();
    waiting_for_window_ = true;
    sound::silence(true);
    while (!encoder_.fits() && !break_pending() && !write_failed_ && !input_dead_) wait_io(-1);
    waiting_for_window_ = false;
    sound::resync();
    resume_stretch(start, now_ns() - start);
}

void TerminalConsole::resume_stretch(int64_t held_from, int64_t held) {
    if (held_from >= timeline_.deadline()) {
        // The pauses were over when the hold began: the next starts the chain afresh.
        timeline_.restart();
        if (tone_hz_ != 0 && encoder_.fits()) sound::set_tone(tone_hz_);
        return;
    }
    struct Speaker {
        bool fits;
        void set_tone(uint32_t hz) const {
            // In a window still too small the tones wait for it, silent.
            if (fits) sound::set_tone(hz);
        }
        void advance(uint16_t ms) const { sound::advance(ms); }
    };
    const Speaker speaker{encoder_.fits()};
    stretch_.replay(held_from, timeline_.deadline(), held, speaker);
    timeline_.hold(held);
}

bool TerminalConsole::key_available() {
    wait_out_pauses();
    wait_io(0);
    return keys_.has_key();
}

void TerminalConsole::wait_for_key_or_break() {
    wait_out_pauses();
    bool waited = false;
    for (;;) {
        if (keys_.has_key() || break_pending()) break;
        if (input_dead_) {
            // The terminal is gone: no key can come any more, and the read fails.
            write_failed_ = true;
            break;
        }
        waited = true;
        wait_io(-1);
    }
    if (waited) {
        sound::resync();
        timeline_.restart();
    }
}

KeyEvent TerminalConsole::take_key() {
    wait_out_pauses();
    return keys_.take();
}

bool TerminalConsole::break_pending() {
    wait_out_pauses();
    if (tty.got_interrupt) {
        tty.got_interrupt = 0;
        keys_.raise_break();
    }
    return keys_.break_raised();
}

void TerminalConsole::drop_keys() {
    wait_out_pauses();
    wait_io(0);
    keys_.drop_keys();
}

}  // namespace vsf
