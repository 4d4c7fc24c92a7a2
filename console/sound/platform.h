// What the SDL speaker needs from the operating system beyond SDL: one definition per platform
// (platform_posix.cpp), chosen by CMakeLists.txt, so that the rest of the sound code makes no
// system call of its own.
#pragma once

#include <cstdint>

namespace vsf::sound::platform {

// Sends standard error to the null device and returns a handle to where it went before, for
// restore_stderr; -1 when it could not be saved (it then stays where it is).
int quiet_stderr();
// Puts back the standard error that quiet_stderr saved; nothing for -1.
void restore_stderr(int saved);

// Only where SDL is loaded at run time (VSF_SOUND_DLOPEN), so a build that links SDL need not
// define them: a shared library loaded by its run-time name (nullptr when it cannot be; on
// Windows only from the program's own folder or the system's, never the current one), a symbol
// in it (nullptr when it has none), the library let go again, and (not on Windows, which has
// nothing to look for before loading) whether something (a file, a directory, a device, a
// socket) is at a path.
void* open_library(const char* name);
void* library_symbol(void* library, const char* name);
void close_library(void* library);
bool path_exists(const char* path);

// Writes a byte to the descriptor (a wake-up pipe), ignoring a full one: it is already awake.
// On Windows fd is an event's handle, which is set.
void wake(int fd);

// The calling thread's CPU-time clock, as a handle for thread_cpu_ns; -1 when it has none.
int64_t this_thread_cpu_clock();
// The CPU time in nanoseconds that the thread of that clock has used so far; -1 when it cannot
// be read.
int64_t thread_cpu_ns(int64_t clock);

}  // namespace vsf::sound::platform
