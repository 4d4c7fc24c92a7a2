// The real console: the console model on the user's terminal through termios and ANSI
// sequences, the keyboard decoded as it arrives, pauses on the monotonic clock, the solver run
// with the terminal handed over as found, and a terminal that is never left broken.
#include "console/terminal/terminal_console.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/speaker.h"
#include "console/terminal/child_program.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/screen_encoder.h"
#include "console/terminal/signals.h"
#include "console/terminal/terminal_family.h"

namespace vsf {
namespace {

using namespace signals;

constexpr std::string_view autowrap_on = "\x1b[?7h";
constexpr std::string_view autowrap_off = "\x1b[?7l";

void set_handler(int sig, void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // A hang-up interrupts a write that waits for a stalled terminal, so that it fails at once.
    action.sa_flags = handler == on_fatal_signal ? SA_RESETHAND | SA_NODEFER
                      : handler == on_hangup     ? 0
                                                 : SA_RESTART;
    sigaction(sig, &action, nullptr);
}

// Every signal whose default ends the process: the terminal comes back before it takes effect.
// Those sent from outside; while a child program runs, they are passed on to its group first.
constexpr int sent_signals[] = {
    SIGTERM,   SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// And the faults of the presenter itself, which end it at once.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

int64_t now_ns() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void set_cloexec_nonblock(int fd) {
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

class TerminalConsole final : public ConsoleBackend {
  public:
    void open();

    void start(ConsoleState& state) override;
    bool write_ok() override {
        click_due_ = false;
        return !write_failed_;
    }
    void present(const ConsoleState& state) override;
    void pause(uint16_t ms) override;
    bool key_available() override;
    void wait_for_key_or_break() override;
    KeyEvent take_key() override;
    bool break_pending() override;
    void drop_keys() override;
    void key_read() override { click_due_ = true; }
    void sound(uint32_t hz) override;
    void swap_vectors() override;
    void run_program(std::string_view path, std::string_view parameters,
                     const ConsoleState& state) override;
    [[noreturn]] void exit_process(int code, const ConsoleState& state) override;

  private:
    static void on_input(void* self, const InputEvent& event);
    void input(const InputEvent& event);
    // Waits for input, a signal or the deadline (monotonic ns; -1 waits without one), then
    // reads and decodes what came.
    void wait_io(int64_t deadline);
    void read_input();
    void handle_signals();
    // Our settings, the size read again, autowrap off and the keyboard mode pushed (when the
    // terminal has it and it is not pushed yet); the next frame repaints the whole screen.
    void enter_raw();
    void leave_raw(int column, int row);
    void push_keyboard();
    void send(std::string_view bytes);
    void repaint_now();
    void read_size();
    void suspend();
    void hand_over();
    void take_back();
    // A terminating signal that came while the child program had the terminal, now that its
    // group is gone: a hang-up is a failed console (105); any other restores the terminal as
    // found and ends the process by that signal.
    void end_if_signalled();
    // Installs handler for sig unless sig was ignored when the presenter started: what its
    // parent chose to ignore stays ignored.
    void catch_signal(int sig, void (*handler)(int));
    void note_cursor(const ConsoleState& state);
    // The window's size changed: what the signal handlers need to know of it.
    void note_window();
    // Waits until the window can show the screen again, the speaker silent meanwhile; returns
    // the nanoseconds it took, less any stop meanwhile (0 when it fits).
    int64_t wait_while_small();

    ScreenEncoder encoder_;
    KeyDecoder decoder_{&TerminalConsole::on_input, this};
    struct termios raw_settings_;
    struct sigaction found_[NSIG];  // the dispositions found at start-up
    sigset_t found_mask_;
    ChildProgram child_;
    std::array<KeyEvent, 1024> ring_{};
    std::size_t ring_head_ = 0;
    std::size_t ring_count_ = 0;
    std::array<uint8_t, 4096> read_buffer_{};
    ConsoleState last_{};
    bool have_last_ = false;
    bool break_ = false;
    bool write_failed_ = false;
    bool input_dead_ = false;
    bool handed_over_ = false;
    bool suspend_requested_ = false;
    bool keyboard_protocol_ = false;  // the terminal answered the keyboard protocol query
    bool linux_console_ = false;
    uint32_t tone_hz_ = 0;    // what the speaker sounds, for a pause that stood still
    int64_t stopped_ns_ = 0;  // time spent stopped by Ctrl-Z, all told
    // A key was read and nothing written since: the next pause is that key's click, which
    // passes in a window too small for the screen, so that the key acts at once.
    bool click_due_ = false;
};

TerminalConsole& instance() {
    static TerminalConsole console;
    return console;
}

void TerminalConsole::open() {
    // The signal dispositions as found, before any changes; then SIGPIPE off before the first
    // message, so that a standard error that nobody reads fails the write instead of ending the
    // process by the signal.
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, nullptr, &found_[sig]);
    sigprocmask(SIG_SETMASK, nullptr, &found_mask_);
    signal(SIGPIPE, SIG_IGN);
    if (!isatty(in_fd) || !isatty(out_fd) || tcgetattr(in_fd, &original_settings) != 0) {
        static const char message[] =
            "vsf: needs an interactive terminal; standard input and output must be a terminal\n";
        [[maybe_unused]] ssize_t n = write(STDERR_FILENO, message, sizeof message - 1);
        std::exit(2);
    }
    found_in_flags = fcntl(in_fd, F_GETFL);
    found_out_flags = fcntl(out_fd, F_GETFL);
    // The glyphs go out as UTF-8 only where the locale's character set is UTF-8, or, for a
    // locale that is not installed, where its name says UTF-8.
    const bool found = std::setlocale(LC_CTYPE, "") != nullptr;
    const char* codeset = nl_langinfo(CODESET);
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string_view(v != nullptr ? v : "");
    };
    const TerminalFamily family =
        terminal_family(env("TERM"), env("COLORTERM"), std::getenv("TMUX") != nullptr,
                        utf8_locale(found, codeset != nullptr ? codeset : "", env("LC_ALL"),
                                    env("LC_CTYPE"), env("LANG")));
    if (!family.addressable) {
        static const char message[] =
            "vsf: needs a terminal with cursor addressing; TERM is unset or \"dumb\"\n";
        [[maybe_unused]] ssize_t n = write(STDERR_FILENO, message, sizeof message - 1);
        std::exit(2);
    }
    linux_console_ = family.linux_console;
    linux_console = family.linux_console ? 1 : 0;
    charset_used = family.traits.charset == Charset::dec_graphics ? 1 : 0;

    child_.prepare(found_, found_mask_);

    sound::open();

    int pipe_fds[2];
    if (pipe(pipe_fds) == 0) {
        wake_read_fd = pipe_fds[0];
        wake_write_fd = pipe_fds[1];
        set_cloexec_nonblock(wake_read_fd);
        set_cloexec_nonblock(wake_write_fd);
    }

    encoder_.set_traits(family.traits);

    raw_settings_ = original_settings;
    raw_settings_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR |
                                                    IGNCR | ICRNL | IXON | IXOFF);
    raw_settings_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw_settings_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw_settings_.c_cc[VMIN] = 1;
    raw_settings_.c_cc[VTIME] = 0;

