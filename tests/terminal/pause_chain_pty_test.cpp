// The real terminal backend on a pseudo-terminal, through a long stretch of the credits' pauses,
// against the headless clock (which advances by exactly each pause's length): no pause ends
// before its place on that clock, and frames that each cost a few milliseconds to draw do not
// push the stretch back by their cost, as they would if each pause ran from its own start.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/posix/terminal_console.h"
#include "draw/draw_params.h"
#include "screens/screens.h"

namespace vsf {
namespace {

constexpr int pauses = 40;  // 5.8 s of the credits: holds, a handle typed, a blink
constexpr int64_t frame_cost_ns = 10'000'000;

int64_t now_ns() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The real backend, each frame made dearer by frame_cost_ns, each pause's end noted; after
// `pauses` of them the results go to the pipe as "ms end_ns" lines, times from the first
// pause's start. A pause only moves the deadline on: whatever shows or reads something next
// waits it out, so its end is when the next write, Ctrl-Break check or key check returns.
class Recording final : public ConsoleBackend {
  public:
    Recording(ConsoleBackend& real, int out) : real_(real), out_(out) {}
    void start(ConsoleState& s) override { real_.start(s); }
    void catch_up() override {
        real_.catch_up();
        waited();
    }
    bool write_ok() override {
        const bool ok = real_.write_ok();
        waited();
        return ok;
    }
    void present(const ConsoleState& s) override {
        real_.present(s);
        const struct timespec cost = {0, frame_cost_ns};
        nanosleep(&cost, nullptr);
    }
    void pause(uint16_t ms) override {
        if (lengths_.empty()) start_ns_ = now_ns();
        real_.pause(ms);
        lengths_.push_back(ms);
    }
    bool key_available() override {
        const bool available = real_.key_available();
        waited();
        return available;
    }
    void wait_for_key_or_break() override { real_.wait_for_key_or_break(); }
    KeyEvent take_key() override { return real_.take_key(); }
    bool break_pending() override {
        const bool pending = real_.break_pending();
        waited();
        return pending;
    }
    void drop_keys() override { real_.drop_keys(); }
    void key_read() override { real_.key_read(); }
    void wrote() override { real_.wrote(); }
    void sound(uint32_t hz) override { real_.sound(hz); }
    void swap_vectors() override { real_.swap_vectors(); }
    void run_program(std::string_view p, std::string_view a, const ConsoleState& s) override {
        real_.run_program(p, a, s);
    }
    [[noreturn]] void exit_process(int code, const ConsoleState& s) override {
        real_.exit_process(code, s);
        _exit(code);
    }

  private:
    // The pauses before now have been waited out.
    void waited() {
        while (ends_.size() < lengths_.size()) ends_.push_back(now_ns() - start_ns_);
        if (ends_.size() < pauses) return;
        std::string text;
        for (std::size_t i = 0; i < pauses; ++i) {
            text += std::to_string(lengths_[i]) + " " + std::to_string(ends_[i]) + "\n";
        }
        [[maybe_unused]] const ssize_t n = write(out_, text.data(), text.size());
        _exit(0);
    }

    ConsoleBackend& real_;
    int out_;
    int64_t start_ns_ = 0;
    std::vector<uint16_t> lengths_;
    std::vector<int64_t> ends_;
};

TEST(PauseChain, ALongStretchOfTheCreditsKeepsTheHeadlessClockThoughEveryFrameCostsTime) {
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(result[0]);
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        unsetenv("SDL_AUDIODRIVER");
        Recording backend(open_terminal_console(), result[1]);
        console_startup(backend);
        draw_params.light_colour = 15;
        draw_params.dark_colour = 8;
        show_credits();
        _exit(3);  // the credits ended before the stretch did
    }
    close(result[1]);
    std::string text;
    for (bool open = true; open;) {
        struct pollfd fds[2] = {{master, POLLIN, 0}, {result[0], POLLIN, 0}};
        if (poll(fds, 2, 30000) <= 0) break;
        char buffer[8192];
        if (fds[0].revents & POLLIN) [[maybe_unused]]
            ssize_t n = read(master, buffer, sizeof buffer);
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = read(result[0], buffer, sizeof buffer);
            if (n <= 0) open = false;
            if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    int status = -1;
    waitpid(child, &status, 0);
    close(master);
    close(result[0]);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    int64_t headless_ns = 0;
    int count = 0;
    int early = 0;
    int64_t last_end = 0;
    for (std::size_t at = 0; at < text.size();) {
        unsigned ms = 0;
        long long end = 0;
        if (std::sscanf(text.c_str() + at, "%u %lld", &ms, &end) != 2) break;
        headless_ns += int64_t{ms} * 1'000'000;
        if (end < headless_ns) ++early;
        last_end = end;
        ++count;
        at = text.find('\n', at) + 1;
    }
    ASSERT_EQ(count, pauses);
    EXPECT_EQ(early, 0) << "pauses that ended before their time on the headless clock";
    // Over the stretch the frames cost 10 ms at every present, 400 ms at the very least (about
    // 700 ms behind for pauses that each run from their own start); a timeline chained from
    // deadline to deadline makes it up within each pause. The bound leaves room for a busy
    // machine's stalls, each over 50 ms of which starts the chain afresh.
    EXPECT_LT(last_end - headless_ns, 250'000'000)
        << "the stretch took " << last_end / 1e6 << " ms against " << headless_ns / 1e6
        << " ms headless";
}

}  // namespace
}  // namespace vsf
