// Figures of the built vsf on a pseudo-terminal, each beside an anchor measured in the same
// run by the same harness (the tests' pty session, read back through libvterm):
//   start-up to the complete intro card, against ncurses drawing the same card;
//   peak RSS and private dirty memory at the idle main menu, with no sound device and with SDL's
//   dummy device (or the driver --driver names), against the ncurses card's, and what the
//   device adds by mapping: each shared library's resident pages and the anonymous ones;
//   (--credits) the whole credits with no key against the headless console's virtual clock,
//   and the presenter's CPU over them against a replay of its own bytes with the same timing;
//   (--prompt) the presenter's CPU over 10 s of the release information's blinking key prompt
//   against a replay of its own bytes;
//   (--wakeups) the presenter's wake-ups over the whole credits (its thread's waits that block,
//   counted by strace) against the changes of the screen that show (the headless frames).
//
//   (--portable=PATH) the presenter's wake-ups a second at the release information's blinking
//   prompt, and with --credits the whole credits, for this build's vsf and then for PATH, the
//   portable build's (-DVSF_POSIX_PORTABLE=ON), in the same run.
//
//   pty_figures [--runs=N] [--credits] [--prompt] [--wakeups] [--vsf=PATH] [--portable=PATH]
//               [--driver=NAME [--device-env=NAME=VALUE]]
// --vsf runs another build's vsf (an older one, for a before-and-after figure); --driver sets
// SDL_AUDIODRIVER for the device case, and --device-env adds to that case's environment alone
// (PULSE_SERVER=unix:PATH, a sound server of one's own).
#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <compare>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <ratio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/terminal/card_file.h"
#include "console/cp437.h"
#include "console/headless/headless_console.h"
#include "console/vt/screen_encoder.h"
#include "tests/support/pty_session.h"
#include "tests/support/runs.h"
#include "tests/support/vterm_view.h"

namespace {

using namespace vsf;
using headless::extended;
using headless::HeadlessConsole;
using headless::key;
using headless::ScriptedKey;
using Clock = std::chrono::steady_clock;

std::string other_vsf;                // --vsf
std::string portable_vsf;             // --portable
std::string driver = "dummy";         // --driver
std::vector<std::string> device_env;  // --device-env

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool same(const Screen& a, const Screen& b) {
    for (int r = 0; r < screen_rows; ++r) {
        for (int c = 0; c < screen_columns; ++c) {
            if (a[r][c].glyph != b[r][c].glyph || a[r][c].attr != b[r][c].attr) return false;
        }
    }
    return true;
}

pty::Options options(const std::vector<std::string>& wrapper = {},
                     const std::vector<std::string>& environment = {}) {
    pty::Options o;
    o.environment = {"LC_ALL=C.UTF-8"};
    o.environment.insert(o.environment.end(), environment.begin(), environment.end());
    o.wrapper = wrapper;
    if (o.wrapper.empty() && !other_vsf.empty()) o.wrapper = {other_vsf};
    return o;
}

// CPU time of all of a process's threads so far, in milliseconds (the scheduler's own count).
double process_cpu_ms(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream in(dir + "/" + e->d_name + "/schedstat");
            double ns = 0;
            if (in >> ns) total += ns / 1e6;
        }
        closedir(d);
    }
    return total;
}

double peak_rss_mb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

// Kilobytes of the process's pages that only it holds and has written (Private_Dirty over all
// its mappings). The binaries' own pages count only once the page cache has them clean, which
// the sync() at the start of the run sees to: a freshly linked file's pages are dirty there.
long private_dirty_kb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Private_Dirty:", 0) == 0) return std::atol(line.c_str() + 14);
    }
    return 0;
}

// Resident kilobytes of a process by mapping: each file by its path (a library's pages that
// its loading wrote, copied for the process, included), the rest (heap, stacks, anonymous
// mappings) as "anonymous".
std::map<std::string, long> resident_kb(pid_t pid) {
    std::map<std::string, long> kb;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::string name;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Rss:", 0) == 0) {
            kb[name] += std::atol(line.c_str() + 4);
        } else if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
                   line.find('-') < line.find(' ')) {
            // "start-end perms offset dev inode [path]"
            const std::size_t path = line.find('/');
            name = path == std::string::npos ? "anonymous" : line.substr(path);
        }
    }
    return kb;
}

