// Runs a program on a pseudo-terminal of its own inside the terminal it is started in, and
// passes everything through both ways, so that a test can type keys into a real terminal
// emulator's program from outside: bytes written to the key FIFO arrive as if typed.
//
//   key_relay <key fifo> <status file> <program> [arguments...]
//
// First the relay fills the emulator's whole grid with one colour (entry 201 of the 256, pure
// magenta), its cursor hidden, and writes "size <columns> <rows>" to the status file, so that the
// test can find where the grid lies in a photograph of the screen and how large its cells are;
// the program starts when the first byte comes through the FIFO, on a cleared grid. The status
// file then gets "started", and "exit <code>" or "signal <n>" when the program has ended; the
// relay stays, so that the emulator keeps showing what the program left, until it is killed.
// Size changes of the outer terminal are passed on.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

volatile sig_atomic_t resized = 0;

void on_winch(int) {
    resized = 1;
}

void write_fully(int fd, const char* data, ssize_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, data, static_cast<size_t>(length));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        length -= n;
    }
}

void status(const char* path, const char* line) {
    FILE* f = std::fopen(path, "a");
    if (f == nullptr) return;
    std::fputs(line, f);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: key_relay <key fifo> <status file> <program> [args...]\n");
        return 2;
    }
    const char* fifo = argv[1];
    const char* status_path = argv[2];
    struct termios outer;
    tcgetattr(STDIN_FILENO, &outer);
    struct termios raw = outer;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);

    // Read and write, so that the FIFO never reports an end while no test has it open.
    const int keys = open(fifo, O_RDWR | O_NONBLOCK);
    char line[64];
    static const char fill[] = "\x1b[?25l\x1b[0;48;5;201m\x1b[2J\x1b[H";
    write_fully(STDOUT_FILENO, fill, sizeof fill - 1);
    struct winsize size = {};
    ioctl(STDIN_FILENO, TIOCGWINSZ, &size);
    std::snprintf(line, sizeof line, "size %d %d\n", size.ws_col, size.ws_row);
    status(status_path, line);
    {
        struct pollfd p = {keys, POLLIN, 0};
        char go = 0;
        if (poll(&p, 1, 60'000) > 0 && read(keys, &go, 1) != 1) return 3;
    }
    static const char clear[] = "\x1b[0m\x1b[2J\x1b[H\x1b[?25h";
    write_fully(STDOUT_FILENO, clear, sizeof clear - 1);
    ioctl(STDIN_FILENO, TIOCGWINSZ, &size);

    int master = -1;
    const pid_t child = forkpty(&master, nullptr, &outer, &size);
    if (child < 0) return 3;
    if (child == 0) {
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    signal(SIGWINCH, on_winch);
    status(status_path, "started\n");

    bool running = true;
    char buffer[8192];
    for (;;) {
        if (resized) {
            resized = 0;
            if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0) ioctl(master, TIOCSWINSZ, &size);
        }
        struct pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {keys, POLLIN, 0}, {master, POLLIN, 0}};
        const int ready = poll(fds, running ? 3 : 2, 200);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            for (int i = 0; i < (running ? 3 : 2); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) continue;
                if (i == 2) {
                    write_fully(STDOUT_FILENO, buffer, n);
                } else if (running) {
                    write_fully(master, buffer, n);
                }
            }
        }
        if (running) {
            int st = 0;
            if (waitpid(child, &st, WNOHANG) == child) {
                // What the program wrote last.
                for (;;) {
                    struct pollfd p = {master, POLLIN, 0};
                    if (poll(&p, 1, 50) <= 0) break;
                    const ssize_t n = read(master, buffer, sizeof buffer);
                    if (n <= 0) break;
                    write_fully(STDOUT_FILENO, buffer, n);
                }
                running = false;
                if (WIFEXITED(st)) {
                    std::snprintf(line, sizeof line, "exit %d\n", WEXITSTATUS(st));
                } else {
                    std::snprintf(line, sizeof line, "signal %d\n", WTERMSIG(st));
                }
                status(status_path, line);
            }
        }
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &outer);
    return 0;
}
