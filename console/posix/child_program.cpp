#include "console/posix/child_program.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__) && !VSF_POSIX_PORTABLE
#include <sys/prctl.h>
#endif

#include <cstddef>

#include "console/posix/event_wait.h"
#include "console/posix/raw_mode.h"
#include "console/posix/signals.h"

extern char** environ;

// The C library's spawn actions come with glibc's releases: its version, or never elsewhere
// (nor on the portable path, which takes only what macOS and the BSDs have).
#if defined(__GLIBC__) && !VSF_POSIX_PORTABLE
#define VSF_GLIBC_AT_LEAST(major, minor) \
    (__GLIBC__ > (major) || (__GLIBC__ == (major) && __GLIBC_MINOR__ >= (minor)))
#else
#define VSF_GLIBC_AT_LEAST(major, minor) 0
#endif

namespace vsf {

using namespace signals;

namespace {

// Sleeps until a signal wakes the self-pipe (a child that ends or stops, a resize, ...).
// A wait that ends without it is a signal come meanwhile (EINTR): the caller looks at what it
// noted.
void wait_for_wake() {
    posix::EventWait waiter;
    if (waiter.wait(tty.wake_read_fd, -1, -1).wake) drain_wake_pipe();
}

// A file the system cannot start (ENOEXEC) is run as a shell script, as a shell and execvp run
// it, unless it is a binary of another system: a NUL byte in its first line, as shells judge.
bool shell_script(const char* file) {
    const int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char start[128];
    const ssize_t n = read(fd, start, sizeof start);
    close(fd);
    if (n <= 0) return n == 0;  // an empty file is an empty script
    for (ssize_t i = 0; i < n && start[i] != '\n'; ++i) {
        if (start[i] == '\0') return false;
    }
    return true;
}

// A kill that fails finds the group gone, which the next waitpid sees.
void continue_child(pid_t child) {
    give_terminal_to(child);
    kill(-child, SIGCONT);
}

// Where the spawn cannot close them itself: every descriptor above the standard streams
// closes on exec. A descriptor that is not open fails F_GETFD and is passed over.
void close_others_on_exec() {
    long limit = sysconf(_SC_OPEN_MAX);
    if (limit < 0 || limit > 65536) limit = 65536;
    for (int fd = 3; fd < limit; ++fd) {
        const int fd_flags = fcntl(fd, F_GETFD);
        if (fd_flags >= 0) fcntl(fd, F_SETFD, fd_flags | FD_CLOEXEC);
    }
}

}  // namespace

void ChildProgram::prepare(const struct sigaction (&found)[NSIG], const sigset_t& found_mask) {
    // Only the standard streams pass to the child: closed by the spawn's actions where the C
    // library has them, else marked close-on-exec before each launch. Without actions at all
    // (no memory for them) the spawn runs without.
    actions_ready_ = posix_spawn_file_actions_init(&actions_) == 0;
#if defined(__APPLE__)
    others_closed_ = actions_ready_;
    for (int fd = 0; fd <= 2 && others_closed_; ++fd) {
        others_closed_ = posix_spawn_file_actions_addinherit_np(&actions_, fd) == 0;
    }
#elif VSF_GLIBC_AT_LEAST(2, 34)
    others_closed_ = actions_ready_ && posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0;
#endif
#if VSF_GLIBC_AT_LEAST(2, 35)
    // The child takes the foreground itself before it runs, so its first read never finds it
    // in the background.
    // Not on a terminal that is not the presenter's controlling terminal (setsid -w vsf), which
    // has no foreground to take, and where the spawn would fail for it.
    child_takes_terminal_ = tty.controlling && actions_ready_ &&
                            posix_spawn_file_actions_addtcsetpgrp_np(&actions_, in_fd) == 0;
#endif
#if defined(__linux__) && !VSF_POSIX_PORTABLE
    // What the child leaves behind when it ends is adopted by the presenter rather than by
    // init, so that its end is seen (and reaped) at once when the child's group is ended. Where
    // that fails, end_group still sees the group go; only its orphans are reaped by init.
    // Elsewhere there is no such call: the leftovers are found through the child's process
    // group alone, and init reaps them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
    stops_ignored_ = found[SIGTSTP].sa_handler == SIG_IGN;
    sigemptyset(&defaults_);
    for (int sig = 1; sig < NSIG; ++sig) {
        // What was ignored at start-up stays ignored; everything else gets its default.
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        if (found[sig].sa_handler != SIG_IGN) sigaddset(&defaults_, sig);
    }
    mask_ = found_mask;
}

void ChildProgram::run(std::string_view path, std::string_view parameters,
                       void (*interrupted)(void*), void* context) const {
    char file[96];
    std::size_t n = 0;
    if (path.find('/') == std::string_view::npos) {
        file[n++] = '.';
        file[n++] = '/';
    }
    for (char c : path.substr(0, sizeof file - 3)) file[n++] = c;
    file[n] = '\0';

    // An empty parameter line gives no arguments.
    char line[128];
    const std::size_t line_length = parameters.copy(line, sizeof line - 1);
    line[line_length] = '\0';
    // Room in front for the shell, should the file need one.
    char* args[67];
    args[0] = nullptr;
    char** argv = args + 1;
    int argc = 0;
    argv[argc++] = file;
    for (std::size_t i = 0; i < line_length && argc < 65;) {
        while (i < line_length && (line[i] == ' ' || line[i] == '\t')) line[i++] = '\0';
        if (i >= line_length) break;
        argv[argc++] = line + i;
        while (i < line_length && line[i] != ' ' && line[i] != '\t') ++i;
    }
    argv[argc] = nullptr;

    pid_t child = -1;
    int ending = 0;
    if (spawn(file, argv, child)) {
        tty.child_group = child;
        if (!child_takes_terminal_) {
            // The spawn already made the group (POSIX_SPAWN_SETPGROUP); set here too, as a
            // shell does, so that it stands before the terminal goes to it. It fails only
            // once the child has run exec or is gone, when the group stands or does not matter.
            setpgid(child, child);
            give_terminal_to(child);
        }
        for (;;) {
            if (tty.ending_signal != 0) {
                ending = tty.ending_signal;
                break;
            }
            if (tty.got_stop) {
                // A stop sent to the presenter is meant for the job: the child stops, and the
                // presenter along with it below.
                tty.got_stop = 0;
                kill(-child, SIGTSTP);  // a group gone is seen by the waitpid below
            }
            int status = 0;
            const pid_t r = waitpid(child, &status, WNOHANG | WUNTRACED);
            if (r == child && WIFSTOPPED(status)) {
                const int sig = WSTOPSIG(status);
                if (sig == SIGTTIN || sig == SIGTTOU) {
                    // It touched the terminal before it had the foreground.
                    continue_child(child);
                } else {
                    stop_along(child);
                }
                continue;
            }
            if (r == child || (r < 0 && errno != EINTR)) break;
            wait_for_wake();
            interrupted(context);
        }
    }
    // A start failure (not found, not executable, a binary of another system) shows nothing.
    // A signal passed on goes to the whole group; otherwise only what the child left is there.
    end_group(child, ending != 0 ? ending : SIGHUP, child_grace_ms);
    tty.child_group = 0;
    take_terminal_from(child);
}

bool ChildProgram::spawn(char* file, char** argv, pid_t& child) const {
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return false;  // no memory: as a start failure
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP;
#if defined(__APPLE__)
    if (others_closed_) flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
    if (!others_closed_) close_others_on_exec();
    // These fail only for values out of range (EINVAL), which they are not.
    posix_spawnattr_setsigdefault(&attributes, &defaults_);
    posix_spawnattr_setsigmask(&attributes, &mask_);
    posix_spawnattr_setpgroup(&attributes, 0);  // a group of its own, led by the child
    posix_spawnattr_setflags(&attributes, flags);
    const posix_spawn_file_actions_t* actions = actions_ready_ ? &actions_ : nullptr;
    int failed = posix_spawn(&child, file, actions, &attributes, argv, environ);
    if (failed == ENOEXEC && shell_script(file)) {
        // The file's own path as the script, so still no search path is looked in.
        char shell[] = "/bin/sh";
        argv[-1] = shell;
        failed = posix_spawn(&child, shell, actions, &attributes, argv - 1, environ);
    }
    posix_spawnattr_destroy(&attributes);
    return failed == 0;
}

void ChildProgram::stop_along(pid_t child) const {
    // The terminal goes back as found (the shell may not restore it), then the presenter stops.
    give_terminal_to(getpgrp());
    struct termios child_settings;
    const bool have_settings = tcgetattr(in_fd, &child_settings) == 0;
    const int child_in_flags = fcntl(in_fd, F_GETFL);
    const int child_out_flags = fcntl(out_fd, F_GETFL);
    set_settings(tty.original_settings);
    restore_file_flags();
    if (!stops_ignored_) {
        // sigaction fails only for a signal number out of range.
        struct sigaction ours;
        sigaction(SIGTSTP, nullptr, &ours);
        stop_now();
        sigaction(SIGTSTP, &ours, nullptr);
    }
    // Continued, or never stopped where nobody could continue it (stops ignored, or no shell
    // above the presenter's group). Setting the child's settings back waits, stopped by
    // SIGTTOU, until the presenter is in the foreground again.
    tty.got_stop = 0;
    tty.got_continue = 0;
    // Ended from the shell while stopped (its kill sends a continue along): the shell has the
    // terminal, and the child's group is ended next.
    if (tty.ending_signal != 0) return;
    if (have_settings) set_settings(child_settings);
    // F_SETFL fails only for a descriptor that is not open, which the standard streams are.
    if (child_in_flags >= 0) fcntl(in_fd, F_SETFL, child_in_flags);
    if (child_out_flags >= 0) fcntl(out_fd, F_SETFL, child_out_flags);
    continue_child(child);
}

}  // namespace vsf
