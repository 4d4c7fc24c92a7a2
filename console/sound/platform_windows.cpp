// The SDL speaker's system calls on Windows: standard error through NUL, SDL2.dll loaded beside
// the program, the presenter woken through an event, and a thread's CPU time from
// GetThreadTimes.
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

void* open_library(const char* name) {
    // Beside vsf.exe or in the system's folder, not from the current folder (a downloads folder
    // may hold anything), and with the library's own imports looked for in the same places. A
    // missing or broken library fails quietly: no "System Error" box for a sound left out.
    DWORD old_mode = 0;
    const bool quiet =
        SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
    HMODULE library = LoadLibraryExA(
        name, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (quiet) SetThreadErrorMode(old_mode, nullptr);
    return reinterpret_cast<void*>(library);
}

void* library_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close_library(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

void wake(int fd) {
    // On Windows the presenter waits on handles, not descriptors: fd is an event's handle,
    // which 64-bit Windows keeps within 32 bits.
    SetEvent(reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)));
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
