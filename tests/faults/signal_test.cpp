// SIGTERM, SIGHUP, SIGQUIT and SIGSEGV sent to vsf at random points of the intro, the menus,
// the release information and the credits: the terminal's settings afterwards are those from
// before vsf started, every time, and the terminal is left usable (cursor shown, attributes
// reset, so that what the shell writes next comes out plain).
//
// SIGTERM, SIGQUIT and SIGSEGV end vsf by the signal itself (its handler gives the terminal
// back and raises it again); SIGHUP means the terminal hung up, which vsf treats as a failed
// console write: runtime error 105.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/faults/fault_runs.h"

namespace vsf::faults {
namespace {

constexpr int settle_ms = 6000;

struct Kind {
    int sig;
    const char* name;
};
constexpr Kind kinds[] = {
    {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}, {SIGSEGV, "SIGSEGV"}};

const char* name_of(int sig) {
    for (const Kind& k : kinds) {
        if (k.sig == sig) return k.name;
    }
    return "?";
}

// Whether what the shell writes next after vsf's end comes out in the terminal's plain
// attributes: a mark written now looks like one written after a reset.
std::string left_attributes(pty::Session& s) {
    const Cursor at = s.cursor();
    const int column = at.column > 78 ? 1 : at.column;
    s.scribble("\r\x1b[" + std::to_string(column) + "GX\x1b[0mY");
    const pty::ShownCell x = s.cell(column, at.row), y = s.cell(column + 1, at.row);
    if (x.glyph != U'X' || y.glyph != U'Y') return "marks not shown";
    if (x.fg != y.fg || x.bg != y.bg || x.blink != y.blink) return "attributes left set";
    return "";
}

TEST(Signals, AtRandomPointsLeaveTheTerminalSettingsAsFoundEveryTime) {
    // No core files from the SIGQUIT and SIGSEGV runs.
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);

    const uint64_t seed = test_seed();
    const int per_kind = runs_per_kind(8);
    const int count = per_kind * static_cast<int>(std::size(kinds));
    const std::vector<int> points = random_points(seed, count, 22000);
    std::vector<FaultRun> runs(points.size());
    for (int i = 0; i < count; ++i) {
        runs[i].index = i;
        runs[i].point_ms = points[i];
        runs[i].kind = kinds[i % std::size(kinds)].sig;
    }
    drive(
        runs, [](const FaultRun&) { return pty::Options{}; },
        [](FaultRun& run) { run.session->signal(run.kind); }, settle_ms);

    std::map<std::string, int> outcomes;
    for (FaultRun& run : runs) {
        const std::string what = run.describe(name_of(run.kind)) + "; seed " + std::to_string(seed);
        if (!run.ending) {
            ADD_FAILURE() << "vsf did not end: " << what;
            ++outcomes[std::string(name_of(run.kind)) + " did not end"];
            continue;
        }
        const pty::Ending& e = *run.ending;
        EXPECT_EQ(e.settings_same, 1) << "terminal settings differ afterwards: " << what;
        if (run.kind == SIGHUP) {
            EXPECT_TRUE(e.exited && e.code == 105) << "exited " << e.exited << " code " << e.code
                                                   << " signal " << e.signal << ": " << what;
        } else {
            EXPECT_TRUE(!e.exited && e.signal == run.kind)
                << "exited " << e.exited << " code " << e.code << " signal " << e.signal << ": "
                << what;
        }
        run.session->pump(50);
        EXPECT_TRUE(run.session->cursor_visible()) << "cursor left hidden: " << what;
        EXPECT_EQ(left_attributes(*run.session), "") << what;
        std::string outcome = std::string(name_of(run.kind)) +
                              (e.exited ? " exit " + std::to_string(e.code)
                                        : " killed by " + std::string(name_of(e.signal))) +
                              (e.settings_same == 1 ? ", settings as found" : ", settings differ");
        ++outcomes[outcome];
    }
    for (const auto& [outcome, n] : outcomes) {
        std::cout << "[ signals   ] " << n << " x " << outcome << std::endl;
    }
}

}  // namespace
}  // namespace vsf::faults
