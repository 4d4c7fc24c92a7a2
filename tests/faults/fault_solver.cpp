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
//               in that region), insert (insert mode), charset (G0 the DEC line-drawing set)
//
// "Scribbles" is what a crashing full-screen program leaves: colours and attributes set, the
// cursor hidden, text all over the screen. Every mode writes "FAULT SOLVER <mode>" at the top
// left first and touches solver.started, so the tests know it ran.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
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
        const char* given_leave = std::getenv("FAULT_SOLVER_LEAVE");
        const std::string leave = given_leave != nullptr ? given_leave : "";
        if (leave.find("region") != std::string::npos) put("\x1b[5;20r");
        if (leave.find("origin") != std::string::npos) put("\x1b[5;20r\x1b[?6h");
        if (leave.find("insert") != std::string::npos) put("\x1b[4h");
        if (leave.find("charset") != std::string::npos) put("\x1b(0");
        return 0;
    }
    return 9;  // no mode: a solver that only ends
}
