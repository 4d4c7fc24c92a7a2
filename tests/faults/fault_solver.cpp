// A solver that misbehaves, for the fault tests. vsf starts it as ./WALKTHRU.COM with no
// arguments and passes its environment on, so FAULT_SOLVER_MODE there says what it does:
//
//   segv        scribbles over the screen, then dies of a real invalid memory access
//   abort       scribbles, then abort()
//   wait        scribbles, writes its pid to solver.pid, then waits for a line (or a signal)
//   raw         puts the terminal in raw mode, scribbles, ends with exit code 0
//   raw-wait    raw mode as above, then waits like "wait" (to be killed in raw mode)
//   raw-segv    raw mode, scribbles, then dies like "segv"
//   size C R    (FAULT_SOLVER_SIZE="C R ...": pairs) sets the terminal's size to each pair in
//               turn with TIOCSWINSZ, then ends
//   modes       (FAULT_SOLVER_LEAVE: names) scribbles, then leaves these of the terminal's own
//               modes changed and ends: region (scroll region rows 5 to 20), origin (origin mode
//               in that region), insert (insert mode), charset (G0 the DEC line-drawing set),
//               shifted (G1 the line-drawing set, shifted in), mouse (every mouse tracking and
//               report form), paste (bracketed paste), focus (focus reports), reverse (reverse
//               video), alternate (the alternate screen), keypad (application keypad), cursor
//               (application cursor keys), nowrap (autowrap off), keyboard (keyboard protocol
//               flags pushed twice on the normal screen), keyboard-alternate (flags pushed on the
//               normal screen, then on the alternate screen, which it stays in), lock (keyboard
//               locked, KAM), newline (LNM), backarrow (BackSpace sends ^H), other-keys
//               (modifyOtherKeys 2), sync (synchronized output begun), blink (cursor blinking),
//               shape (a bar cursor), palette (colour 1 redefined), double (rows of double width
//               and height, the cursor on one)
//   hold        writes only its mark and solver.pid, then waits for a line; ignores the signals
//               FAULT_SOLVER_IGNORE names (TERM, HUP, QUIT)
//   sleep       as hold, but sleeps 30 s without reading the terminal
//   pause       writes only its mark, sleeps FAULT_SOLVER_MS, ends without reading anything
//   background  starts cat reading the terminal in the background (in the solver's process
//               group, as a script's background job is), writes its pid to leftover.pid, ends
//   nonblock    makes the terminal non-blocking (O_NONBLOCK, as node-based programs do), ends
//
// "Scribbles" is what a crashing full-screen program leaves: colours and attributes set, the
// cursor hidden, text all over the screen. Every mode writes "FAULT SOLVER <mode>" at the top
// left first and touches solver.started, so the tests know it ran.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void put(const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(STDOUT_FILENO, data, left);
        if (n <= 0) return;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

void note(const char* file, const std::string& text) {
    const int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    [[maybe_unused]] ssize_t n = write(fd, text.data(), text.size());
    close(fd);
}

void scribble() {
    std::string junk = "\x1b[1;4;5;7;31;43m\x1b[?25l";
    for (int row = 3; row <= 25; row += 2) {
        junk += "\x1b[" + std::to_string(row) + ";7H#### FAULT SOLVER WAS HERE ####";
    }
    junk += "\x1b[38;5;196;48;5;21m\x1b[12;40HX";  // and leaves its colours set
    put(junk);
}

void raw_mode() {
    struct termios t;
    if (tcgetattr(STDIN_FILENO, &t) != 0) return;
    cfmakeraw(&t);
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

[[noreturn]] void crash() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    std::abort();  // not reached
}