// What the device adds: the mappings that grew against the run without one, largest first.
void print_device_share(const std::map<std::string, long>& without,
                        const std::map<std::string, long>& with) {
    std::vector<std::pair<long, std::string>> grown;
    long libraries = 0, count = 0;
    for (const auto& [name, kb] : with) {
        const auto other = without.find(name);
        const long added = kb - (other == without.end() ? 0 : other->second);
        if (added <= 0) continue;
        grown.emplace_back(added, name);
        if (name != "anonymous" && other == without.end()) {
            libraries += added;
            ++count;
        }
    }
    std::sort(grown.rbegin(), grown.rend());
    std::printf(
        "  the device adds: %ld libraries not mapped without it, %.1f MB resident; by mapping:\n",
        count, static_cast<double>(libraries) / 1024.0);
    for (std::size_t i = 0; i < grown.size() && i < 12; ++i) {
        const std::string& name = grown[i].second;
        std::printf("    +%5ld kB %s\n", grown[i].first,
                    name.substr(name.find_last_of('/') + 1).c_str());
    }
}

// The headless presenter with keys typed ahead: its end state and the frames it showed.
struct Headless {
    headless::RunResult result;
    std::vector<headless::Frame> frames;
};
Headless headless_run(const std::vector<ScriptedKey>& keys) {
    HeadlessConsole c;
    c.record_frames(true);
    for (const ScriptedKey& k : keys) c.add_key(k);
    Headless h;
    h.result = test::run_presenter(c);
    h.frames = c.frames();
    return h;
}

std::string temp_path(const char* name) {
    return "/tmp/vsf_pty_figures." + std::to_string(getpid()) + "." + name;
}

// A program started on a fresh 80x25 pty, its output read into libvterm as it comes: the
// milliseconds from the fork to the screen showing the card, and its peak RSS by then. Then Esc,
// and the end of the program.
struct Shown {
    double ms = -1;
    double rss_mb = 0;
    long dirty_kb = 0;
};
Shown time_to_card(const std::vector<std::string>& argv, const Screen& card) {
    const auto start = Clock::now();
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        unsetenv("COLORTERM");
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    test::VtermView view(80, 25);
    view.answer_to([master](const char* bytes, std::size_t n) {
        [[maybe_unused]] const ssize_t w = write(master, bytes, n);
    });
    Shown shown;
    char buffer[16384];
    while (ms_since(start) < 5000) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        view.feed({buffer, static_cast<std::size_t>(n)});
        if (view.differences(card, screen_rows, 0, false).empty()) {
            shown.ms = ms_since(start);
            shown.rss_mb = peak_rss_mb(child);
            // The card is drawn when its last bytes are read; ncurses has flushed them and
            // waits for a key by then, vsf a moment later.
            poll(nullptr, 0, 50);
            shown.dirty_kb = private_dirty_kb(child);
            break;
        }
    }
    const char esc = 27;
    [[maybe_unused]] const ssize_t w = write(master, &esc, 1);
    for (const auto until = Clock::now() + std::chrono::seconds(5); Clock::now() < until;) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 100) > 0 && read(master, buffer, sizeof buffer) <= 0) break;
        if (waitpid(child, nullptr, WNOHANG) == child) {
            close(master);
            return shown;
        }
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(master);
    return shown;
}