    for (int sig : sent_signals) catch_signal(sig, on_fatal_signal);
    for (int sig : fault_signals) catch_signal(sig, on_fatal_signal);
    set_handler(SIGCHLD, on_child);
    catch_signal(SIGINT, on_interrupt);
    set_handler(SIGWINCH, on_resize);
    catch_signal(SIGTSTP, on_stop);
    set_handler(SIGCONT, on_continue);
    catch_signal(SIGHUP, on_hangup);
    std::atexit(restore_at_exit);

    enter_raw();
    // Ask for the keyboard protocol's flags, then for the device attributes, which every
    // terminal answers: an answer to the first means the protocol is there.
    send("\x1b[?u\x1b[c");
}

void TerminalConsole::start(ConsoleState& state) {
    // The terminal's contents cannot be read back: the model starts blank, light grey on
    // black, with the cursor at the top left.
    state = ConsoleState{};
    last_ = state;
    note_cursor(state);
}

void TerminalConsole::enter_raw() {
    enter_raw_settings(raw_settings_);
    read_size();
    encoder_.forget();
    send(autowrap_off);  // column 80 of row 25 never scrolls the terminal
    if (linux_console_) {
        // The console's own palette has a yellow for brown and greys of its own.
        send(linux_vga_palette().view());
        palette_set = 1;
    }
    push_keyboard();
}

void TerminalConsole::leave_raw(int column, int row) {
    char bytes[leave_capacity];
    const std::size_t n = leave_sequence(bytes, false, Leave::at_cell, column, row, false);
    send({bytes, n});
    leave_raw_settings();
}

void TerminalConsole::push_keyboard() {
    if (!keyboard_protocol_ || keyboard_pushed) return;
    send(keyboard_push);
    keyboard_pushed = 1;
}

void TerminalConsole::send(std::string_view bytes) {
    if (bytes.empty()) return;
    frame_writing = 1;
    // Once the terminal has failed, the presenter is on its way out: what it still writes (the
    // report, the terminal's modes back) waits only a while for a terminal that takes nothing.
    const bool written = write_failed_ ? write_all_within(bytes.data(), bytes.size(), last_write_ms)
                                       : write_all(bytes.data(), bytes.size());
    if (!written) write_failed_ = true;
    frame_writing = 0;
}

void TerminalConsole::read_size() {
    struct winsize size;
    int columns = screen_columns, rows = screen_rows;
    if (ioctl(out_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    }
    encoder_.resize(columns, rows);
    note_window();
}

void TerminalConsole::note_window() {
    window_small = encoder_.fits() ? 0 : 1;
    window_rows = encoder_.rows();
}

void TerminalConsole::note_cursor(const ConsoleState& state) {
    const int shown = encoder_.shown_rows();
    const int rows = shown > 0 ? shown : 1;
    leave_column = state.cursor.column + encoder_.origin_column();
    leave_row = (state.cursor.row <= rows ? state.cursor.row : rows) + encoder_.origin_row();
    // The last row that shows anything but black: a signal's report goes below it.
    int used = 0;
    for (int r = rows; r >= 1 && used == 0; --r) {
        for (const Cell cell : state.screen[r - 1]) {
            if (solid_colour(cell) != 0) {
                used = r;
                break;
            }
        }
    }
    const int below = used + encoder_.origin_row() + 1;
    fresh_scroll = below > encoder_.rows() ? 1 : 0;
    fresh_row = below > encoder_.rows() ? encoder_.rows() : below;
}

void TerminalConsole::repaint_now() {
    if (!have_last_ || handed_over_) return;
    send(encoder_.frame(last_));
}

void TerminalConsole::present(const ConsoleState& state) {
    last_ = state;
    have_last_ = true;
    note_cursor(state);
    handle_signals();
    // Handed over, the screen is written out cell by cell and autowrap comes back after it.
    send(handed_over_ ? encoder_.frame_written_out(state, autowrap_on) : encoder_.frame(state));
    // Keys that came while the model was drawn are read and dated now.
    wait_io(0);
}

void TerminalConsole::on_input(void* self, const InputEvent& event) {
    static_cast<TerminalConsole*>(self)->input(event);
}

void TerminalConsole::input(const InputEvent& event) {
    switch (event.kind) {
        case InputKind::key:
            if (ring_count_ < ring_.size()) {
                ring_[(ring_head_ + ring_count_) % ring_.size()] = event.key;
                ++ring_count_;
            }
            break;
        case InputKind::ctrl_break:
            break_ = true;
            break;
        case InputKind::suspend:
            // Where stops were ignored at start-up, nothing would ever continue the presenter.
            if (found_[SIGTSTP].sa_handler != SIG_IGN) suspend_requested_ = true;
            break;
        case InputKind::keyboard_flags:
            if (!keyboard_protocol_) {
                keyboard_protocol_ = true;
                keyboard_found_flags = static_cast<sig_atomic_t>(event.value & 0xFFFF);
                keyboard_found = 1;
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
            struct pollfd p = {in_fd, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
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
    struct pollfd fds[2] = {{wake_read_fd, POLLIN, 0}, {input_dead_ ? -1 : in_fd, POLLIN, 0}};
    int64_t wait = -1;
    if (until >= 0) {
        wait = until - now_ns();
        if (wait < 0) wait = 0;
    }
#if defined(__linux__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
    struct timespec span = {static_cast<time_t>(wait / 1'000'000'000),
                            static_cast<long>(wait % 1'000'000'000)};
    const int ready = ppoll(fds, 2, wait < 0 ? nullptr : &span, nullptr);
#else
    int ready;
    if (wait >= 0 && wait < 1'000'000) {
        // Less than a millisecond left: poll's resolution, so the rest is slept.
        ready = poll(fds, 2, 0);
        if (ready == 0 && wait > 0) {
            struct timespec span = {0, static_cast<long>(wait)};
            nanosleep(&span, nullptr);
        }
    } else {
        ready = poll(fds, 2, wait < 0 ? -1 : static_cast<int>(wait / 1'000'000));
    }
#endif
    if (ready > 0) {
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (read(wake_read_fd, drain, sizeof drain) > 0) {
            }
        }
        if (fds[1].revents & POLLIN) {
            read_input();
        } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            input_dead_ = true;
        }
    }
    decoder_.expire(now_ns() / 1000);
    handle_signals();
}

void TerminalConsole::handle_signals() {
    if (got_interrupt) {
        got_interrupt = 0;
        break_ = true;
    }
    if (got_hangup) {
        // The terminal hung up: what is written now fails, as a failed write does.
        got_hangup = 0;
        write_failed_ = true;
        input_dead_ = true;
    }
    if (got_resize) {
        // A resize may have scrolled or cleared what the terminal showed, even when it ends at
        // the size last read: the whole screen is painted again.
        got_resize = 0;
        read_size();
        encoder_.forget();
        note_cursor(last_);
        repaint_now();
    }
    // Handed over, stops and continues belong to the child program's run.
    if (handed_over_) return;
    if (got_stop || suspend_requested_) {
        got_stop = 0;
        suspend_requested_ = false;
        suspend();
    }
    if (got_continue) {
        // Continued after a stop we did not arrange: the shell may have reset the terminal.
        got_continue = 0;
        enter_raw();
        repaint_now();
    }
}

void TerminalConsole::suspend() {
    const int64_t stopped_at = now_ns();
    sound::silence();
    // The cursor goes below the screen, where the shell's report of the stop belongs.
    const int below = encoder_.origin_row() + screen_rows + 1;
    const int row = below <= encoder_.rows() ? below : encoder_.rows();
    leave_raw(1, row > 0 ? row : 1);
    stop_now();
    // Continued.
    catch_signal(SIGTSTP, on_stop);
    got_continue = 0;
    got_stop = 0;
    enter_raw();
    repaint_now();
    sound::resync();
    // A pause that the stop cut into lasts its remaining time, with its tone.
    stopped_ns_ += now_ns() - stopped_at;
    if (tone_hz_ != 0 && encoder_.fits()) sound::set_tone(tone_hz_);
}

void TerminalConsole::pause(uint16_t ms) {
    const bool click = click_due_;
    click_due_ = false;
    sound::advance(ms);
    int64_t deadline = now_ns() + static_cast<int64_t>(ms) * 1'000'000;
    for (;;) {
        // Time stands still while the window is too small or the presenter is stopped: the
        // pause ends that much later, and its tone sounds for what is left of it.
        const int64_t stopped = stopped_ns_;
        int64_t held = click ? 0 : wait_while_small();
        if (now_ns() < deadline) wait_io(deadline);
        held += stopped_ns_ - stopped;
        if (held > 0) {
            deadline += held;
            const int64_t left = deadline - now_ns();
            // To the nearest millisecond: a tone held from its start still lasts its pause.
            if (left > 0) sound::advance(static_cast<uint16_t>((left + 500'000) / 1'000'000));
        }
        if (now_ns() >= deadline) break;
    }
}

int64_t TerminalConsole::wait_while_small() {
    if (encoder_.fits() || handed_over_) return 0;
    const int64_t start = now_ns();
    const int64_t stopped = stopped_ns_;
    sound::silence();
    while (!encoder_.fits() && !break_pending() && !write_failed_ && !input_dead_) wait_io(-1);
    sound::resync();
    if (tone_hz_ != 0) sound::set_tone(tone_hz_);
    return now_ns() - start - (stopped_ns_ - stopped);
}

bool TerminalConsole::key_available() {
    wait_io(0);
    return ring_count_ > 0;
}

void TerminalConsole::wait_for_key_or_break() {
    bool waited = false;
    for (;;) {
        if (ring_count_ > 0 || break_pending()) break;
        if (input_dead_) {
            // The terminal is gone: no key can come any more, and the read fails.
            write_failed_ = true;
            break;
        }
        waited = true;
        wait_io(-1);
    }
    if (waited) sound::resync();
}

KeyEvent TerminalConsole::take_key() {
    if (ring_count_ == 0) return KeyEvent{};
    const KeyEvent key = ring_[ring_head_];
    ring_head_ = (ring_head_ + 1) % ring_.size();
    --ring_count_;
    return key;
}

bool TerminalConsole::break_pending() {
    if (got_interrupt) {
        got_interrupt = 0;
        break_ = true;
    }
    return break_;
}

void TerminalConsole::drop_keys() {
    wait_io(0);
    ring_head_ = 0;
    ring_count_ = 0;
}

void TerminalConsole::sound(uint32_t hz) {
    tone_hz_ = hz;
    // A tone in a window too small for the screen is silent until the window is big enough.
    if (encoder_.fits()) sound::set_tone(hz);
}

void TerminalConsole::hand_over() {
    // The terminal as found at start-up: cooked mode, autowrap, the keyboard mode popped, the
    // file status flags as found.
    sound::silence();
    if (keyboard_pushed) send(keyboard_pop);
    if (palette_set) send(linux_palette_reset);
    // The character sets as the terminal had them; the repaint after the child designates the
    // line-drawing set again, and what is written for the child meanwhile is blanks.
    if (charset_used) send(linux_console_ ? "\x0f\x1b(B\x1b)0" : "\x0f\x1b(B\x1b)B");
    leave_raw_settings();
    // The keyboard's Ctrl-C, Ctrl-\ and Ctrl-Z go to the child's group, which has the
    // foreground; the presenter ignores an interrupt sent to it meanwhile, and passes the
    // terminating signals on (ChildProgram::run).
    signal(SIGINT, SIG_IGN);
    for (int sig : sent_signals) catch_signal(sig, on_ending_signal);
    catch_signal(SIGHUP, on_ending_signal);
    handed_over_ = true;
    handed_over = 1;
}

void TerminalConsole::catch_signal(int sig, void (*handler)(int)) {
    if (found_[sig].sa_handler == SIG_IGN) return;
    set_handler(sig, handler);
}

void TerminalConsole::take_back() {
    end_if_signalled();
    // Whatever the child left set is reset (mode_resets.h), with the file status flags it may
    // have changed (a non-blocking terminal above all).
    restore_file_flags();
    char resets[modes::reset_room];
    send({resets, reset_sequence(resets, true)});
    catch_signal(SIGINT, on_interrupt);
    for (int sig : sent_signals) catch_signal(sig, on_fatal_signal);
    catch_signal(SIGHUP, on_hangup);
    handed_over_ = false;
    handed_over = 0;
    end_if_signalled();  // a signal that came during the resets
    decoder_.reset();
    enter_raw();  // reads the size again; the next frame repaints the whole screen
}

void TerminalConsole::end_if_signalled() {
    const int sig = ending_signal;
    if (sig == 0) return;
    ending_signal = 0;
    if (sig == SIGHUP) {
        // As a hang-up at any other time: the console has failed.
        write_failed_ = true;
        input_dead_ = true;
        return;
    }
    sound::silence();
    handed_over = 0;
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
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);  // not reached: the signal's default ends the process
}

void TerminalConsole::swap_vectors() {
    if (handed_over_) {
        take_back();
    } else {
        hand_over();
    }
}

void TerminalConsole::run_program(std::string_view path, std::string_view parameters,
                                  const ConsoleState& state) {
    const bool swapped_here = !handed_over_;
    if (swapped_here) {
        hand_over();
        send(encoder_.frame_written_out(state, autowrap_on));
    }

    // A terminating signal that came before the launch: no launch.
    if (ending_signal == 0) {
        child_.run(
            path, parameters,
            [](void* self) {
                // A resize meanwhile: the size is read again for the repaint after the child.
                auto* console = static_cast<TerminalConsole*>(self);
                if (got_resize) {
                    got_resize = 0;
                    console->read_size();
                }
            },
            this);
    }
    end_if_signalled();
    if (swapped_here) take_back();
}

void TerminalConsole::exit_process(int code, const ConsoleState& state) {
    sound::silence();
    sound::close();
    if (raw_active && !encoder_.fits()) {
        // Nothing of the size notice stays: the sign-off or a runtime error's report on the
        // cleared window, or Ctrl-Break's "^C".
        send(encoder_.small_window_ending(state, code == 255));
        leave_column = 1;
        leave_row = encoder_.rows() >= 2 ? 2 : 1;
    } else if (raw_active && (encoder_.origin_column() != 0 || encoder_.origin_row() != 0)) {
        // The ending at the window's top left, where the shell's prompt follows it.
        encoder_.anchor_top_left();
        send(encoder_.frame(state));
        note_cursor(state);
    } else {
        note_cursor(state);
    }
    if (raw_active) leave_raw(leave_column, leave_row);
    std::fflush(nullptr);
    _exit(code);
}

}  // namespace

ConsoleBackend& open_terminal_console() {
    TerminalConsole& console = instance();
    console.open();
    return console;
}

}  // namespace vsf
