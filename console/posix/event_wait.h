// The I/O loop's one blocking primitive: wait until an absolute deadline on CLOCK_MONOTONIC for
// the wake-up pipe (the signals, the sound device), the terminal's input, or a signal. Two
// implementations, each in a file of its own:
// - TimerfdWait (event_wait_linux.cpp, Linux): a timer armed to the deadline, with ppoll;
// - SelectWait (event_wait_portable.cpp, every POSIX system): pselect against the deadline,
//   re-armed after every wake. macOS's poll does not work on terminal devices, and macOS has
//   neither timerfd nor ppoll, so this path uses none of them.
// EventWait is the one the system takes; -DVSF_POSIX_PORTABLE=ON takes the portable one on Linux
// too. Neither allocates, and both leave the signal mask as it is: a handler writes a byte to the
// wake-up pipe, so a signal that lands just before a wait still ends it.
#pragma once

#include <cstdint>

namespace vsf::posix {

// The monotonic clock in nanoseconds; CLOCK_MONOTONIC is always there, so it cannot fail.
int64_t monotonic_ns();

// What ended a wait. All false: the deadline came, or a signal (EINTR).
struct Woken {
    bool wake = false;        // the wake-up pipe is readable
    bool input = false;       // the input has bytes (or an end of file) to read
    bool input_gone = false;  // the input hung up or failed without being readable
};

class SelectWait {
  public:
    // Waits until deadline (monotonic ns; -1: none; at or before now it only looks), until
    // wake_fd or in_fd is readable, or a signal comes. A descriptor of -1 is not watched. It
    // never returns early for the deadline's sake.
    Woken wait(int wake_fd, int in_fd, int64_t deadline);
    // Whether fd has something to read now; never blocks.
    static bool readable_now(int fd);
    // Waits until fd takes more output, wake_fd is readable (then it is drained by the caller),
    // a signal comes, or deadline passes (-1: none). True when wake_fd was readable.
    static bool wait_writable(int fd, int wake_fd, int64_t deadline);
};

#if defined(__linux__)
class TimerfdWait {
  public:
    TimerfdWait() = default;
    TimerfdWait(const TimerfdWait&) = delete;
    TimerfdWait& operator=(const TimerfdWait&) = delete;
    ~TimerfdWait();
    Woken wait(int wake_fd, int in_fd, int64_t deadline);
    static bool readable_now(int fd);
    static bool wait_writable(int fd, int wake_fd, int64_t deadline);

  private:
    int timer_fd_ = -1;  // made at the first wait; -1 where it cannot be, and ppoll times out
};
#endif

#if defined(__linux__) && !VSF_POSIX_PORTABLE
using EventWait = TimerfdWait;
inline constexpr bool portable_wait = false;
#else
using EventWait = SelectWait;
inline constexpr bool portable_wait = true;
#endif

}  // namespace vsf::posix
