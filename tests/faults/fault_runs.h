// Shared pieces of the fault tests: the seed and the number of runs, the tour that the runs
// take through the presenter with the times of its screens, many pty sessions driven at once,
// and the CPU time of processes.
//
//   VSF_FAULT_SEED=n   the seed of the random points (printed by every test; set it to repeat)
//   VSF_FAULT_RUNS=n   runs per fault kind instead of each test's own number
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/headless/headless_console.h"
#include "tests/support/pty_session.h"

namespace vsf::faults {

// The seed of this test: VSF_FAULT_SEED, else a fresh one; printed either way.
uint64_t test_seed();
// Runs per fault kind: VSF_FAULT_RUNS when set, else fallback.
int runs_per_kind(int fallback);

// A presenter run on the headless console with these keys typed ahead.
headless::RunResult headless_run(const std::vector<headless::ScriptedKey>& keys);
Screen headless_screen(const std::vector<headless::ScriptedKey>& keys);

// A tour through the presenter: the intro, the main menu, the about screen, the release
// information and its key, the whole credits, and the about menu, where the tour waits. Each
// key is typed at its time (keys[i].at_ms from start-up) while its reader waits for it. phases
// says which screen shows when, as the headless console times it; the real terminal keeps the
// same pauses.
struct Tour {
    std::vector<std::string> typed;
    std::vector<headless::ScriptedKey> keys;
    struct Phase {
        uint32_t from_ms;
        const char* name;
    };
    std::vector<Phase> phases;
    uint32_t end_ms = 0;  // the about menu waits from here on
    const char* phase_at(int64_t ms) const;
};
const Tour& tour();

// Types the keys of the tour that are due ms after start-up; next counts those typed.
void type_due(pty::Session& s, int64_t ms, std::size_t& next);

// One run of vsf with a fault at a random point of the tour.
struct FaultRun {
    int index = 0;
    int point_ms = 0;  // when the fault comes, from start-up
    int kind = 0;      // what the test fires (a signal number, or its own code)
    std::unique_ptr<pty::Session> session;
    int64_t started_at = 0;
    std::size_t typed = 0;
    bool fired = false;
    int64_t fired_at = 0;
    long cpu_at_fault = -1;  // vsf's CPU time when the fault came, ms
    long cpu_last = -1;      // the last seen after it
    std::string where;       // the phase and what the terminal showed at the fault
    std::optional<pty::Ending> ending;
    int64_t ended_at = 0;

    long cpu_after_fault() const { return cpu_last >= 0 ? cpu_last - cpu_at_fault : 0; }
    // "run 3 (SIGTERM) at 1234 ms, intro: ..."
    std::string describe(const std::string& kind_name) const;
};

// Points spread over the tour's first span_ms, from the seed.
std::vector<int> random_points(uint64_t seed, int count, int span_ms);

// Starts every run's session, types the tour into each, fires each run's fault at its point,
// then waits up to settle_ms after each fault for vsf to end, sampling its CPU time meanwhile.
void drive(std::vector<FaultRun>& runs, const std::function<pty::Options(const FaultRun&)>& options,
           const std::function<void(FaultRun&)>& fire, int settle_ms);

// Reads the output of every session for ms milliseconds (0: what is there now).
void pump_all(const std::vector<pty::Session*>& sessions, int ms);

int64_t now_ms();
// CPU time (user and system) of a live process in ms, from /proc; -1 when it is gone.
long process_cpu_ms(pid_t pid);
// CPU time of this process's children that have been waited for, in ms.
long children_cpu_ms();

void copy_program(const char* from, const std::string& to);

// Text of the rows that hold something, for a report of where a run was.
std::string shown_text(const pty::Session& s);

}  // namespace vsf::faults
