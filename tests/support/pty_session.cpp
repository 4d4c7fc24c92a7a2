/*
 * A test drives vsf in a pseudo-terminal through three processes: the test itself, a forked shell
 * that acts as job control, and vsf as the shell's child. The shell sends text lines over a pipe:
 * the process id first, then each stop, then the end with what was left behind. The test holds the
 * master side and feeds what vsf writes to an emulator, whose cells are compared with expected
 * screens. Output, reports and the ending are taken in only while pump runs, so the waiting calls
 * are built on it. The constructor returns after vsf's first output or its end, or when its time
 * limits pass.
 */
#include "tests/support/pty_session.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace vsf::pty {
namespace {

// The steady clock keeps deadlines right when the system's time is set during a test.
int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// This acts at exec, not at fork, so the forked shell still has to close its copies itself.
void cloexec(int fd) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// A short write is carried on from where it stopped and an interrupted one is repeated. Any other
// failure drops the rest without a word, as when the other side has gone.
void write_fully(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        length -= static_cast<size_t>(n);
    }
}

void report(int fd, const char* text) {
    write_fully(fd, text, std::strlen(text));
}

// The live processes of session sid other than the caller, from /proc; a little time is given
// to those on their way out.
int processes_in_session(pid_t sid) {
    int count = 0;
    // At most 30 passes with 10 ms between them, so a process that stays costs about 0.3 seconds;
    // the first pass that finds none ends the wait.
    for (int tries = 0; tries < 30; ++tries) {
        count = 0;
        if (DIR* proc = opendir("/proc")) {
            while (dirent* entry = readdir(proc)) {
                // Names that are not numbers, such as "self", give 0 and are skipped.
                const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
                if (pid <= 0 || pid == getpid()) continue;
                char path[64], stat[512];
                std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
                const int fd = open(path, O_RDONLY);
                // A process may end between the listing and the open, which is no error here.
                if (fd < 0) continue;
                const ssize_t n = read(fd, stat, sizeof stat - 1);
                close(fd);
                if (n <= 0) continue;
                stat[n] = '\0';
                // "pid (name) state ppid pgrp session ...": the name may hold anything.
                const char* after = std::strrchr(stat, ')');
                char state = 0;
                int ppid = 0, pgrp = 0, session = 0;
                if (after == nullptr ||
                    std::sscanf(after + 1, " %c %d %d %d", &state, &ppid, &pgrp, &session) != 4) {
                    continue;
                }
                // Zombies and dead entries have finished running and only wait to be reaped, so
                // they do not count.
                if (session == sid && state != 'Z' && state != 'X') ++count;
            }
            closedir(proc);
        }
        if (count == 0) break;
        struct timespec pause = {0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
    return count;
}

// Compared field by field, since padding in the structure could differ between equal settings.
bool same_settings(const struct termios& a, const struct termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// The harness's shell, leader of the pty's session: starts vsf as the foreground job, reports
// its stops (and continues it) and its end. Runs in a forked child; never returns.
[[noreturn]] void run_shell(const char* slave_name, const Options& options,
                            const std::string& directory, int report_fd, int side_fd) {
    // Nothing of the test process stays open here, above all not other sessions' terminals,
    // which could then never hang up.
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != report_fd && fd != side_fd) close(fd);
    }
    // A freshly forked child leads no process group, so this succeeds; only a session leader can
    // take a controlling terminal.
    setsid();
    const bool leads = options.vsf_leads_session;
    const bool own_session = leads || options.no_controlling_terminal;
    // When vsf is to have its own session, the shell must not acquire the terminal merely by
    // opening it.
    const int slave = open(slave_name, O_RDWR | (own_session ? O_NOCTTY : 0));
    if (slave < 0) _exit(120);
    if (!own_session) ioctl(slave, TIOCSCTTY, 0);
    // The shell calls tcsetpgrp from the background, where SIGTTOU would stop it. Ignoring SIGHUP
    // lets it outlive a hang-up and still report the end.
    for (int sig : {SIGTTOU, SIGTTIN, SIGHUP, SIGINT, SIGQUIT, SIGTSTP}) signal(sig, SIG_IGN);
    // The flag belongs to the open file, which vsf shares through dup2. It is set before
    // flags_before is read, so it is part of the state vsf has to leave.
    if (options.nonblocking) fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
    struct termios before;
    tcgetattr(slave, &before);
    // vsf shares the shell's open file of the terminal, and so its file status flags, unless it
    // opens the terminal itself to lead its session.
    const int flags_before = own_session ? -1 : fcntl(slave, F_GETFL);

    const pid_t child = fork();
    if (child == 0) {
        int terminal = slave;
        if (leads) {
            // The new session has no terminal yet, so the slave is opened again, this time without
            // O_NOCTTY, and becomes its controlling terminal.
            setsid();
            terminal = open(slave_name, O_RDWR);
            if (terminal < 0) _exit(123);
            ioctl(terminal, TIOCSCTTY, 0);
        } else if (options.no_controlling_terminal) {
            setsid();
        } else {
            // The shell makes the same setpgid call after the fork, so the group exists whichever
            // process runs first. The terminal is taken while SIGTTOU is still ignored, or vsf
            // would stop itself here.
            setpgid(0, 0);
            tcsetpgrp(slave, getpid());
        }
        // Ignored signals stay ignored across exec, so vsf would inherit the shell's settings
        // without this.
        for (int sig : {SIGTTOU, SIGTTIN, SIGHUP, SIGINT, SIGQUIT, SIGTSTP}) signal(sig, SIG_DFL);
        if (options.stdin_null) {
            const int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
        } else {
            dup2(terminal, 0);
        }
        if (options.stdout_to_pipe) {
            dup2(side_fd, 1);
            dup2(side_fd, 2);
        } else {
            dup2(terminal, 1);
            dup2(terminal, 2);
        }
        // The pipe has no reader, so the first write to standard error raises SIGPIPE. Coming
        // after the redirections above, it replaces standard error even when output goes to the
        // side pipe.
        if (options.stderr_unread) {
            int unread[2];
            if (pipe(unread) != 0) _exit(123);
            close(unread[0]);
            dup2(unread[1], 2);
            signal(SIGPIPE, SIG_DFL);  // as a shell starts its commands
        }
        if (options.stack_kib > 0) {
            // The limit is given in KiB, so 256 becomes 262144 bytes, and it takes hold at exec.
            // Where the hard limit is lower and may not be raised, the call fails and the child
            // exits with 124.
            const struct rlimit stack = {static_cast<rlim_t>(options.stack_kib) * 1024,
                                         RLIM_INFINITY};
            if (setrlimit(RLIMIT_STACK, &stack) != 0) _exit(124);
        }
        // The needed descriptors are already copied to 0, 1 and 2. Closing the rest takes the
        // report pipe away from vsf, so that only the shell writes to it.
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        if (chdir(directory.c_str()) != 0) _exit(121);
        setenv("TERM", "xterm-256color", 1);
        // The locale the comparisons mean, whatever the caller's shell has: UTF-8, always
        // installed as C.UTF-8 (a test of another one sets LC_ALL or LANG).
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        setenv("LANG", "C.UTF-8", 1);
        unsetenv("COLORTERM");
        unsetenv("TMUX");
        unsetenv("STY");
        unsetenv("TERM_PROGRAM");  // a Mac terminal's name, inherited from whoever ran the tests
        unsetenv("TERM_PROGRAM_VERSION");
        if (options.truecolor) setenv("COLORTERM", "truecolor", 1);
        // Applied last, so a test's entries override the settings above. putenv keeps the pointer
        // it is given, hence the copies, which last until exec.
        for (const std::string& entry : options.environment) putenv(strdup(entry.c_str()));
        // The wrapper is looked up in PATH and gets vsf's path as its last argument. The process
        // id reported is then that of the process started as the wrapper.
        if (!options.wrapper.empty()) {
            std::vector<char*> argv;
            for (const std::string& a : options.wrapper) argv.push_back(strdup(a.c_str()));
            argv.push_back(strdup(VSF_BINARY));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(123);
        }
        execl(VSF_BINARY, VSF_BINARY, static_cast<char*>(nullptr));
        // Reached only when exec fails. The codes 121 to 124 tell failures of the setup apart and
        // arrive as the exit code in the "end" report.
        _exit(122);
    }
    if (!own_session) setpgid(child, child);
    // After setsid the child's process id is also its session id; otherwise vsf lives in the
    // shell's session.
    const pid_t session = own_session ? child : getsid(0);
    char line[96];
    std::snprintf(line, sizeof line, "pid %d\n", static_cast<int>(child));
    report(report_fd, line);
    int status = 0;
    pid_t r = -1;
    for (;;) {
        r = waitpid(child, &status, WUNTRACED);
        if (r < 0 && errno == EINTR) continue;
        // A stop: the shell has the terminal while the job is stopped (and sees it end or stop
        // again meanwhile), then its fg gives the terminal back and continues the job.
        bool held = false;
        while (r > 0 && WIFSTOPPED(status)) {
            if (!held) tcsetpgrp(slave, getpgrp());
            held = true;
            struct termios now;
            // 1 when the settings are those from before vsf started, 0 when they differ, -1 when
            // they cannot be read.
            const int same = tcgetattr(slave, &now) == 0 ? same_settings(before, now) : -1;
            std::snprintf(line, sizeof line, "stop %d\n", same);
            report(report_fd, line);
            // Zero stands for "still stopped". With a hold of 0 the loop below does not run and
            // the job is continued at once; with 50 it looks up to five times, 10 ms apart.
            r = 0;
            for (int waited = 0; waited < options.stop_hold_ms && r == 0; waited += 10) {
                struct timespec tick = {0, 10'000'000};
                nanosleep(&tick, nullptr);
                r = waitpid(child, &status, WNOHANG | WUNTRACED);
            }
        }
        // Still stopped after the hold, so the job goes on. The terminal is handed over before
        // SIGCONT, or vsf would wake in the background and could be stopped again on touching it.
        if (held && r == 0) {
            tcsetpgrp(slave, child);
            kill(-child, SIGCONT);
            continue;
        }
        break;
    }
    if (r < 0) {
        // waitpid failed, so nothing is known of the end: not exited, no code, no signal, and -1
        // for each of the checks.
        report(report_fd, "end 0 -1 0 -1 -1 -1\n");
        _exit(0);
    }
    struct termios now;
    const int got = tcgetattr(slave, &now);
    const int same = got == 0 ? (same_settings(before, now) ? 1 : 0) : -1;
    const int flags_now = fcntl(slave, F_GETFL);
    // -1 means not comparable: vsf opened the terminal itself or ran in its own session, or the
    // flags could not be read.
    const int flags_same = flags_before < 0 || flags_now < 0 ? -1 : flags_now == flags_before;
    // The order of the six numbers is the one read_reports scans. An exit with code 3 that leaves
    // all in order gives "end 1 3 0 1 1 0".
    std::snprintf(line, sizeof line, "end %d %d %d %d %d %d\n", WIFEXITED(status) ? 1 : 0,
                  WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                  WIFSIGNALED(status) ? WTERMSIG(status) : 0, same, flags_same,
                  processes_in_session(session));
    report(report_fd, line);
    // _exit skips the exit handlers and unwritten stdio buffers that the fork copied from the test
    // process.
    _exit(0);
}

}  // namespace

