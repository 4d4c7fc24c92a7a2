// WALKTHRU.COM: the release's solver program. Shows the walkthrough of "Lanterns Under Frost"
// and the notes on the saved games, one page at a time, in the colours the presenter leaves
// (yellow on black), and ends on a key. Each line is written out to the full width at an
// absolute position, so the page looks the same in terminals that do not erase in the
// background colour.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "tools/walkthru/pages.h"

namespace {

using walkthru::page_count;
using walkthru::width;

void write_out(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// One line at row, padded with blanks to the full width (the last column is left alone so
// that no terminal scrolls).
void line_at(int row, std::string_view text) {
    char buffer[width + 16];
    const int n = std::snprintf(buffer, sizeof buffer, "\x1b[%d;1H", row);
    std::string_view shown = text.substr(0, width - 1);
    std::memcpy(buffer + n, shown.data(), shown.size());
    std::memset(buffer + n + shown.size(), ' ', width - 1 - shown.size());
    write_out({buffer, static_cast<std::size_t>(n) + width - 1});
}

void show(int index) {
    for (int row = 1; row <= walkthru::screen_rows; ++row) {
        char buffer[width];
        line_at(row, walkthru::page_row(index, row, buffer));
    }
}

volatile sig_atomic_t got_stop = 0;
volatile sig_atomic_t got_continue = 0;
void on_stop(int) {
    got_stop = 1;
}
void on_continue(int) {
    got_continue = 1;
}

// The terminal as the page viewer wants it (one key at a time, no echo, cursor hidden), and back.
struct KeyMode {
    struct termios saved;
    struct termios single;
    bool on = false;
    bool stops = false;  // Ctrl-Z stops the viewer (it was not ignored when it started)
    sigset_t waiting;    // the signal mask while waiting for a key: stop and continue let in

    void take() {
        tcsetattr(STDIN_FILENO, TCSANOW, &single);
        write_out("\x1b[?25l");
    }
    void leave() {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        write_out("\x1b[?25h");
    }
};

// Stopped by Ctrl-Z: the terminal goes back as it was found, the viewer stops, and once it is
// continued it takes its key mode again and shows the page anew (the shell has used the screen).
void stop_here(KeyMode& mode, int page) {
    mode.leave();
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    signal(SIGTSTP, on_stop);
    // The continue that ended the stop is acted on here, not once more at the next wait.
    sigset_t cont;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    const struct timespec now = {0, 0};
    sigtimedwait(&cont, nullptr, &now);
    got_continue = 0;
    mode.take();
    show(page);
}

// Waits for input while the page shows, acting on stops and continues meanwhile; false at the
// end of input.
bool wait_input(KeyMode& mode, int page) {
#ifdef __EMSCRIPTEN__
    // On the web page's terminal there is no job control, and the read waits for a key itself.
    static_cast<void>(mode);
    static_cast<void>(page);
    return true;
#endif
    for (;;) {
        if (got_stop) {
            got_stop = 0;
            stop_here(mode, page);
        }
        if (got_continue) {
            // Continued after a stop that someone else made: the terminal may have been reset.
            got_continue = 0;
            mode.take();
            show(page);
        }
        struct pollfd p = {STDIN_FILENO, POLLIN, 0};
        const int ready = ppoll(&p, 1, nullptr, &mode.waiting);
        if (ready > 0) return (p.revents & POLLIN) != 0;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// Waits for one key; true when it asks to end (Esc, q, Q, or the end of input).
bool wait_key(KeyMode& mode, int page) {
    char c = 0;
    if (!wait_input(mode, page) || read(STDIN_FILENO, &c, 1) <= 0) return true;
    if (c != 0x1B) return c == 'q' || c == 'Q';
    // Esc alone ends; an Esc that more bytes follow at once starts a key sequence (an arrow, a
    // function key), which turns the page like any other key.
    struct termios brief = mode.single;
    brief.c_cc[VMIN] = 0;
    brief.c_cc[VTIME] = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &brief);
    char rest[32];
    const ssize_t more = read(STDIN_FILENO, rest, sizeof rest);
    tcsetattr(STDIN_FILENO, TCSANOW, &mode.single);
    return more <= 0;
}

}  // namespace

int main() {
    const bool interactive = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    KeyMode mode;
    mode.on = interactive && tcgetattr(STDIN_FILENO, &mode.saved) == 0;
    if (mode.on) {
        mode.single = mode.saved;
        mode.single.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        mode.single.c_cc[VMIN] = 1;
        mode.single.c_cc[VTIME] = 0;
        // Stops and continues are let in only while waiting for a key, so a page is never cut
        // short; a stop that was ignored at start stays ignored.
        struct sigaction found;
        sigaction(SIGTSTP, nullptr, &found);
        sigset_t both;
        sigemptyset(&both);
        sigaddset(&both, SIGTSTP);
        sigaddset(&both, SIGCONT);
        sigprocmask(SIG_BLOCK, &both, &mode.waiting);
        sigdelset(&mode.waiting, SIGTSTP);
        sigdelset(&mode.waiting, SIGCONT);
        if (found.sa_handler != SIG_IGN) signal(SIGTSTP, on_stop);
        signal(SIGCONT, on_continue);
        mode.take();
    }
    for (int i = 0; i < page_count; ++i) {
        show(i);
        if (!mode.on) continue;
        if (wait_key(mode, i)) break;
    }
    if (mode.on) {
        mode.leave();
    } else {
        write_out("\r\n");
    }
    return 0;
}