void start_up(int runs) {
    const Headless intro = headless_run({});
    const Screen& card = intro.frames.front().state.screen;
    const std::string card_path = temp_path("card");
    {
        std::vector<bench::CardCell> cells;
        for (const ScreenRow& row : card) {
            for (const Cell& c : row) {
                cells.push_back({cp437_to_unicode[c.glyph],
                                 static_cast<uint8_t>(c.foreground()),
                                 static_cast<uint8_t>(c.background()),
                                 {}});
            }
        }
        std::FILE* f = std::fopen(card_path.c_str(), "wb");
        std::fwrite(cells.data(), sizeof(bench::CardCell), cells.size(), f);
        std::fclose(f);
    }
    const std::string vsf = other_vsf.empty() ? VSF_BINARY : other_vsf;
    std::vector<double> times[2];
    double rss_card = 0;
    long dirty_card = 0;
    for (int i = 0; i < runs; ++i) {
        for (int anchor = 0; anchor < 2; ++anchor) {
            const Shown shown =
                anchor ? time_to_card({NCURSES_CARD, card_path}, card) : time_to_card({vsf}, card);
            if (shown.ms < 0) {
                std::fprintf(stderr, "%s: the intro card did not appear\n",
                             anchor ? "ncurses" : "vsf");
                std::exit(1);
            }
            times[anchor].push_back(shown.ms);
            if (anchor) {
                rss_card = std::max(rss_card, shown.rss_mb);
                dirty_card = std::max(dirty_card, shown.dirty_kb);
            }
        }
    }
    std::remove(card_path.c_str());
    const double vsf_ms = median(times[0]), card_ms = median(times[1]);
    std::printf(
        "start to the complete intro card, median of %d: vsf %.1f ms, ncurses %.1f ms "
        "(%.2fx)\n",
        runs, vsf_ms, card_ms, vsf_ms / card_ms);

    const Screen& menu = intro.result.state.screen;
    std::map<std::string, long> without_device;
    for (const bool device : {false, true}) {
        std::vector<std::string> env;
        if (device) {
            env = device_env;
            env.push_back("SDL_AUDIODRIVER=" + driver);
        }
        pty::Session s(options({}, env));
        if (s.wait_for_screen(menu, 10000) != "") {
            std::fprintf(stderr, "the main menu did not appear\n");
            std::exit(1);
        }
        s.pump(500);
        const double rss = peak_rss_mb(s.pid());
        const long dirty = private_dirty_kb(s.pid());
        const std::string what = device ? "SDL's " + driver + " device open" : "no sound device";
        std::printf(
            "peak RSS at the idle main menu, %s: %.1f MB (the ncurses card %.1f MB, "
            "%.2fx)\n",
            what.c_str(), rss, rss_card, rss / rss_card);
        std::printf(
            "private dirty at the idle main menu, %s: %ld kB (the ncurses card %ld kB, %.2fx; "
            "the DOS original about 110 KB in all)\n",
            what.c_str(), dirty, dirty_card,
            static_cast<double>(dirty) / static_cast<double>(dirty_card));
        if (device) {
            print_device_share(without_device, resident_kb(s.pid()));
        } else {
            without_device = resident_kb(s.pid());
        }
        s.type("\x1b");
        s.wait_end(5000);
    }
}