std::string make_directory() {
    char name[] = "/tmp/vsf-pty-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    return name;
}

// Clears one level only: unlink does not remove subdirectories, and rmdir needs an empty
// directory. Failures are ignored.
void remove_directory(const std::string& path) {
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            unlink((path + "/" + name).c_str());
        }
        closedir(dir);
    }
    rmdir(path.c_str());
}

Session::Session(Options options) : options_(std::move(options)) {
    directory_ = options_.directory;
    if (directory_.empty()) {
        directory_ = make_directory();
        own_directory_ = true;
    }
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    cloexec(master_);
    struct winsize size = {};
    // Zero columns and rows are how a terminal says that its size is unknown. The size is set
    // before the fork, so vsf finds it from the start.
    size.ws_col = static_cast<unsigned short>(options_.size_unknown ? 0 : options_.columns);
    size.ws_row = static_cast<unsigned short>(options_.size_unknown ? 0 : options_.rows);
    ioctl(master_, TIOCSWINSZ, &size);
    // ptsname returns a static buffer, so the name is copied.
    const std::string slave_name = ptsname(master_);

    int report_pipe[2], side_pipe[2];
    if (pipe(report_pipe) != 0 || pipe(side_pipe) != 0) throw std::runtime_error("no pipe");
    for (int fd : {report_pipe[0], report_pipe[1], side_pipe[0], side_pipe[1]}) cloexec(fd);

    shell_pid_ = fork();
    if (shell_pid_ == 0) {
        close(master_);
        close(report_pipe[0]);
        close(side_pipe[0]);
        run_shell(slave_name.c_str(), options_, directory_, report_pipe[1], side_pipe[1]);
    }
    // The test keeps only the reading ends, so the pipes can reach their end once the writers are
    // gone.
    close(report_pipe[1]);
    close(side_pipe[1]);
    report_ = report_pipe[0];
    side_ = side_pipe[0];

    view_ = std::make_unique<test::VtermView>(options_.columns, options_.rows);
    if (options_.default_background != 0) {
        view_->set_default_background(options_.default_background);
    }
    // The emulator's replies go to vsf as typed input would. The master is checked on every call
    // because hang_up closes it during the session's life.
    view_->answer_to([this](const char* bytes, std::size_t length) {
        if (options_.answer_queries && master_ >= 0) write_fully(master_, bytes, length);
    });

    // The shell's first report is vsf's process id. Keys are typed only once vsf has the
    // terminal in its own mode (its first output follows that), as a user's would be.
    wait_until([&] { return vsf_pid_ > 0 || ending_.has_value(); }, 5000);
    // Running out of time throws nothing here, so a silent vsf shows up only in the test's later
    // checks.
    wait_until([&] { return !output_.empty() || ending_.has_value(); }, 5000);
}

