// A stand-in solver for the tests: records its arguments, environment, terminal settings,
// signal dispositions and open descriptors in solver.log, shows "SOLVER READY" and waits for
// a line (or a signal), then ends with exit code 7.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Everything logged is state this process inherited from whatever launched it, so it is read
// before anything here changes it. Both log files are finished before the ready text appears, and
// exit codes 3, 4 and 5 tell which step failed.
extern char** environ;

int main(int argc, char** argv) {
    FILE* log = std::fopen("solver.log", "w");
    if (!log) return 3;
    std::fprintf(log, "argc %d\n", argc);
    for (int i = 0; i < argc; ++i) std::fprintf(log, "argv %s\n", argv[i]);
    for (char** e = environ; *e; ++e) std::fprintf(log, "env %s\n", *e);
    struct termios t;
    // Fails when standard input is no terminal; the log then lacks these five lines.
    if (tcgetattr(0, &t) == 0) {
        std::fprintf(log, "icanon %d\necho %d\nisig %d\nopost %d\nicrnl %d\n",
                     (t.c_lflag & ICANON) != 0, (t.c_lflag & ECHO) != 0, (t.c_lflag & ISIG) != 0,
                     (t.c_oflag & OPOST) != 0, (t.c_iflag & ICRNL) != 0);
    }
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH}) {
        struct sigaction a;
        // A null new action only queries. Exec resets caught signals to default but keeps ignored
        // ones ignored.
        sigaction(sig, nullptr, &a);
        std::fprintf(log, "signal %d %s\n", sig,
                     a.sa_handler == SIG_DFL   ? "default"
                     : a.sa_handler == SIG_IGN ? "ignored"
                                               : "caught");
    }
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    int blocked = 0;
    for (int sig = 1; sig < 32; ++sig) blocked += sigismember(&mask, sig);
    std::fprintf(log, "blocked %d\n", blocked);
    for (int fd = 0; fd < 1024; ++fd) {
        // F_GETFD fails on a closed descriptor, so only open ones are listed, without the log's
        // own.
        if (fd != fileno(log) && fcntl(fd, F_GETFD) >= 0) std::fprintf(log, "fd %d\n", fd);
    }
    std::fflush(log);
    if (std::system("stty -a > stty.log 2>&1") != 0) std::fprintf(log, "stty failed\n");
    std::fprintf(log, "ready\n");
    // Closed before the ready text, so whoever sees that can read a complete log.
    std::fclose(log);
    static const char ready[] = "SOLVER READY";
    if (write(1, ready, sizeof ready - 1) < 0) return 4;
    char line[64];
    // End of input returns 0, which also leads to exit code 7.
    if (read(0, line, sizeof line) < 0) return 5;
    return 7;
}