void wait_for_line() {
    note("solver.pid", std::to_string(getpid()) + "\n");
    char line[64];
    while (read(STDIN_FILENO, line, sizeof line) < 0) {
    }
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool has(const std::string& list, const char* name) {
    return (" " + list + " ").find(std::string(" ") + name + " ") != std::string::npos;
}

void ignore_named() {
    const std::string ignore = env("FAULT_SOLVER_IGNORE");
    if (has(ignore, "TERM")) signal(SIGTERM, SIG_IGN);
    if (has(ignore, "HUP")) signal(SIGHUP, SIG_IGN);
    if (has(ignore, "QUIT")) signal(SIGQUIT, SIG_IGN);
}

void sleep_ms(long ms) {
    struct timespec span = {ms / 1000, (ms % 1000) * 1'000'000};
    while (nanosleep(&span, &span) != 0) {
    }
}

void leave_modes(const std::string& leave) {
    if (has(leave, "region")) put("\x1b[5;20r");
    if (has(leave, "origin")) put("\x1b[5;20r\x1b[?6h");
    if (has(leave, "insert")) put("\x1b[4h");
    if (has(leave, "charset")) put("\x1b(0");
    if (has(leave, "shifted")) put("\x1b)0\x0e");
    if (has(leave, "mouse")) {
        put("\x1b[?9h\x1b[?1000h\x1b[?1001h\x1b[?1002h\x1b[?1003h\x1b[?1005h\x1b[?1006h"
            "\x1b[?1015h\x1b[?1016h");
    }
    if (has(leave, "paste")) put("\x1b[?2004h");
    if (has(leave, "focus")) put("\x1b[?1004h");
    if (has(leave, "reverse")) put("\x1b[?5h");
    if (has(leave, "alternate")) put("\x1b[?1049h\x1b[2J\x1b[HFAULT SOLVER alternate screen");
    if (has(leave, "keypad")) put("\x1b=");
    if (has(leave, "cursor")) put("\x1b[?1h");
    if (has(leave, "nowrap")) put("\x1b[?7l");
    if (has(leave, "keyboard")) put("\x1b[>1u\x1b[>11u");
    if (has(leave, "keyboard-alternate")) put("\x1b[>1u\x1b[?1049h\x1b[>15u");
    if (has(leave, "lock")) put("\x1b[2h");
    if (has(leave, "newline")) put("\x1b[20h");
    if (has(leave, "backarrow")) put("\x1b[?67h");
    if (has(leave, "other-keys")) put("\x1b[>4;2m");
    if (has(leave, "sync")) put("\x1b[?2026h");
    if (has(leave, "blink")) put("\x1b[?12h");
    if (has(leave, "shape")) put("\x1b[5 q");
    if (has(leave, "palette")) put("\x1b]4;1;rgb:ff/00/ff\x1b\\");
    if (has(leave, "double")) {
        put("\x1b[3H\x1b#3DOUBLE WIDTH\x1b[5H\x1b#3DOUBLE\x1b[6H\x1b#4DOUBLE\x1b[8H\x1b#6WIDE");
    }
}

void set_sizes(const char* pairs) {
    int columns = 0, rows = 0, used = 0;
    while (pairs != nullptr && std::sscanf(pairs, "%d %d%n", &columns, &rows, &used) == 2) {
        struct winsize size = {};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ioctl(STDOUT_FILENO, TIOCSWINSZ, &size);
        pairs += used;
        usleep(20'000);  // each size its own SIGWINCH, seen apart
    }
}

}  // namespace

int main() {
    const char* given = std::getenv("FAULT_SOLVER_MODE");
    const std::string mode = given != nullptr ? given : "";
    const bool raw = mode.rfind("raw", 0) == 0;
    if (raw) raw_mode();
    put("\x1b[H\x1b[0mFAULT SOLVER " + mode);
    note("solver.started", mode + "\n");
    if (mode == "segv" || mode == "raw-segv") {
        scribble();
        crash();
    }
    if (mode == "abort") {
        scribble();
        std::abort();
    }
    if (mode == "wait" || mode == "raw-wait") {
        scribble();
        wait_for_line();
        return 0;
    }
    if (mode == "raw") {
        scribble();
        return 0;
    }
    if (mode == "size") {
        scribble();
        set_sizes(std::getenv("FAULT_SOLVER_SIZE"));
        return 0;
    }
    if (mode == "modes") {
        scribble();
        leave_modes(env("FAULT_SOLVER_LEAVE"));
        return 0;
    }
    if (mode == "hold" || mode == "sleep") {
        ignore_named();
        note("solver.pid", std::to_string(getpid()) + "\n");
        if (mode == "sleep") {
            sleep_ms(30'000);
        } else {
            char line[64];
            while (read(STDIN_FILENO, line, sizeof line) < 0) {
            }
        }
        return 0;
    }
    if (mode == "pause") {
        sleep_ms(std::atol(env("FAULT_SOLVER_MS").c_str()));
        return 0;
    }
    if (mode == "background") {
        const pid_t reader = fork();
        if (reader == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            execl("/bin/cat", "cat", static_cast<char*>(nullptr));
            _exit(127);
        }
        note("leftover.pid", std::to_string(reader) + "\n");
        sleep_ms(200);  // the reader waits in its read of the terminal by now
        return 0;
    }
    if (mode == "nonblock") {
        fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        return 0;
    }
    return 9;  // no mode: a solver that only ends
}
