// The portable wait: pselect against the absolute deadline, the time left taken again from
// CLOCK_MONOTONIC after every wake. Only what macOS 11 and FreeBSD 13 have: no timerfd, no
// ppoll, and no poll, which macOS does not support on terminal devices.
#include <errno.h>
#include <fcntl.h>
#include <sys/select.h>
#include <time.h>

#include <cstdint>

#include "console/posix/event_wait.h"

namespace vsf::posix {

int64_t monotonic_ns() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

namespace {

// A descriptor at or above FD_SETSIZE cannot be put in a set: it is not watched (the wake-up
// pipe is opened at start-up, among the first descriptors, and the terminal is 0 and 1).
int watch(int fd, fd_set& set, int top) {
    if (fd < 0 || fd >= FD_SETSIZE) return top;
    FD_SET(fd, &set);
    return fd > top ? fd : top;
}

struct timespec span_of(int64_t ns) {
    return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// A relative timeout ends late by the kernel's slack, which grows with its length (a
// thousandth of it on Linux, five thousandths for a niced process; macOS coalesces timers
// likewise): 0.25 ms at most up to this length, which also covers the prompt's blink, so that
// it costs one wake-up. A longer wait (a hold of seconds, 3 ms late) ends short of the deadline
// by more than its slack, and what is left is waited again, whose slack is some microseconds.
constexpr int64_t split_above_ns = 250'000'000;
int64_t first_leg(int64_t left) {
    return left > split_above_ns ? left - left / 128 - 100'000 : left;
}

}  // namespace

Woken SelectWait::wait(int wake_fd, int in_fd, int64_t deadline) {
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        const int top = watch(in_fd, readable, watch(wake_fd, readable, -1));
        struct timespec span = {};
        if (deadline >= 0) {
            const int64_t left = deadline - monotonic_ns();
            span = span_of(left > 0 ? first_leg(left) : 0);
        }
        // No signal mask of its own: the wake-up pipe ends the wait for a signal that lands
        // just before it, as it does for ppoll.
        const int ready =
            pselect(top + 1, &readable, nullptr, nullptr, deadline >= 0 ? &span : nullptr, nullptr);
        Woken woken;
        if (ready > 0) {
            woken.wake = wake_fd >= 0 && wake_fd < FD_SETSIZE && FD_ISSET(wake_fd, &readable);
            woken.input = in_fd >= 0 && in_fd < FD_SETSIZE && FD_ISSET(in_fd, &readable);
            return woken;
        }
        if (ready < 0) {
            // A signal (EINTR): the caller looks at what the handlers noted. A descriptor that
            // is no longer open (EBADF) can only be the input: it is gone, as poll's POLLNVAL.
            if (errno == EBADF && in_fd >= 0 && fcntl(in_fd, F_GETFD) < 0) woken.input_gone = true;
            return woken;
        }
        // Timed out: at the deadline, or short of it on purpose, or early as a system may wake;
        // then the rest is waited.
        if (deadline < 0 || monotonic_ns() >= deadline) return woken;
    }
}

bool SelectWait::readable_now(int fd) {
    fd_set readable;
    FD_ZERO(&readable);
    const int top = watch(fd, readable, -1);
    if (top < 0) return false;
    struct timespec none = {0, 0};
    return pselect(top + 1, &readable, nullptr, nullptr, &none, nullptr) > 0;
}

bool SelectWait::wait_writable(int fd, int wake_fd, int64_t deadline) {
    fd_set writable, readable;
    FD_ZERO(&writable);
    FD_ZERO(&readable);
    int top = watch(fd, writable, -1);
    top = watch(wake_fd, readable, top);
    struct timespec span = {};
    if (deadline >= 0) {
        const int64_t left = deadline - monotonic_ns();
        span = span_of(left > 0 ? left : 0);
    }
    const int ready =
        pselect(top + 1, &readable, &writable, nullptr, deadline >= 0 ? &span : nullptr, nullptr);
    return ready > 0 && wake_fd >= 0 && wake_fd < FD_SETSIZE && FD_ISSET(wake_fd, &readable);
}

}  // namespace vsf::posix
