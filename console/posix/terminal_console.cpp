// The real console: the live console on the user's terminal through termios and ANSI
// sequences, the keyboard decoded as it arrives, the monotonic clock, the solver run with the
// terminal handed over as found, and a terminal that is never left broken. This file: the
// start-up, the model's screen, and the exit (terminal_backend.h names the rest).
#include "console/posix/terminal_console.h"

#include <fcntl.h>
#include <langinfo.h>
#if defined(__linux__)
#include <linux/kd.h>
#include <sys/ioctl.h>
#endif
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "console/live/live_console.h"
#include "console/posix/input_charset.h"
#include "console/posix/raw_mode.h"
#include "console/posix/signals.h"
#include "console/posix/terminal_backend.h"
#include "console/posix/terminfo_entry.h"
#include "console/speaker.h"

namespace vsf {
namespace {

using namespace signals;

// On a descriptor just opened these cannot fail (only EBADF could).
void set_cloexec_nonblock(int fd) {
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

[[noreturn]] void refuse(std::string_view message) {
    [[maybe_unused]] ssize_t n = write(STDERR_FILENO, message.data(), message.size());
    std::exit(2);
}

// The kernel's word that the terminal is a Linux virtual console: only its driver answers the
// keyboard type's ioctl. An emulator told TERM=linux fails it.
bool kernel_console(int fd) {
#if defined(__linux__)
    char type = 0;
    return ioctl(fd, KDGKBTYPE, &type) == 0;
#else
    (void)fd;
    return false;
#endif
}

TerminalPort& port() {
    static TerminalPort terminal;
    return terminal;
}

}  // namespace

void TerminalPort::open() {
    note_found_dispositions();
    const TerminalFamily family = require_terminal();
    tty.linux_console = family.linux_console ? 1 : 0;
    tty.line_attributes = family.traits.line_attributes ? 1 : 0;
    application_keypad_ = family.application_keypad;
    tty.charset_used = family.traits.charset == Charset::dec_graphics ? 1 : 0;
    // Keys are read in the locale's character set (set by require_terminal).
    decoder_.set_charset(locale_input_charset());

    child_.prepare(found_, found_mask_);
    open_wake_pipe();
    // The device opens behind the first frame, on a thread of its own, and wakes a pause to
    // join it; without one the speaker is silent, nothing else.
    sound::start(tty.wake_write_fd);
    encoder_.set_traits(family.traits);
    raw_settings_ = raw_settings_from(tty.original_settings);
    install_handlers();

    enter_raw();
    ask_terminal();
}

void TerminalPort::ask_terminal() {
    // The keyboard protocol's flags first, then who the terminal is (XTVERSION, the secondary
    // device attributes), the settings a user makes at run time, and last the device
    // attributes, which every terminal answers: an answer to the first means the protocol is
    // there. The first frame waits for none of them. The Linux console is asked only the first
    // and the last: it would read a private marker on its attribute query as a query of its
    // own.
    if (tty.linux_console) {
        send("\x1b[?u\x1b[c");
        return;
    }
    send("\x1b[?u\x1b[>q\x1b[>c");
    // The user's own settings, only where the entry speaks of a terminal of xterm's kind (ECH
    // and CHA, which Emacs' terminal and the DEC types lack), and not through tmux or GNU
    // screen, which keep their own rules.
    const char* term_env = std::getenv("TERM");
    const std::string_view term = term_env != nullptr ? term_env : "";
    const bool multiplexer = std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr ||
                             term.substr(0, 4) == "tmux" || term.substr(0, 6) == "screen";
    const TerminalTraits& traits = encoder_.traits();
    if (!multiplexer && traits.erase_characters && traits.column_absolute) {
        asked_found_state_ = true;
        char palette[16 * 10];
        std::size_t n = 0;
        for (int entry = 0; entry < 16; ++entry) {
            for (char c : std::string_view("\x1b]4;")) palette[n++] = c;
            if (entry >= 10) palette[n++] = '1';
            palette[n++] = static_cast<char>('0' + entry % 10);
            for (char c : std::string_view(";?\x07")) palette[n++] = c;
        }
        send({palette, n});
        // DECRQSS is ended by ST, which rxvt-unicode would show the backslash of.
        if (term.substr(0, 4) != "rxvt") send("\x1bP$q q\x1b\\");
        send("\x1b[?12$p\x1b[?5$p");
    }
    send("\x1b[c");
}

void TerminalPort::note_found_state(const InputEvent& event) {
    // Only the answers to the start-up's own queries: once a child program has run, what the
    // terminal reports is no longer what the user had.
    if (!asked_found_state_ || tty.child_ran) return;
    const uint32_t value = event.value;
    switch (event.kind) {
        case InputKind::palette_entry: {
            const uint32_t entry = value >> 24;
            if (entry >= 16) break;
            const int bit = 1 << entry;
            if (tty.found_palette_mask & bit) break;
            tty.found_palette[entry] = value & 0xFFFFFF;
            tty.found_palette_mask = tty.found_palette_mask | bit;
            break;
        }
        case InputKind::cursor_style:
            if (tty.found_cursor_style < 0) tty.found_cursor_style = static_cast<int>(value);
            break;
        case InputKind::mode_report: {
            // 1 set, 2 reset; 0 (not known) and 3, 4 (fixed) leave the default reset.
            const uint32_t state = value & 0xFF;
            if (state != 1 && state != 2) break;
            const int found = state == 1 ? 1 : 0;
            if ((value >> 8) == 12 && tty.found_blink < 0) tty.found_blink = found;
            if ((value >> 8) == 5 && tty.found_reverse < 0) tty.found_reverse = found;
            break;
        }
        default:
            break;
    }
}

void TerminalPort::note_device_attributes() {
    TerminalTraits traits = encoder_.traits();
    if (traits.autowrap_off && traits.line_attributes) return;
    // Of the VT100's family: DECAWM and DECSWL.
    traits.autowrap_off = true;
    traits.line_attributes = true;
    tty.line_attributes = 1;
    encoder_.set_traits(traits);
    repaint_now();
}

void TerminalPort::note_answer(const KnownTerminal* who) {
    if (who == nullptr || terminal_known_) return;
    terminal_known_ = true;
    if (who->attributes == 'T' || who->attributes == 'S') {
        // tmux and GNU screen keep their own rules: the resets' defaults.
        asked_found_state_ = false;
        tty.found_palette_mask = 0;
        tty.found_cursor_style = -1;
        tty.found_blink = -1;
        tty.found_reverse = -1;
    }
    const char* term = std::getenv("TERM");
    const TerminalTraits before = encoder_.traits();
    // The colours TERM_PROGRAM gave, while they stand, go back to the environment's where the
    // terminal that answered is another one.
    std::optional<ColourMode> without_program;
    if (program_colour_ && before.colour == *program_colour_) {
        without_program = colour_without_program_;
    }
    const TerminalTraits after =
        apply_answer(before, *who, term != nullptr ? term : "", without_program);
    if (after == before) return;
    tty.line_attributes = after.line_attributes ? 1 : 0;
    encoder_.set_traits(after);
    repaint_now();
}

void TerminalPort::note_found_dispositions() {
    // The signal dispositions as found, before any changes; then SIGPIPE off before the first
    // message, so that a standard error that nobody reads fails the write instead of ending the
    // process by the signal.
    for (int sig = 1; sig < NSIG; ++sig) {
        // The C library keeps a few real-time signals for itself and refuses them: default.
        if (sigaction(sig, nullptr, &found_[sig]) != 0) found_[sig].sa_handler = SIG_DFL;
    }
    // Neither fails: the mask is only read, and SIGPIPE is a signal that can be ignored.
    sigprocmask(SIG_SETMASK, nullptr, &found_mask_);
    signal(SIGPIPE, SIG_IGN);
}

TerminalFamily TerminalPort::require_terminal() {
    if (!isatty(in_fd) || !isatty(out_fd) || tcgetattr(in_fd, &tty.original_settings) != 0) {
        refuse(
            "vsf: needs an interactive terminal; standard input and output must be a terminal\n");
    }
    tty.found_in_flags = fcntl(in_fd, F_GETFL);
    tty.found_out_flags = fcntl(out_fd, F_GETFL);
    tty.controlling = tcgetpgrp(in_fd) >= 0 ? 1 : 0;
    // The glyphs go out as UTF-8 only where the locale's character set is UTF-8. A locale the
    // environment names but the system lacks leaves the C locale, whose ASCII character set
    // nl_langinfo then reports: there the name decides.
    const bool found = std::setlocale(LC_CTYPE, "") != nullptr;
    const char* codeset = nl_langinfo(CODESET);
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string_view(v != nullptr ? v : "");
    };
    const TerminalFamily guess =
        terminal_family(env("TERM"), env("COLORTERM"), std::getenv("TMUX") != nullptr,
                        utf8_locale(found, codeset != nullptr ? codeset : "", env("LC_ALL"),
                                    env("LC_CTYPE"), env("LANG")),
                        !env("STY").empty(), env("TERM_PROGRAM"), env("TERM_PROGRAM_VERSION"));
    if (guess.traits.colour != guess.colour_without_program) {
        program_colour_ = guess.traits.colour;
        colour_without_program_ = guess.colour_without_program;
    }
    if (!guess.addressable) {
        refuse("vsf: needs a terminal with cursor addressing; TERM is unset or \"dumb\"\n");
    }
    // The entry over the guess; the terminal's own answers come later (see io_loop.cpp).
    return apply_entry(guess, env("TERM"), read_terminfo_entry(std::getenv("TERM"), out_fd),
                       guess.linux_console && kernel_console(in_fd));
}

void TerminalPort::open_wake_pipe() {
    // Without the pipe (no descriptor left at start-up) the waits still end on every signal,
    // which interrupts poll whatever SA_RESTART says; only a signal that lands just before a
    // wait begins is seen at the next key or deadline instead.
    int pipe_fds[2];
    if (pipe(pipe_fds) == 0) {
        tty.wake_read_fd = pipe_fds[0];
        tty.wake_write_fd = pipe_fds[1];
        set_cloexec_nonblock(tty.wake_read_fd);
        set_cloexec_nonblock(tty.wake_write_fd);
    }
}

void TerminalPort::install_handlers() {
    for (int sig : sent_signals) catch_signal(sig, on_fatal_signal);
    for (int sig : fault_signals) catch_signal(sig, on_fatal_signal);
    set_handler(SIGCHLD, on_child);
    catch_signal(SIGINT, on_interrupt);
    set_handler(SIGWINCH, on_resize);
    catch_signal(SIGTSTP, on_stop);
    set_handler(SIGCONT, on_continue);
    catch_signal(SIGHUP, on_hangup);
    // The first of the process's exit functions: there is room for at least 32.
    std::atexit(restore_at_exit);
}

void TerminalPort::catch_signal(int sig, void (*handler)(int)) {
    if (found_[sig].sa_handler == SIG_IGN) return;
    set_handler(sig, handler);
}

void TerminalPort::first_state(ConsoleState& state) {
    // The terminal's contents cannot be read back: the model starts blank, light grey on
    // black, with the cursor at the top left.
    state = ConsoleState{};
    last_ = state;
    note_cursor(state);
}

void TerminalPort::show(const ConsoleState& state) {
    last_ = state;
    have_last_ = true;
    note_cursor(state);
    handle_signals();
    // Handed over, the screen is written out cell by cell and autowrap comes back after it.
    send(tty.handed_over ? encoder_.frame_written_out(state, autowrap_on) : encoder_.frame(state));
}

void TerminalPort::leave(const Ending& ending) {
    const ConsoleState& state = *ending.model;
    sound::close();
    if (tty.raw_active && !encoder_.fits()) {
        // Nothing of the size notice stays: the sign-off or a runtime error's report on the
        // cleared window, or Ctrl-Break's "^C".
        send(encoder_.small_window_ending(ending.line, state.pen));
        tty.leave_column = 1;
        tty.leave_row = encoder_.rows() >= 2 ? 2 : 1;
    } else if (tty.raw_active && (encoder_.origin_column() != 0 || encoder_.origin_row() != 0)) {
        // The ending at the window's top left, where the shell's prompt follows it.
        encoder_.anchor_top_left();
        send(encoder_.frame(state));
        note_cursor(state);
    } else {
        note_cursor(state);
    }
    if (tty.raw_active) leave_raw(tty.leave_column, tty.leave_row);
    std::fflush(nullptr);  // on the way out: nothing is left to report a failure to
    _exit(ending.code);
}

ConsoleBackend& open_terminal_console() {
    static LiveConsole console(port());
    port().open();
    return console;
}

}  // namespace vsf
