// Figures of the terminal backend: bytes written for three presenter steps, CPU time per second
// of pause, the error of pause_ms, and the time from a key arriving to the screen update.
//
// The bytes come from the screen encoder on headless frames; the rest from the real backend
// and the built vsf, each in a pseudo-terminal of its own.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/terminal/byte_floor.h"
#include "bench/terminal/screen_steps.h"
#include "console/posix/event_wait.h"
#include "console/posix/terminal_console.h"
#include "console/vt/screen_encoder.h"
#include "console/vt/terminal_family.h"

namespace {

using namespace vsf;

int64_t now_ns() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

double thread_cpu_seconds() {
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

double cpu_seconds() {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A floor beside the encoder's bytes; one above them would be no floor.
void print_floor(const std::size_t bytes[2], const std::size_t floor[2]) {
    std::printf("  %-46s %5zu / %5zu   ratio %.3f / %.3f%s\n", "  its erase-aware floor", floor[0],
                floor[1], static_cast<double>(bytes[0]) / static_cast<double>(floor[0]),
                static_cast<double>(bytes[1]) / static_cast<double>(floor[1]),
                floor[0] > bytes[0] || floor[1] > bytes[1] ? "   (above the bytes: wrong)" : "");
}

// The floor of a frame (byte_floor.h): a first paint when nothing was shown before, else the
// change from the frame before, from what the encoder knows of the pen and cursor.
std::size_t frame_floor(const ConsoleState* before, const ScreenEncoder& encoder,
                        const ConsoleState& frame) {
    const TerminalTraits& traits = encoder.traits();
    return before ? bench::change_floor(before->screen, encoder.known(), frame, traits)
                  : bench::first_paint_floor(frame, traits);
}

void screen_bytes() {
    const std::size_t goals[] = {2970, 128, 43};
    const std::size_t ncurses[] = {4239, 242, 110};
    std::printf("Bytes written (xterm-256color cube / 24-bit colour; goal; ncurses 6):\n");
    int i = 0;
    for (const bench::ScreenStep& step : bench::screen_steps()) {
        std::size_t total[2] = {0, 0}, floor[2] = {0, 0};
        for (int truecolor = 0; truecolor < 2; ++truecolor) {
            ScreenEncoder encoder({truecolor ? ColourMode::truecolor : ColourMode::cube256, true});
            const ConsoleState* shown = nullptr;
            for (const ConsoleState& s : step.before) {
                encoder.frame(s);
                shown = &s;
            }
            for (const ConsoleState& s : step.frames) {
                floor[truecolor] += frame_floor(shown, encoder, s);
                total[truecolor] += encoder.frame(s).size();
                shown = &s;
            }
        }
        std::printf("  %-46s %5zu / %5zu   goal %4zu   ncurses %4zu\n", step.name, total[0],
                    total[1], goals[i], ncurses[i]);
        print_floor(total, floor);
        ++i;
    }
}

// The traits the presenter writes with for a TERM whose entry declares what entry says, in a
// UTF-8 locale, outside tmux and GNU screen, before any answer of the terminal.
TerminalTraits traits_of(std::string_view term, const TerminfoEntry& entry) {
    return apply_entry(terminal_family(term, "", false, true, false), term, entry, false).traits;
}

// The first paint of the main screen per set of sequences the terminal has, each beside the
// floor for that same set. The entries' rows are those of ncurses' database (infocmp -1):
// xterm-256color has bce, ech, hpa, el, 256 colours, am with rmam and ich; vt102 el, am and
// rmam alone; eterm-color (Emacs' terminal) el, eight colours, am without rmam, and ich.
void first_paint_sets() {
    const auto steps = bench::screen_steps();
    if (steps.empty() || !steps.front().before.empty() || steps.front().frames.size() != 1) return;
    const ConsoleState& screen = steps.front().frames.front();
    const TerminalTraits xterm =
        traits_of("xterm-256color", {true, true, true, true, true, 256, true, true, true});
    TerminalTraits no_bce = xterm, no_ech = xterm, no_cha = xterm, eight = xterm;
    no_bce.erase_in_background = false;
    no_ech.erase_characters = false;
    no_cha.column_absolute = false;
    eight.colour = ColourMode::basic8;
    const struct {
        const char* name;
        TerminalTraits traits;
    } sets[] = {
        {"xterm-256color", xterm},
        {"no bce (erase in the terminal's own colour)", no_bce},
        {"no ECH", no_ech},
        {"no CHA", no_cha},
        {"8 colours, bright as bold", eight},
        {"vt102", traits_of("vt102", {true, false, false, false, true, -1, true, true, false})},
        {"eterm-color",
         traits_of("eterm-color", {true, false, false, false, true, 8, true, false, true})},
    };
    std::printf("First paint of the main screen per set of sequences (bytes / floor):\n");
    for (const auto& set : sets) {
        ScreenEncoder encoder(set.traits);
        const std::size_t floor = bench::first_paint_floor(screen, set.traits);
        const std::size_t bytes = encoder.frame(screen).size();
        std::printf("  %-46s %5zu / %5zu   ratio %.3f%s\n", set.name, bytes, floor,
                    static_cast<double>(bytes) / static_cast<double>(floor),
                    floor > bytes ? "   (floor above the bytes: wrong)" : "");
    }
}

// Every frame of the whole credits (no key), as the encoder writes them after the about menu:
// the bytes of the frames that draw one letter in, the handles' letters typed one by one, each
// beside its floor; and the intro card, the first frame of every run, against its floor.
void credits_letters() {
    const auto frames = bench::credits_frames();
    if (frames.empty()) return;
    std::size_t card[2], card_floor[2];
    for (int truecolor = 0; truecolor < 2; ++truecolor) {
        const ColourMode mode = truecolor ? ColourMode::truecolor : ColourMode::cube256;
        ScreenEncoder card_encoder({mode, true});
        card_floor[truecolor] = frame_floor(nullptr, card_encoder, frames.front().state);
        card[truecolor] = card_encoder.frame(frames.front().state).size();
    }
    std::printf("  %-46s %5zu / %5zu\n", "first paint of the intro card", card[0], card[1]);
    print_floor(card, card_floor);
    ScreenEncoder encoder({ColourMode::cube256, true});
    std::vector<std::size_t> sizes, floors;
    const ConsoleState* shown = nullptr;
    std::size_t above = 0;
    for (const bench::CreditsFrame& f : frames) {
        const std::size_t floor = f.letter_typed ? frame_floor(shown, encoder, f.state) : 0;
        const std::size_t n = encoder.frame(f.state).size();
        if (f.letter_typed) {
            sizes.push_back(n);
            floors.push_back(floor);
            if (floor > n) ++above;
        }
        shown = &f.state;
    }
    if (sizes.empty()) return;
    std::sort(sizes.begin(), sizes.end());
    std::sort(floors.begin(), floors.end());
    std::printf("  %-46s %5zu (median of %zu; %zu to %zu)\n", "a typed credits letter, every one",
                sizes[sizes.size() / 2], sizes.size(), sizes.front(), sizes.back());
    std::printf("  %-46s %5zu (median; %zu to %zu)%s\n", "  their floors",
                floors[floors.size() / 2], floors.front(), floors.back(),
                above ? "   (some above the bytes: wrong)" : "");
}

// A pseudo-terminal whose master the parent drains.
struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slave = ptsname(master);
        struct winsize size = {};
        size.ws_col = 80;
        size.ws_row = 25;
        ioctl(master, TIOCSWINSZ, &size);
        fcntl(master, F_SETFD, FD_CLOEXEC);
    }
    // In the child: the pty becomes the controlling terminal and the standard streams.
    void become_terminal() const {
        setsid();
        const int fd = open(slave.c_str(), O_RDWR);
        ioctl(fd, TIOCSCTTY, 0);
        dup2(fd, 0);
        dup2(fd, 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);  // the figures are those of a UTF-8 terminal
        unsetenv("COLORTERM");
    }
    // Reads what is there within ms; returns the bytes read.
    std::size_t drain(int ms, std::string* into = nullptr) const {
        std::size_t total = 0;
        struct pollfd p = {master, POLLIN, 0};
        while (poll(&p, 1, ms) > 0) {
            char buffer[8192];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            if (into) into->append(buffer, static_cast<std::size_t>(n));
            total += static_cast<std::size_t>(n);
            ms = 0;
        }
        return total;
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The real backend in a pty: CPU per second of pause and the error of each pause.
void pauses() {
    Pty pty;
    int result[2];
    if (pipe(result) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
        close(result[0]);
        pty.become_terminal();
        ConsoleBackend& backend = open_terminal_console();
        ConsoleState state;
        backend.start(state);
        backend.present(state);
        const double cpu_before = cpu_seconds();
        const double thread_before = thread_cpu_seconds();
        const int64_t wall_before = now_ns();
        // A pause only moves the deadline on: whatever shows or reads something next waits it
        // out, here a look at the keyboard, as the key prompt's loop makes.
        for (int i = 0; i < 3; ++i) backend.pause(1000);
        backend.key_available();
        const double wall = (now_ns() - wall_before) / 1e9;
        const double cpu_per_second = (cpu_seconds() - cpu_before) / wall;
        const double thread_per_second = (thread_cpu_seconds() - thread_before) / wall;
        std::vector<double> errors;
        double worst = 0;
        for (const int ms : {1, 5, 35, 100, 200}) {
            for (int i = 0; i < 12; ++i) {
                const int64_t start = now_ns();
                backend.pause(static_cast<uint16_t>(ms));
                backend.key_available();
                const double error = (now_ns() - start) / 1e6 - ms;
                errors.push_back(error);
                worst = std::max(worst, std::abs(error));
            }
        }
        char line[160];
        const int n =
            std::snprintf(line, sizeof line, "%.3f %.3f %.3f %.3f %zu\n", thread_per_second * 1e3,
                          cpu_per_second * 1e3, median(errors), worst, errors.size());
        if (write(result[1], line, static_cast<std::size_t>(n)) < 0) _exit(1);
        _exit(0);
    }
    close(result[1]);
    std::string text;
    for (;;) {
        pty.drain(50);
        char buffer[256];
        struct pollfd p = {result[0], POLLIN, 0};
        if (poll(&p, 1, 0) > 0) {
            const ssize_t n = read(result[0], buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        int status;
        if (waitpid(child, &status, WNOHANG) == child) {
            while (true) {
                const ssize_t n = read(result[0], buffer, sizeof buffer);
                if (n <= 0) break;
                text.append(buffer, static_cast<std::size_t>(n));
            }
            break;
        }
    }
    double thread_ms = 0, cpu_ms = 0, median_error = 0, worst = 0;
    std::size_t count = 0;
    if (std::sscanf(text.c_str(), "%lf %lf %lf %lf %zu", &thread_ms, &cpu_ms, &median_error, &worst,
                    &count) == 5) {
        std::printf("Pause (real backend in a pty):\n");
        std::printf("  CPU per second of pause, presenter  %8.3f ms   goal < 1 ms\n", thread_ms);
        std::printf("  CPU per second of pause, process    %8.3f ms   (with the audio thread)\n",
                    cpu_ms);
        std::printf("  pause_ms error, median of %zu        %8.3f ms   goal < 1 ms\n", count,
                    median_error);
        std::printf("  pause_ms error, worst                %8.3f ms\n", worst);
    } else {
        std::printf("Pause: no figures (%s)\n", text.c_str());
    }
}

// The two waits of the POSIX console side by side in one run (Linux's timer armed to the
// deadline, and the portable pselect one that macOS and the BSDs take): 60 pauses of 1 to 200 ms
// each from its own start, how late each ends, how many wake-ups it took; and the same 60 as one
// chain on an absolute timeline, as the credits run, where only the last one's lateness shows.
template <typename Wait>
void wait_figures(const char* name) {
    Wait waiter;
    int wake[2];
    if (pipe(wake) != 0) return;
    std::vector<double> late;
    int early = 0;
    const auto wait_until = [&](int64_t deadline) {
        while (now_ns() < deadline) waiter.wait(wake[0], -1, deadline);
    };
    // Each time the thread slept and was woken is a voluntary switch, the waits' own included.
    const auto sleeps = [] {
        struct rusage u;
        getrusage(RUSAGE_THREAD, &u);
        return u.ru_nvcsw;
    };
    const long sleeps_before = sleeps();
    const int lengths[] = {1, 5, 35, 100, 200};
    for (int i = 0; i < 60; ++i) {
        const int ms = lengths[i % 5];
        const int64_t deadline = now_ns() + ms * int64_t{1'000'000};
        wait_until(deadline);
        const double error = (now_ns() - deadline) / 1e6;
        if (error < 0) ++early;
        late.push_back(error);
    }
    const int64_t chain_start = now_ns();
    int64_t chain_deadline = chain_start;
    for (int i = 0; i < 60; ++i) {
        chain_deadline += lengths[i % 5] * int64_t{1'000'000};
        wait_until(chain_deadline);
    }
    const double chain_error = (now_ns() - chain_deadline) / 1e6;
    const long wakes = sleeps() - sleeps_before;
    close(wake[0]);
    close(wake[1]);
    std::printf(
        "  %-34s late by %6.3f ms median, %6.3f ms worst; %d early; %.2f wake-ups a "
        "pause; a chain of 60 (%.0f ms) %+.3f ms\n",
        name, median(late), *std::max_element(late.begin(), late.end()), early,
        static_cast<double>(wakes) / 120.0, (chain_deadline - chain_start) / 1e6, chain_error);
}

// The built vsf in a pty: from a typed key to the first byte of the screen update.
void key_latency() {
    Pty pty;
    const pid_t child = fork();
    if (child == 0) {
        pty.become_terminal();
        execl(VSF_BINARY, VSF_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    // The main menu is up once "QUIT TO DOS" is drawn and the output settles.
    std::string seen;
    const int64_t give_up = now_ns() + 10'000'000'000;
    while (seen.find("QUIT TO DOS") == std::string::npos && now_ns() < give_up) {
        pty.drain(100, &seen);
    }
    pty.drain(300);
    std::vector<double> latencies;
    for (int i = 0; i < 40; ++i) {
        // "M" and "K" are the codes of Right and Left: one read each, one click.
        const char key = i % 2 ? 'K' : 'M';
        const int64_t typed = now_ns();
        if (write(pty.master, &key, 1) != 1) break;
        struct pollfd p = {pty.master, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) break;
        latencies.push_back((now_ns() - typed) / 1e6);
        pty.drain(60);
    }
    const char quit = 27;
    if (write(pty.master, &quit, 1) != 1) kill(child, SIGTERM);
    pty.drain(300);
    waitpid(child, nullptr, 0);
    if (latencies.empty()) {
        std::printf("Key to screen: no figures\n");
        return;
    }
    std::printf("Key to screen (vsf in a pty, %zu keys; includes the menu's 5 ms key click):\n",
                latencies.size());
    std::printf("  median %8.3f ms, worst %8.3f ms\n", median(latencies),
                *std::max_element(latencies.begin(), latencies.end()));
}

}  // namespace

int main() {
    signal(SIGPIPE, SIG_IGN);
    screen_bytes();
    credits_letters();
    first_paint_sets();
    std::fflush(stdout);
    pauses();
    std::fflush(stdout);
    std::printf("The POSIX console's waits, 60 pauses of 1 to 200 ms each:\n");
#if defined(__linux__)
    wait_figures<posix::TimerfdWait>("Linux (timerfd and ppoll)");
#endif
    wait_figures<posix::SelectWait>("portable (pselect, macOS and BSDs)");
    std::fflush(stdout);
    key_latency();
    return 0;
}
