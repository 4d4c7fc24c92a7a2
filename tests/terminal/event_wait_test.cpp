// The I/O loop's wait, both implementations where the system has both: it never ends before its
// deadline, ends at once for the wake-up pipe, the input or a signal, and tells a hung-up input
// from one that has bytes.
#include "console/posix/event_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace vsf::posix {
namespace {

// A pipe whose ends close with the test.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        EXPECT_EQ(pipe(fd), 0);
        for (int end : fd) fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
    }
    ~Pipe() {
        for (int end : fd) {
            if (end >= 0) close(end);
        }
    }
    void put() const { ASSERT_EQ(write(fd[1], "x", 1), 1); }
    void close_writer() {
        close(fd[1]);
        fd[1] = -1;
    }
};

template <typename Wait>
class EventWaitTest : public testing::Test {};

#if defined(__linux__)
using Waits = testing::Types<SelectWait, TimerfdWait>;
#else
using Waits = testing::Types<SelectWait>;
#endif
TYPED_TEST_SUITE(EventWaitTest, Waits);

constexpr int64_t ms = 1'000'000;

TYPED_TEST(EventWaitTest, NeverEndsBeforeTheDeadline) {
    TypeParam waiter;
    Pipe wake, input;
    // Lengths on both sides of where the portable wait splits a wait in two.
    for (const int64_t length : {0 * ms, ms / 2, 1 * ms, 35 * ms, 200 * ms, 400 * ms}) {
        const int64_t start = monotonic_ns();
        const int64_t deadline = start + length;
        int64_t end = start;
        // As the I/O loop waits: again for as long as nothing woke, each time to the same
        // absolute deadline.
        for (int wakes = 0; end < deadline && wakes < 100; ++wakes) {
            const Woken woken = waiter.wait(wake.fd[0], input.fd[0], deadline);
            EXPECT_FALSE(woken.wake || woken.input || woken.input_gone);
            end = monotonic_ns();
        }
        EXPECT_GE(end, deadline) << length / ms << " ms";
        // Not a figure (the benchmarks have those): only that it ends, on a loaded machine.
        EXPECT_LT(end - deadline, 500 * ms) << length / ms << " ms";
    }
}

TYPED_TEST(EventWaitTest, EndsAtOnceForWhatComes) {
    TypeParam waiter;
    struct Case {
        const char* what;
        bool wake, input;
    };
    for (const Case c : {Case{"wake-up pipe", true, false}, Case{"input", false, true},
                         Case{"both", true, true}}) {
        Pipe wake, input;
        if (c.wake) wake.put();
        if (c.input) input.put();
        for (const int64_t deadline : {int64_t{-1}, monotonic_ns() + 10'000 * ms}) {
            const int64_t start = monotonic_ns();
            const Woken woken = waiter.wait(wake.fd[0], input.fd[0], deadline);
            EXPECT_LT(monotonic_ns() - start, 1000 * ms) << c.what;
            EXPECT_EQ(woken.wake, c.wake) << c.what;
            EXPECT_EQ(woken.input, c.input) << c.what;
            EXPECT_FALSE(woken.input_gone) << c.what;
        }
    }
}

TYPED_TEST(EventWaitTest, InputNotWatchedAtMinusOne) {
    TypeParam waiter;
    Pipe wake, input;
    input.put();
    const int64_t deadline = monotonic_ns() + 20 * ms;
    Woken woken;
    while (monotonic_ns() < deadline) woken = waiter.wait(wake.fd[0], -1, deadline);
    EXPECT_FALSE(woken.input || woken.input_gone || woken.wake);
}

TYPED_TEST(EventWaitTest, AHungUpInputEndsTheWait) {
    TypeParam waiter;
    Pipe wake, input;
    input.close_writer();
    const Woken woken = waiter.wait(wake.fd[0], input.fd[0], -1);
    // ppoll says POLLHUP; pselect finds it readable, and the read then sees the end of file.
    EXPECT_TRUE(woken.input || woken.input_gone);
    EXPECT_FALSE(woken.wake);
}

volatile sig_atomic_t signalled = 0;
void note_signal(int) {
    signalled = 1;
}

TYPED_TEST(EventWaitTest, ASignalEndsAWaitWithoutDeadline) {
    // SA_RESTART, as the presenter's handlers have: a wait is still never restarted.
    struct sigaction action, before;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = note_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR2, &action, &before), 0);
    signalled = 0;
    TypeParam waiter;
    Pipe wake, input;
    const pthread_t self = pthread_self();
    std::thread sender([self] {
        struct timespec span = {0, 50'000'000};
        nanosleep(&span, nullptr);
        pthread_kill(self, SIGUSR2);
    });
    const Woken woken = waiter.wait(wake.fd[0], input.fd[0], -1);
    sender.join();
    sigaction(SIGUSR2, &before, nullptr);
    EXPECT_EQ(signalled, 1);
    EXPECT_FALSE(woken.wake || woken.input || woken.input_gone);
}

TYPED_TEST(EventWaitTest, ReadableNowNeverBlocks) {
    Pipe input;
    EXPECT_FALSE(TypeParam::readable_now(input.fd[0]));
    input.put();
    EXPECT_TRUE(TypeParam::readable_now(input.fd[0]));
}

TYPED_TEST(EventWaitTest, WaitWritableOnAFullOutput) {
    Pipe output, wake;
    char block[4096];
    std::memset(block, 'x', sizeof block);
    while (write(output.fd[1], block, sizeof block) > 0) {
    }
    // Full: it waits until the deadline, and no less.
    const int64_t deadline = monotonic_ns() + 30 * ms;
    EXPECT_FALSE(TypeParam::wait_writable(output.fd[1], wake.fd[0], deadline));
    EXPECT_GE(monotonic_ns(), deadline);
    // The wake-up pipe ends it at once, and says so.
    wake.put();
    const int64_t start = monotonic_ns();
    EXPECT_TRUE(TypeParam::wait_writable(output.fd[1], wake.fd[0], -1));
    EXPECT_LT(monotonic_ns() - start, 1000 * ms);
    // Room again: it returns at once.
    char drain[65536];
    while (read(output.fd[0], drain, sizeof drain) > 0) {
    }
    EXPECT_FALSE(TypeParam::wait_writable(output.fd[1], -1, -1));
}

}  // namespace
}  // namespace vsf::posix
