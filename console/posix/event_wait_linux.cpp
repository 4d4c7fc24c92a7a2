// The Linux wait: ppoll with a timer armed to the absolute deadline. A relative timeout wakes
// later the longer it is (3 ms after 3 s); the timer wakes within a fraction of a millisecond of
// the deadline at every length.
#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

#include "console/posix/event_wait.h"

namespace vsf::posix {

TimerfdWait::~TimerfdWait() {
    if (timer_fd_ >= 0) close(timer_fd_);
}

Woken TimerfdWait::wait(int wake_fd, int in_fd, int64_t deadline) {
    struct pollfd fds[3] = {{wake_fd, POLLIN, 0}, {in_fd, POLLIN, 0}, {-1, POLLIN, 0}};
    int64_t wait = -1;
    if (deadline >= 0) {
        wait = deadline - monotonic_ns();
        if (wait < 0) wait = 0;
    }
    if (wait > 0 && timer_fd_ < 0) {
        timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    }
    if (wait > 0 && timer_fd_ >= 0) {
        // Armed again, its expiry count starts afresh: an earlier expiry left unread is gone.
        struct itimerspec at = {};
        at.it_value = {static_cast<time_t>(deadline / 1'000'000'000),
                       static_cast<long>(deadline % 1'000'000'000)};
        if (timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME, &at, nullptr) == 0) {
            fds[2].fd = timer_fd_;
            wait = -1;
        }
    }
    struct timespec span = {static_cast<time_t>(wait / 1'000'000'000),
                            static_cast<long>(wait % 1'000'000'000)};
    // A failed wait is a signal come meanwhile (EINTR): nothing woke, the caller looks at what
    // the handlers noted and at its deadline.
    const int ready = ppoll(fds, 3, wait < 0 ? nullptr : &span, nullptr);
    Woken woken;
    if (ready > 0) {
        woken.wake = (fds[0].revents & POLLIN) != 0;
        woken.input = (fds[1].revents & POLLIN) != 0;
        woken.input_gone = !woken.input && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    return woken;
}

bool TimerfdWait::readable_now(int fd) {
    struct pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

bool TimerfdWait::wait_writable(int fd, int wake_fd, int64_t deadline) {
    struct pollfd p[2] = {{fd, POLLOUT, 0}, {wake_fd, POLLIN, 0}};
    int timeout_ms = -1;
    if (deadline >= 0) {
        const int64_t left = deadline - monotonic_ns();
        timeout_ms = left <= 0 ? 0 : static_cast<int>((left + 999'999) / 1'000'000);
    }
    return poll(p, 2, timeout_ms) > 0 && (p[1].revents & POLLIN) != 0;
}

}  // namespace vsf::posix
