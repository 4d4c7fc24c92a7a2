// The SDL speaker's system calls on POSIX systems: standard error through the null device, and
// a thread's CPU-time clock.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

#include "console/sound/platform.h"

namespace vsf::sound::platform {

int quiet_stderr() {
    const int saved = dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // A dup2 that fails leaves standard error where it was: the audio libraries' messages may
    // then show, and nothing else goes wrong.
    if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
    return saved;
}

void restore_stderr(int saved) {
    if (saved < 0) return;
    // Onto the standard error number, from a descriptor that is open: it cannot fail.
    dup2(saved, STDERR_FILENO);
    ::close(saved);
}

void* open_library(const char* name) {
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void* library_symbol(void* library, const char* name) {
    return dlsym(library, name);
}

void close_library(void* library) {
    // A library that will not go stays loaded, unused: nothing else depends on it.
    dlclose(library);
}

bool path_exists(const char* path) {
    struct stat s;
    return stat(path, &s) == 0;
}

void wake(int fd) {
    const char byte = 0;
    // A full pipe already holds a wake-up, and a closed one has no reader to wake.
    [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
}

int64_t this_thread_cpu_clock() {
#if defined(__APPLE__) || VSF_POSIX_PORTABLE
    // macOS has no pthread_getcpuclockid (its clocks read only the calling thread's time), and
    // the portable build takes what macOS has: no figure, as platform.h allows.
    return -1;
#else
    clockid_t clock = -1;
    if (pthread_getcpuclockid(pthread_self(), &clock) != 0) return -1;
    return static_cast<int64_t>(clock);
#endif
}

int64_t thread_cpu_ns(int64_t clock) {
    timespec cpu{};
    if (clock == -1 || clock_gettime(static_cast<clockid_t>(clock), &cpu) != 0) return -1;
    return int64_t{cpu.tv_sec} * 1000000000 + cpu.tv_nsec;
}

}  // namespace vsf::sound::platform