// vsf is killed first and its end awaited, which lets the shell finish its report. The shell is
// then killed and reaped; until waitpid its process id cannot pass to another process, so the kill
// is harmless if it has already ended.
Session::~Session() {
    if (!ending_) {
        if (vsf_pid_ > 0) kill(vsf_pid_, SIGKILL);
        wait_end(2000);
    }
    if (shell_pid_ > 0) {
        kill(shell_pid_, SIGKILL);
        waitpid(shell_pid_, nullptr, 0);
    }
    for (int fd : {master_, report_, side_}) {
        if (fd >= 0) close(fd);
    }
    if (own_directory_) remove_directory(directory_);
}

void Session::type(const std::string& bytes) {
    if (master_ >= 0) write_fully(master_, bytes.data(), bytes.size());
}

// Reaches the emulator alone: the screen changes without vsf having written anything, and output_
// does not grow.
void Session::scribble(const std::string& bytes) {
    view_->feed(bytes);
}

// The pause keeps the keys apart as separate input, and vsf's output is read meanwhile.
void Session::keys(const std::vector<std::string>& each, int gap_ms) {
    for (const std::string& k : each) {
        type(k);
        pump(gap_ms);
    }
}

// Takes whole lines only. From "pid 42\nst" it sets the process id to 42 and leaves "st" until the
// rest arrives.
void Session::read_reports() {
    size_t at;
    while ((at = reports_.find('\n')) != std::string::npos) {
        const std::string line = reports_.substr(0, at);
        reports_.erase(0, at + 1);
        int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
        if (std::sscanf(line.c_str(), "pid %d", &a) == 1) {
            vsf_pid_ = a;
        } else if (std::sscanf(line.c_str(), "stop %d", &a) == 1) {
            stops_.push_back(a);
        } else if (std::sscanf(line.c_str(), "end %d %d %d %d %d %d", &a, &b, &c, &d, &e, &f) ==
                   6) {
            ending_ = Ending{a != 0, b, c, d, e, f};
        }
    }
}

