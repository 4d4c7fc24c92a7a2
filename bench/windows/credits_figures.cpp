// vsf.exe's credits under Wine, no key pressed: their whole time on the console (the probe
// watching the buffer as fast as it can read it) against the headless console's virtual clock,
// which is the sum of their pauses; and (--wakeups) the presenter's wake-ups over them against
// the changes of the screen that show.
//
//   wine_credits_figures [--wakeups]
//
// A wake-up is a wait of the presenter's thread that blocked: under Wine each such wait is a
// server select that pends, answered on the thread's own wait pipe with a 16-byte read, which
// strace sees on that thread alone (the audio thread and the control handler's are not traced).
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/headless/headless_console.h"
#include "tests/support/runs.h"
#include "tests/windows/wine_session.h"

namespace vsf {
namespace {

using headless::extended;
using headless::HeadlessConsole;
using headless::key;
using headless::ScriptedKey;

struct Run {
    Screen screen;
    std::vector<headless::Frame> frames;
};

Run headless_run(const std::vector<ScriptedKey>& keys) {
    HeadlessConsole c;
    c.record_frames(true);
    for (const ScriptedKey& k : keys) c.add_key(k);
    const headless::RunResult r = test::run_presenter(c);
    return {r.state.screen, c.frames()};
}

struct Credits {
    Screen menu, about, about_down, back;
    double headless_ms = 0;
    int changes = 0;
};

Credits credits_in_headless() {
    const ScriptedKey enter = key(13), down = extended(80);
    Credits c;
    c.menu = headless_run({}).screen;
    c.about = headless_run({enter}).screen;
    c.about_down = headless_run({enter, down}).screen;
    const Run run = headless_run({enter, down, enter});
    // From the frame after the about menu's (its Down highlighted) to the last.
    std::size_t first = 0;
    while (first < run.frames.size() && run.frames[first].state.screen != c.about_down) ++first;
    const std::size_t about_down_at = first;
    while (first < run.frames.size() && run.frames[first].state.screen == c.about_down) ++first;
    if (first >= run.frames.size()) {
        std::fprintf(stderr, "no credits in the headless run\n");
        std::exit(1);
    }
    c.back = run.frames.back().state.screen;
    c.headless_ms = run.frames.back().at_ms - run.frames[first].at_ms;
    for (std::size_t i = about_down_at + 1; i < run.frames.size(); ++i) {
        const ConsoleState& a = run.frames[i - 1].state;
        const ConsoleState& b = run.frames[i].state;
        if (a.screen != b.screen || !(a.cursor == b.cursor)) ++c.changes;
    }
    return c;
}

void open_about_down(wine::Session& s, const Credits& c) {
    if (s.wait_for_screen(c.menu, 20000) != "" || (s.keys({"\r"}), false) ||
        s.wait_for_screen(c.about, 5000) != "" || (s.keys({"\x1b[B"}), false) ||
        s.wait_for_screen(c.about_down, 5000) != "") {
        std::fprintf(stderr, "the about menu did not come\n");
        std::exit(1);
    }
}

void whole_time(const Credits& c) {
    wine::Session s;
    open_about_down(s, c);
    // The probe watches from before the Enter, so that it sees the credits' first change.
    std::string answer;
    std::thread watch([&] { answer = s.probe("changes 85000", 100'000); });
    usleep(300'000);
    s.keys({"\r"}, 0);
    watch.join();
    unsigned count = 0;
    double first = 0, last = 0;
    if (std::sscanf(answer.c_str(), "changes %u %lf %lf", &count, &first, &last) != 3 ||
        s.wait_for_screen(c.back, 1000) != "") {
        std::fprintf(stderr, "the credits did not end on the about menu: %s\n", answer.c_str());
        std::exit(1);
    }
    s.keys({"\x1b"});
    s.wait_end(5000);
    std::printf(
        "the whole credits, no key: %.1f ms under Wine, %.0f ms headless (%+.1f ms); "
        "%u changes seen by the probe\n",
        last - first, c.headless_ms, last - first - c.headless_ms, count);
}

void wakeups(const Credits& c) {
    wine::Session s;
    open_about_down(s, c);
    const std::string trace = s.directory() + "/trace";
    const pid_t tracer = fork();
    if (tracer == 0) {
        const std::string pid = std::to_string(s.linux_pid());
        execlp("strace", "strace", "-qq", "-e", "trace=read", "-o", trace.c_str(), "-p",
               pid.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    usleep(1'000'000);  // strace attached
    s.keys({"\r"}, 0);
    if (s.wait_for_screen(c.back, 100'000) != "") {
        std::fprintf(stderr, "the credits did not end on the about menu\n");
        std::exit(1);
    }
    kill(tracer, SIGINT);
    int status = 0;
    waitpid(tracer, &status, 0);
    s.keys({"\x1b"});
    s.wait_end(5000);
    // The wait pipe is the descriptor of the 16-byte reads.
    std::map<int, int> reads;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        int fd = 0;
        if (std::sscanf(line.c_str(), "read(%d,", &fd) == 1 &&
            line.find(", 16) = 16") != std::string::npos) {
            ++reads[fd];
        }
    }
    int blocking = 0;
    for (const auto& [fd, n] : reads) blocking = std::max(blocking, n);
    std::printf(
        "wake-ups over the credits: %d waits that blocked for %d changes that show (%.3f a "
        "change)\n",
        blocking, c.changes, c.changes > 0 ? static_cast<double>(blocking) / c.changes : 0.0);
}

}  // namespace
}  // namespace vsf

int main(int argc, char** argv) {
    const bool with_wakeups = argc > 1 && std::strcmp(argv[1], "--wakeups") == 0;
    const vsf::Credits credits = vsf::credits_in_headless();
    vsf::wine::set_up_prefix();
    vsf::whole_time(credits);
    if (with_wakeups) vsf::wakeups(credits);
    vsf::wine::tear_down_prefix();
    return 0;
}
