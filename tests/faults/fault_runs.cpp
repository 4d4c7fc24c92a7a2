#include "tests/faults/fault_runs.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tests/support/runs.h"

namespace vsf::faults {

using headless::extended;
using headless::HeadlessConsole;
using headless::key;
using headless::ScriptedKey;

uint64_t test_seed() {
    uint64_t seed;
    if (const char* given = std::getenv("VSF_FAULT_SEED")) {
        seed = std::strtoull(given, nullptr, 0);
    } else {
        std::random_device device;
        seed = (uint64_t{device()} << 32) ^ device();
    }
    std::cout << "[ fault seed ] VSF_FAULT_SEED=" << seed << std::endl;
    return seed;
}

int runs_per_kind(int fallback) {
    if (const char* given = std::getenv("VSF_FAULT_RUNS")) {
        const int n = std::atoi(given);
        if (n > 0) return n;
    }
    return fallback;
}

headless::RunResult headless_run(const std::vector<ScriptedKey>& keys) {
    HeadlessConsole c;
    for (const ScriptedKey& k : keys) c.add_key(k);
    return test::run_presenter(c);
}

Screen headless_screen(const std::vector<ScriptedKey>& keys) {
    return headless_run(keys).state.screen;
}

namespace {

Tour make_tour() {
    Tour t;
    // Each key comes while its reader waits for it, so that the menus are seen waiting too.
    t.typed = {"\r", "\r", " ", "\x1b[B", "\r"};
    t.keys = {key(13, 4000), key(13, 5500), key(' ', 8000), extended(80, 10000), key(13, 10500)};
    // The intro ends where the main menu waits for its first key.
    HeadlessConsole intro;
    test::run_presenter(intro);
    t.phases.push_back({0, "intro"});
    t.phases.push_back({intro.now_ms(), "main menu"});

    HeadlessConsole c;
    for (const ScriptedKey& k : t.keys) c.add_key(k);
    std::vector<uint32_t> read_times;
    c.on_key_read = [&](const ConsoleState&) { read_times.push_back(c.now_ms()); };
    test::run_presenter(c);
    t.end_ms = c.now_ms();
    // What follows each key read: Enter at the main menu, Enter on " SOLV INFO ", the key at
    // the prompt, Down, Enter on " CREDITS ".
    const char* after_read[] = {"about menu", "release information", "about menu", nullptr,
                                "credits"};
    for (std::size_t i = 0; i < read_times.size() && i < std::size(after_read); ++i) {
        if (after_read[i] != nullptr) t.phases.push_back({read_times[i], after_read[i]});
    }
    t.phases.push_back({t.end_ms, "about menu after the credits"});
    return t;
}

}  // namespace

const char* Tour::phase_at(int64_t ms) const {
    const char* name = "before start-up";
    for (const Phase& p : phases) {
        if (ms >= p.from_ms) name = p.name;
    }
    return name;
}

const Tour& tour() {
    static const Tour t = make_tour();
    return t;
}

void type_due(pty::Session& s, int64_t ms, std::size_t& next) {
    const Tour& t = tour();
    while (next < t.keys.size() && ms >= t.keys[next].at_ms) s.type(t.typed[next++]);
}

std::string FaultRun::describe(const std::string& kind_name) const {
    return "run " + std::to_string(index) + " (" + kind_name + ") at " + std::to_string(point_ms) +
           " ms, " + where;
}

std::vector<int> random_points(uint64_t seed, int count, int span_ms) {
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> point(0, span_ms);
    std::vector<int> points;
    for (int i = 0; i < count; ++i) points.push_back(point(random));
    return points;
}

void drive(std::vector<FaultRun>& runs, const std::function<pty::Options(const FaultRun&)>& options,
           const std::function<void(FaultRun&)>& fire, int settle_ms) {
    for (FaultRun& run : runs) {
        run.session = std::make_unique<pty::Session>(options(run));
        run.started_at = now_ms();
    }
    for (;;) {
        bool busy = false;
        const int64_t now = now_ms();
        for (FaultRun& run : runs) {
            pty::Session& s = *run.session;
            if (run.ending) continue;
            s.pump(0);
            if (!run.fired) {
                busy = true;
                type_due(s, now - run.started_at, run.typed);
                if (now - run.started_at < run.point_ms) continue;
                run.where = std::string(tour().phase_at(now - run.started_at)) + ":" +
                            shown_text(s).substr(0, 160);
                run.cpu_at_fault = process_cpu_ms(s.pid());
                run.cpu_last = run.cpu_at_fault;
                run.fired = true;
                run.fired_at = now_ms();
                fire(run);
                continue;
            }
            run.ending = s.wait_end(0);
            if (run.ending) {
                run.ended_at = now;
                continue;
            }
            const long cpu = process_cpu_ms(s.pid());
            if (cpu >= 0) run.cpu_last = cpu;
            if (now - run.fired_at < settle_ms) busy = true;
        }
        if (!busy) return;
        poll(nullptr, 0, 2);
    }
}

void pump_all(const std::vector<pty::Session*>& sessions, int ms) {
    const int64_t end = now_ms() + ms;
    do {
        for (pty::Session* s : sessions) s->pump(0);
        if (ms > 0) poll(nullptr, 0, 2);
    } while (now_ms() < end);
}

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long process_cpu_ms(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) return -1;
    // After the name in parentheses: state is field 3, utime 14 and stime 15.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 3 && (field == "Z" || field == "X")) return -1;
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return (utime + stime) * 1000 / sysconf(_SC_CLK_TCK);
}

long children_cpu_ms() {
    struct rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

void copy_program(const char* from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    out.close();
    chmod(to.c_str(), 0755);
}

std::string shown_text(const pty::Session& s) {
    std::string text;
    for (int r = 1; r <= screen_rows; ++r) {
        std::string row = s.row_text(r);
        const std::size_t last = row.find_last_not_of(' ');
        if (last == std::string::npos) continue;
        const std::size_t first = row.find_first_not_of(' ');
        text += " | " + row.substr(first, last + 1 - first);
    }
    return text;
}

}  // namespace vsf::faults