// Reads for the whole time given, not just until something comes. Even with 0 it polls once and
// takes what is ready.
void Session::pump(int ms) {
    const int64_t end = now_ms() + ms;
    for (;;) {
        // poll skips negative descriptors, so after a hang-up the master's entry stays silent
        // while the two pipes are still read.
        struct pollfd fds[3] = {{master_, POLLIN, 0}, {report_, POLLIN, 0}, {side_, POLLIN, 0}};
        const int64_t left = end - now_ms();
        const int ready = poll(fds, 3, left > 0 ? static_cast<int>(left) : 0);
        if (ready <= 0) {
            if (left <= 0) return;
            continue;
        }
        char buffer[8192];
        // A hang-up is read as well, because bytes may still be waiting after the writer has gone.
        if (master_ >= 0 && (fds[0].revents & (POLLIN | POLLHUP))) {
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0) {
                // The query is 4 bytes long, so the search starts 3 bytes before the new ones and
                // finds one split between reads. With 100 bytes seen it starts at 97; a query that
                // ended at byte 99 began at 96 and is not answered twice.
                const size_t seen = output_.size();
                output_.append(buffer, static_cast<size_t>(n));
                // The keyboard protocol query, answered before the emulator answers the
                // device attributes query that follows it.
                if (options_.keyboard_protocol &&
                    output_.find("\x1b[?u", seen >= 3 ? seen - 3 : 0) != std::string::npos) {
                    type("\x1b[?0u");
                }
                view_->feed({buffer, static_cast<size_t>(n)});
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = read(report_, buffer, sizeof buffer);
            if (n > 0) {
                reports_.append(buffer, static_cast<size_t>(n));
                read_reports();
            }
        }
        if (fds[2].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = read(side_, buffer, sizeof buffer);
            if (n > 0) side_output_.append(buffer, static_cast<size_t>(n));
        }
        if (now_ms() >= end) return;
    }
}

