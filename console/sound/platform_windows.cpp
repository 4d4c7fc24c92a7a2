// The SDL speaker's system calls on Windows: standard error through NUL, and a thread's CPU
// time from GetThreadTimes.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>

#include "console/sound/platform.h"

namespace vsf::sound::platform {

int quiet_stderr() {
    const int saved = _dup(2);
    const int null = _open("NUL", _O_WRONLY);
    // A _dup2 that fails leaves standard error where it was: the audio libraries' messages may
    // then show, and nothing else goes wrong.
    if (saved >= 0 && null >= 0) _dup2(null, 2);
    if (null >= 0) _close(null);
    return saved;
}

void restore_stderr(int saved) {
    if (saved < 0) return;
    _dup2(saved, 2);
    _close(saved);
}

void wake(int fd) {
    const char byte = 0;
    // A full pipe already holds a wake-up, and a closed one has no reader to wake.
    [[maybe_unused]] const int n = _write(fd, &byte, 1);
}

int64_t this_thread_cpu_clock() {
    // A real handle to this thread, which the benchmarks read from another thread; it lives as
    // long as the process (there is one audio thread per device opened).
    HANDLE thread = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread,
                         THREAD_QUERY_LIMITED_INFORMATION, FALSE, 0)) {
        return -1;
    }
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(thread));
}

int64_t thread_cpu_ns(int64_t clock) {
    if (clock == -1) return -1;
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(reinterpret_cast<HANDLE>(static_cast<intptr_t>(clock)), &created, &ended,
                        &kernel, &user)) {
        return -1;
    }
    auto ticks = [](FILETIME t) {
        return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) |
                                    t.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) * 100;  // 100 ns units
}

}  // namespace vsf::sound::platform
