// The terminal hung up (its master side closed) at random points of the intro, the menus, the
// release information and the credits.
//
// What vsf may do: end with exit code 105, every time. Closing the master side hangs the
// terminal up: the kernel sends SIGHUP to vsf's process group and from then on every write and
// read of the terminal fails. Whichever vsf notices first, it is runtime error 105: the SIGHUP
// handler marks the console as gone (the next write check fails, a waiting key read fails at
// once), and a write that the terminal refuses fails the same check. Being killed by SIGHUP
// (the default action) or by SIGPIPE would mean the handlers are missing; any other code is a
// different fault.
//
// It must end promptly: the longest wait between two writes is the key prompt's 1.3 s phase,
// so 6 s is plenty, also on a loaded machine. And it must not spin meanwhile: its CPU time from
// the hang-up to its end stays small.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/faults/fault_runs.h"

namespace vsf::faults {
namespace {

constexpr int settle_ms = 6000;
constexpr long cpu_limit_ms = 100;  // vsf's CPU time from the hang-up to its end

TEST(HangUp, AtRandomPointsEndsWithRuntimeError105WithoutHangingOrSpinning) {
    const uint64_t seed = test_seed();
    const std::vector<int> points = random_points(seed, runs_per_kind(12), 22000);
    std::vector<FaultRun> runs(points.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        runs[i].index = static_cast<int>(i);
        runs[i].point_ms = points[i];
    }
    const long children_before = children_cpu_ms();
    drive(
        runs, [](const FaultRun&) { return pty::Options{}; },
        [](FaultRun& run) { run.session->hang_up(); }, settle_ms);

    long cpu_at_faults = 0;
    int ended_105 = 0;
    int64_t slowest = 0;
    for (const FaultRun& run : runs) {
        const std::string what = run.describe("hang-up") + "; seed " + std::to_string(seed);
        cpu_at_faults += std::max(run.cpu_at_fault, 0L);
        if (!run.ending) {
            ADD_FAILURE() << "vsf hangs after the hang-up: " << what;
            continue;
        }
        slowest = std::max(slowest, run.ended_at - run.fired_at);
        EXPECT_TRUE(run.ending->exited && run.ending->code == 105)
            << "exited " << run.ending->exited << " code " << run.ending->code << " signal "
            << run.ending->signal << ": " << what;
        if (run.ending->exited && run.ending->code == 105) ++ended_105;
        EXPECT_LT(run.cpu_after_fault(), cpu_limit_ms) << "busy after the hang-up: " << what;
    }
    for (FaultRun& run : runs) run.session.reset();  // reaps the shells, and so vsf's time
    const long after_faults = children_cpu_ms() - children_before - cpu_at_faults;
    // All runs together, measured by the kernel's accounting of the waited-for processes.
    EXPECT_LT(after_faults, cpu_limit_ms * static_cast<long>(runs.size()))
        << "CPU time after the hang-ups, all runs: " << after_faults << " ms; seed " << seed;
    std::cout << "[ hang-ups  ] " << runs.size() << " runs, " << ended_105
              << " ended with 105; slowest end " << slowest
              << " ms after the hang-up; CPU after the hang-ups " << after_faults << " ms in all"
              << std::endl;
}

}  // namespace
}  // namespace vsf::faults