// The condition is tested before any waiting and once more when time is up. The wait goes in
// slices of at most 20 ms, so 50 ms is pumped as 20, 20 and 10.
bool Session::wait_until(const std::function<bool()>& condition, int ms) {
    const int64_t end = now_ms() + ms;
    while (!condition()) {
        const int64_t left = end - now_ms();
        if (left <= 0) return condition();
        pump(static_cast<int>(left < 20 ? left : 20));
    }
    return true;
}

ShownCell Session::cell(int column, int row) const {
    return view_->cell(column, row);
}

std::string Session::row_text(int row) const {
    return view_->row_text(row);
}

Cursor Session::cursor() const {
    return view_->cursor();
}

TerminalTraits Session::traits() const {
    TerminalTraits t = options_.traits;
    // Either option makes the comparisons expect truecolor, whatever colour mode the traits name.
    if (options_.truecolor || options_.keyboard_protocol) t.colour = ColourMode::truecolor;
    return t;
}

uint32_t Session::colour(int vga) const {
    return view_->colour(vga, traits().colour);
}

ShownCell Session::expected(Cell cell) const {
    return view_->expected(cell, traits());
}

std::string Session::differences(const Screen& expected, int rows, int limit) const {
    return view_->differences(expected, rows, limit, traits(), origin());
}

Cursor Session::origin() const {
    if (ending_) return Cursor{0, 0};
    // The size vsf finds, which a program may have set itself.
    struct winsize size = {};
    if (master_ < 0 || ioctl(master_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        return Cursor{0, 0};  // no size reported: vsf takes the smallest, at the top left
    }
    const int columns = size.ws_col, rows = size.ws_row;
    // Half the spare space goes before the screen, rounded down: 20 or 21 spare columns both give
    // column 10. A terminal no larger than the screen gives 0.
    return Cursor{columns > screen_columns ? (columns - screen_columns) / 2 : 0,
                  rows > screen_rows ? (rows - screen_rows) / 2 : 0};
}

std::string Session::wait_for_screen(const Screen& expected, int ms, int rows) {
    // The comparison is made anew after the wait, so the result describes the screen as it is
    // then; empty means that it matched.
    wait_until([&] { return differences(expected, rows, 0).empty(); }, ms);
    return differences(expected, rows);
}

void Session::resize(int columns, int rows) {
    struct winsize size = {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    // The emulator changes first, so that what vsf draws for the new size meets a screen of that
    // size. Setting the terminal's size then makes the kernel send SIGWINCH to the foreground
    // group.
    view_->resize(columns, rows);
    if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &size);
}

void Session::signal(int sig) {
    // Goes to the one process, not its group, and does nothing until the shell has reported the
    // process id.
    if (vsf_pid_ > 0) kill(vsf_pid_, sig);
}

void Session::hang_up() {
    // The shell closed its copy after the fork, so this closes the terminal's master side and the
    // kernel hangs up the slave. The -1 makes type, resize and the emulator's replies do nothing
    // from then on.
    if (master_ >= 0) close(master_);
    master_ = -1;
}

std::optional<Ending> Session::wait_end(int ms) {
    // An ending that is already known returns at once; the result is empty when vsf is still
    // running after the time given.
    wait_until([&] { return ending_.has_value(); }, ms);
    return ending_;
}

}  // namespace vsf::pty
