#include "console/terminal/child_program.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>

extern char** environ;

namespace vsf {

void ChildProgram::prepare(const struct sigaction (&found)[NSIG], const sigset_t& found_mask) {
    // Only the standard streams pass to the child.
    posix_spawn_file_actions_init(&actions_);
#if defined(__APPLE__)
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addinherit_np(&actions_, fd);
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
#endif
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
    char* argv[66];
    int argc = 0;
    argv[argc++] = file;
    for (std::size_t i = 0; i < line_length && argc < 65;) {
        while (i < line_length && (line[i] == ' ' || line[i] == '\t')) line[i++] = '\0';
        if (i >= line_length) break;
        argv[argc++] = line + i;
        while (i < line_length && line[i] != ' ' && line[i] != '\t') ++i;
    }
    argv[argc] = nullptr;

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#if defined(__APPLE__)
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#elif !(defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34)))
    // No close-from action: every descriptor above the standard streams closes on exec.
    {
        long limit = sysconf(_SC_OPEN_MAX);
        if (limit < 0 || limit > 65536) limit = 65536;
        for (int fd = 3; fd < limit; ++fd) {
            const int fd_flags = fcntl(fd, F_GETFD);
            if (fd_flags >= 0) fcntl(fd, F_SETFD, fd_flags | FD_CLOEXEC);
        }
    }
#endif
    posix_spawnattr_setsigdefault(&attributes, &defaults_);
    posix_spawnattr_setsigmask(&attributes, &mask_);
    posix_spawnattr_setflags(&attributes, flags);

    pid_t child = -1;
    const int failed = posix_spawn(&child, file, &actions_, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (failed == 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) interrupted(context);
    }
    // A start failure (not found, not executable, no format the system runs) shows nothing.
}

}  // namespace vsf