// A file for byte_replay: frames[first - 1] painted at once, then frames[first..end) as the
// encoder writes them, each 100 ms plus its time from frames[first] on the virtual clock.
void write_replay(const std::string& path, const std::vector<headless::Frame>& frames,
                  std::size_t first, std::size_t end) {
    ScreenEncoder encoder({ColourMode::cube256, true});
    std::string bytes;
    const auto record = [&](uint32_t ms, std::string_view frame) {
        const auto length = static_cast<uint32_t>(frame.size());
        bytes.append(reinterpret_cast<const char*>(&ms), 4);
        bytes.append(reinterpret_cast<const char*>(&length), 4);
        bytes.append(frame);
    };
    record(0, encoder.frame(frames[first - 1].state));
    for (std::size_t i = first; i < end; ++i) {
        record(100 + frames[i].at_ms - frames[first].at_ms, encoder.frame(frames[i].state));
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

// The release information's blinking key prompt, left alone for prompt_ms: the presenter's CPU
// over that stretch against a replay of its own bytes with the same timing. The prompt redraws
// or erases itself at each phase and looks at the keyboard in between, the presenter's most
// frequent wake-ups where nothing else happens.
void prompt() {
    constexpr uint32_t prompt_ms = 10'000;
    const ScriptedKey enter = key(13);
    const Screen menu = headless_run({}).result.state.screen;
    const Screen about = headless_run({enter}).result.state.screen;
    HeadlessConsole c;
    c.record_frames(true);
    c.add_key(enter);
    c.add_key(enter);
    // The sheet is drawn well within its first 10 s; the prompt then blinks.
    c.stop_at(60'000);
    test::run_presenter(c);
    const std::vector<headless::Frame>& frames = c.frames();
    // The prompt's stretch: from the first frame that shows the whole sheet with its prompt (the
    // last frame's screen, or the one of the other phase) for prompt_ms.
    const Screen& lit = frames.back().state.screen;
    std::size_t first = 0;
    while (first < frames.size() && !same(frames[first].state.screen, lit)) ++first;
    std::size_t end = first + 1;
    while (end < frames.size() && frames[end].at_ms - frames[first].at_ms < prompt_ms) ++end;
    if (first == 0 || end >= frames.size()) {
        std::fprintf(stderr, "no blinking prompt in the headless run\n");
        std::exit(1);
    }
    const std::string replay_path = temp_path("prompt");
    write_replay(replay_path, frames, first, end);

    pty::Session s(options());
    if (s.wait_for_screen(menu, 10000) != "") std::exit(1);
    s.type("\r");
    if (s.wait_for_screen(about, 5000) != "") std::exit(1);
    s.type("\r");
    if (s.wait_for_screen(lit, 20000) != "") {
        std::fprintf(stderr, "the key prompt did not appear\n");
        std::exit(1);
    }
    const double cpu_start = process_cpu_ms(s.pid());
    s.pump(static_cast<int>(prompt_ms));
    const double cpu = process_cpu_ms(s.pid()) - cpu_start;
    s.type("\x1b");
    s.wait_end(5000);

    // The replay's CPU from its first frame shown on, as vsf's from the prompt's: its own start
    // (the exec, the file read) would weigh as much as ten seconds of blinking.
    pty::Session r(options({BYTE_REPLAY, replay_path}));
    if (r.wait_for_screen(frames[first - 1].state.screen, 5000) != "") std::exit(1);
    const double replay_start = process_cpu_ms(r.pid());
    r.pump(static_cast<int>(prompt_ms) + 100);
    const double replay_cpu = process_cpu_ms(r.pid()) - replay_start;
    r.type("x");
    r.wait_end(5000);
    std::remove(replay_path.c_str());
    std::printf(
        "CPU over %u s of the blinking key prompt: vsf %.1f ms, a replay of its bytes %.1f ms "
        "(%.2fx)\n",
        prompt_ms / 1000, cpu, replay_cpu, cpu / replay_cpu);
}

// The screens on the way to the credits, and the credits headless.
struct HeadlessCredits {
    Screen menu, about, about_down;
    Headless run;
    // The credits: from the frame after the about menu's (its Down highlighted) to the last.
    std::size_t first = 0;
};

HeadlessCredits headless_credits() {
    const ScriptedKey enter = key(13), down = extended(80);
    HeadlessCredits c;
    c.menu = headless_run({}).result.state.screen;
    c.about = headless_run({enter}).result.state.screen;
    c.about_down = headless_run({enter, down}).result.state.screen;
    c.run = headless_run({enter, down, enter});
    const std::vector<headless::Frame>& frames = c.run.frames;
    while (c.first < frames.size() && !same(frames[c.first].state.screen, c.about_down)) ++c.first;
    while (c.first < frames.size() && same(frames[c.first].state.screen, c.about_down)) ++c.first;
    if (c.first >= frames.size()) {
        std::fprintf(stderr, "no credits in the headless run\n");
        std::exit(1);
    }
    return c;
}

// On the pty, the about menu reached with its Down highlighted, the credits one Enter away.
void reach_about_down(pty::Session& s, const HeadlessCredits& c, int menu_ms) {
    if (s.wait_for_screen(c.menu, menu_ms) != "") std::exit(1);
    s.type("\r");
    if (s.wait_for_screen(c.about, 5000) != "") std::exit(1);
    s.type("\x1b[B");
    if (s.wait_for_screen(c.about_down, 5000) != "") std::exit(1);
    s.pump(200);
}

void credits() {
    const HeadlessCredits c = headless_credits();
    const Screen& about_down = c.about_down;
    const Headless& run = c.run;
    const std::size_t first = c.first;
    const headless::Frame& back = run.frames.back();
    const double headless_ms = back.at_ms - run.frames[first].at_ms;

    // The replay: the about menu painted, then the credits' frames as the encoder writes them,
    // each at its time on the virtual clock.
    const std::string replay_path = temp_path("replay");
    write_replay(replay_path, run.frames, first, run.frames.size());

    pty::Session s(options());
    reach_about_down(s, c, 10000);
    // The time the bytes that complete a screen came in. The terminal is read in steps of a
    // millisecond, not 20 ms as the tests' waits do, and the screen is compared only when bytes
    // came: comparing a whole screen that matches costs about 8 ms here, which would delay the
    // reads, and the figure (a few milliseconds), by as much.
    const auto wait_sharp = [&](const auto& condition, int ms) -> std::optional<Clock::time_point> {
        for (const auto until = Clock::now() + std::chrono::milliseconds(ms);
             Clock::now() < until;) {
            const std::size_t before = s.output().size();
            s.pump(1);
            if (s.output().size() == before) continue;
            const auto came = Clock::now();
            if (condition()) return came;
        }
        return std::nullopt;
    };
    s.type("\r");
    const auto started =
        wait_sharp([&] { return !s.differences(about_down, screen_rows, 0).empty(); }, 5000);
    const double cpu_start = process_cpu_ms(s.pid());
    const auto ended = wait_sharp(
        [&] { return s.differences(back.state.screen, screen_rows, 0).empty(); }, 120000);
    if (!started || !ended) {
        std::fprintf(stderr, "the credits did not end on the about menu\n");
        std::exit(1);
    }
    const double pty_ms = std::chrono::duration<double, std::milli>(*ended - *started).count();
    const double cpu = process_cpu_ms(s.pid()) - cpu_start;
    s.type("\x1b");
    s.wait_end(5000);

    pty::Session r(options({BYTE_REPLAY, replay_path}));
    if (r.wait_for_screen(back.state.screen, 120000) != "") {
        std::fprintf(stderr, "the replay did not end on the about menu\n");
        std::exit(1);
    }
    const double replay_cpu = process_cpu_ms(r.pid());
    r.type("x");
    r.wait_end(5000);
    std::remove(replay_path.c_str());

    std::printf("the whole credits, no key: %.1f ms on the pty, %.0f ms headless (%+.1f ms)\n",
                pty_ms, headless_ms, pty_ms - headless_ms);
    std::printf("CPU over the credits: vsf %.1f ms, a replay of its bytes %.1f ms (%.2fx)\n", cpu,
                replay_cpu, cpu / replay_cpu);
}

// The times the presenter's thread (the process's first) was switched out, so far.
long switches(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
    long total = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
            total += std::atol(line.c_str() + line.find(':') + 1);
        }
    }
    return total;
}

void prompt_wakeups(const char* label) {
    const ScriptedKey enter = key(13);
    const Screen menu = headless_run({}).result.state.screen;
    const Screen about = headless_run({enter}).result.state.screen;
    pty::Session s(options());
    if (s.wait_for_screen(menu, 10000) != "") std::exit(1);
    s.type("\r");
    if (s.wait_for_screen(about, 5000) != "") std::exit(1);
    s.type("\r");
    // The release information types itself out in under two seconds; then the prompt blinks.
    s.pump(3000);
    const long before = switches(s.pid());
    const auto start = Clock::now();
    s.pump(5000);
    const double seconds = ms_since(start) / 1000;
    std::printf("wake-ups of the presenter a second at the blinking prompt, %s: %.1f\n", label,
                (switches(s.pid()) - before) / seconds);
    s.type("\x1b");
    s.pump(300);
    s.type("\x1b");
    s.wait_end(5000);
}

void wakeups() {
    const HeadlessCredits c = headless_credits();
    const Headless& run = c.run;
    // The changes that show: each frame that differs from the one before it, from the credits'
    // first to the about menu after them.
    int changes = 0;
    for (std::size_t i = c.first; i < run.frames.size(); ++i) {
        const ConsoleState& a = run.frames[i - 1].state;
        const ConsoleState& b = run.frames[i].state;
        if (!same(a.screen, b.screen) || !(a.cursor == b.cursor)) ++changes;
    }

    // The presenter's thread alone (no -f: the audio thread is not traced); each wait is one
    // ppoll (pselect6 on the portable path, --vsf), and one that blocks has a timer or a
    // timeout, not a zero one.
    const std::string trace_path = temp_path("trace");
    pty::Session s(
        options({"strace", "-qq", "-ttt", "-e", "trace=ppoll,pselect6", "-o", trace_path}));
    reach_about_down(s, c, 20000);
    const auto wall_s = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const double started = wall_s();
    s.type("\r");
    if (s.wait_for_screen(run.frames.back().state.screen, 120000) != "") {
        std::fprintf(stderr, "the credits did not end on the about menu\n");
        std::exit(1);
    }
    const double ended = wall_s();
    s.type("\x1b");
    s.wait_end(5000);

    int blocking = 0, looks = 0;
    std::ifstream trace(trace_path);
    for (std::string line; std::getline(trace, line);) {
        const double at = std::atof(line.c_str());
        const bool wait = line.find(" ppoll(") != std::string::npos ||
                          line.find(" pselect6(") != std::string::npos;
        if (at < started || at > ended || !wait) continue;
        if (line.find("{tv_sec=0, tv_nsec=0}") != std::string::npos) {
            ++looks;
        } else {
            ++blocking;
        }
    }
    std::remove(trace_path.c_str());
    std::printf(
        "wake-ups over the credits: %d waits that block for %d changes that show "
        "(%.3f a change; %d looks that do not wait)\n",
        blocking, changes, changes > 0 ? static_cast<double>(blocking) / changes : 0.0, looks);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 21;
    bool with_credits = false;
    bool with_wakeups = false;
    bool with_prompt = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::max(1, std::atoi(argv[i] + 7));
        if (std::strcmp(argv[i], "--credits") == 0) with_credits = true;
        if (std::strcmp(argv[i], "--wakeups") == 0) with_wakeups = true;
        if (std::strcmp(argv[i], "--prompt") == 0) with_prompt = true;
        if (std::strncmp(argv[i], "--vsf=", 6) == 0) other_vsf = argv[i] + 6;
        if (std::strncmp(argv[i], "--portable=", 11) == 0) portable_vsf = argv[i] + 11;
        if (std::strncmp(argv[i], "--driver=", 9) == 0) driver = argv[i] + 9;
        if (std::strncmp(argv[i], "--device-env=", 13) == 0) device_env.emplace_back(argv[i] + 13);
    }
    if (!portable_vsf.empty()) {
        // This build's path, then the portable one's, one after the other in the same run.
        for (const bool portable : {false, true}) {
            if (portable) other_vsf = portable_vsf;
            const char* label = portable ? "portable path" : "this build's path";
            prompt_wakeups(label);
            std::fflush(stdout);
            if (with_credits) {
                std::printf("%s: ", label);
                credits();
                std::fflush(stdout);
            }
        }
        return 0;
    }
    if (with_wakeups) {
        // A figure of its own: strace slows the presenter, which the other figures must not see.
        wakeups();
        return 0;
    }
    sync();  // see private_dirty_kb()
    start_up(runs);
    std::fflush(stdout);
    if (with_prompt) prompt();
    std::fflush(stdout);
    if (with_credits) credits();
    return 0;
}
