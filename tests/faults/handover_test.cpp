// The hand-over to the solver as a job of the user's shell: signals that come to vsf while the
// solver runs, a hang-up of a terminal that vsf leads, Ctrl-Z and fg with the sample solver, a
// key typed while the solver runs, and a terminal that stops reading while it is non-blocking.
//
// After each: vsf has ended as the case says and in time, the terminal's settings, file status
// flags and modes are those found at start-up, no process of the run is left in the terminal's
// session, and the screen is what it must be.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/faults/fault_runs.h"
#include "tests/support/mode_ledger.h"

namespace vsf::faults {
namespace {

using headless::extended;
using headless::key;

constexpr int screen_ms = 8000;  // the intro takes 2.4 s of real time
const std::vector<std::string> no_modes;

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

int read_pid(const std::string& path) {
    std::ifstream in(path);
    int pid = 0;
    in >> pid;
    return pid;
}

bool alive(int pid) {
    return pid > 0 && kill(pid, 0) == 0;
}

// Starts the solver from the main menu (Right, Enter) and waits until it shows its mark and,
// for the modes that write it, its pid.
int start_solver(pty::Session& s, const std::string& mark, bool writes_pid) {
    const Screen menu = headless_screen({});
    if (!s.wait_for_screen(menu, screen_ms).empty()) return -1;
    s.keys({"\x1b[C", "\r"});
    if (!s.wait_until([&] { return s.output().find(mark) != std::string::npos; }, 5000)) return -1;
    if (!writes_pid) return 0;
    const std::string file = s.directory() + "/solver.pid";
    if (!s.wait_until([&] { return exists(file); }, 5000)) return -1;
    s.pump(100);  // the solver waits in its read or sleep by now
    return read_pid(file);
}

pty::Session* new_session(std::unique_ptr<pty::Session>& holder, pty::Options o,
                          const char* program = VSF_FAULT_SOLVER) {
    holder = std::make_unique<pty::Session>(std::move(o));
    copy_program(program, holder->directory() + "/WALKTHRU.COM");
    return holder.get();
}

struct PassedSignal {
    const char* name;
    int sig;
    const char* ignore;  // FAULT_SOLVER_IGNORE: the solver ignores these
    friend void PrintTo(const PassedSignal& e, std::ostream* os) { *os << e.name; }
};

class SignalWhileTheSolverRuns : public testing::TestWithParam<PassedSignal> {};

// vsf passes the signal to the solver's group, waits a bounded time, kills what is left,
// restores the terminal and ends: SIGHUP with 105, the others by the signal itself. The screen
// is the solver's, untouched by any repaint.
TEST_P(SignalWhileTheSolverRuns, IsPassedOnAndTheRunEndsWhole) {
    const PassedSignal& e = GetParam();
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    pty::Options o;
    o.environment = {"FAULT_SOLVER_MODE=hold", std::string("FAULT_SOLVER_IGNORE=") + e.ignore};
    std::unique_ptr<pty::Session> holder;
    pty::Session& s = *new_session(holder, o);
    const int solver = start_solver(s, "FAULT SOLVER hold", true);
    ASSERT_GT(solver, 0) << "the solver did not start";

    const int64_t sent = now_ms();
    s.signal(e.sig);
    const auto end = s.wait_end(5000);
    ASSERT_TRUE(end.has_value()) << "vsf did not end";
    const int64_t took = now_ms() - sent;
    if (e.sig == SIGHUP) {
        EXPECT_TRUE(end->exited && end->code == 105)
            << "exited " << end->exited << " code " << end->code << " signal " << end->signal;
    } else {
        EXPECT_TRUE(!end->exited && end->signal == e.sig)
            << "exited " << end->exited << " code " << end->code << " signal " << end->signal;
    }
    // The solver's grace is 1 s; one that ignores the signal is killed after it.
    EXPECT_LT(took, 3000) << "vsf took " << took << " ms to end";
    EXPECT_FALSE(alive(solver)) << "the solver outlived vsf";
    EXPECT_EQ(end->settings_same, 1);
    EXPECT_EQ(end->flags_same, 1);
    EXPECT_EQ(end->left_in_session, 0);
    s.pump(100);
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_EQ(test::modes_changed(s.output()), no_modes);
    if (e.sig != SIGHUP) {
        // The solver's screen (the launch's cleared screen with its mark on row 1), untouched by
        // any repaint, scrolled up one row: the shell's report goes on a fresh line below it.
        EXPECT_EQ(s.cursor(), (Cursor{1, screen_rows}));
        for (int r = 1; r <= screen_rows; ++r) {
            for (int c = 1; c <= screen_columns; ++c) {
                ASSERT_EQ(s.cell(c, r).glyph, U' ') << c << "," << r << ": " << s.row_text(r);
                ASSERT_EQ(s.cell(c, r).bg, 0u) << c << "," << r;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalWhileTheSolverRuns,
    testing::Values(PassedSignal{"Sigterm", SIGTERM, ""}, PassedSignal{"Sigquit", SIGQUIT, ""},
                    PassedSignal{"Sighup", SIGHUP, ""},
                    PassedSignal{"SigtermToASolverThatIgnoresIt", SIGTERM, "TERM HUP QUIT"},
                    PassedSignal{"SighupToASolverThatIgnoresIt", SIGHUP, "TERM HUP QUIT"}),
    [](const testing::TestParamInfo<PassedSignal>& info) { return std::string(info.param.name); });

class HangUpOfALeadingPresenter : public testing::TestWithParam<const char*> {};

// Started by a terminal emulator or ssh, vsf leads the terminal's session. The terminal hangs
// up while the solver sleeps (without reading the terminal, so nothing tells it): vsf ends
// with 105 at once, and the solver goes with it even when it ignores the hang-up.
TEST_P(HangUpOfALeadingPresenter, EndsWith105AndTakesTheSolverAlong) {
    pty::Options o;
    o.vsf_leads_session = true;
    o.environment = {"FAULT_SOLVER_MODE=sleep", std::string("FAULT_SOLVER_IGNORE=") + GetParam()};
    std::unique_ptr<pty::Session> holder;
    pty::Session& s = *new_session(holder, o);
    const int solver = start_solver(s, "FAULT SOLVER sleep", true);
    ASSERT_GT(solver, 0) << "the solver did not start";
    const int64_t hung_up = now_ms();
    s.hang_up();
    const auto end = s.wait_end(5000);
    ASSERT_TRUE(end.has_value()) << "vsf still waits after the hang-up";
    EXPECT_TRUE(end->exited && end->code == 105)
        << "exited " << end->exited << " code " << end->code << " signal " << end->signal;
    EXPECT_LT(now_ms() - hung_up, 3000);
    EXPECT_FALSE(alive(solver)) << "the solver outlived vsf";
    EXPECT_EQ(end->left_in_session, 0);
}

INSTANTIATE_TEST_SUITE_P(Solvers, HangUpOfALeadingPresenter, testing::Values("", "HUP"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param ? "IgnoringTheHangUp" : "Sleeping");
                         });

// Started without a controlling terminal, the terminal still on its standard streams (setsid -w
// vsf): there is no foreground to hand over, yet the solver runs, and a resize, which sends no
// SIGWINCH there, is noticed all the same.
TEST(NoControllingTerminal, TheSolverRunsAndResizesAreNoticed) {
    pty::Options o;
    o.no_controlling_terminal = true;
    o.environment = {"FAULT_SOLVER_MODE=hold"};
    std::unique_ptr<pty::Session> holder;
    pty::Session& s = *new_session(holder, o);
    ASSERT_GT(start_solver(s, "FAULT SOLVER hold", true), 0) << "the solver did not start";
    s.type("done\r");
    const Screen after = headless_screen({extended(77), key(13)});
    EXPECT_EQ(s.wait_for_screen(after, 5000), "") << "the main screen did not come back";
    s.resize(100, 30);
    EXPECT_EQ(s.wait_for_screen(after, 3000), "") << "the resize went unnoticed";
    s.type("\x1a");  // Ctrl-Z: nothing could continue a stop here
    s.pump(300);
    EXPECT_TRUE(s.stops().empty());
    s.keys({"\x1b"});
    const auto end = s.wait_end(5000);
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->exited && end->code == 1) << end->code;
    EXPECT_EQ(end->left_in_session, 0);
}

bool shows(const pty::Session& s, int row, const std::string& text) {
    return s.row_text(row).find(text) != std::string::npos;
}

struct StopBy {
    const char* name;
    bool ctrl_z;   // else SIGTSTP sent to vsf
    bool wrapped;  // started by sh -c without exec: the wrapper stops with the job
};

class StopWhileTheSampleSolverRuns : public testing::TestWithParam<StopBy> {};

// Ctrl-Z reaches the sample solver, which gives the terminal back as found and stops; vsf stops
// with it, so the shell has the terminal. On fg, vsf gives the terminal to the solver again and
// continues it; the solver takes its key mode back, shows its page anew and answers keys.
TEST_P(StopWhileTheSampleSolverRuns, StopsTheJobAndFgContinuesIt) {
    const StopBy& by = GetParam();
    pty::Options o;
    if (by.wrapped) o.wrapper = {"/bin/sh", "-c", "\"$0\"; echo END"};
    std::unique_ptr<pty::Session> holder;
    pty::Session& s = *new_session(holder, o, VSF_WALKTHRU);
    ASSERT_EQ(start_solver(s, "LANTERNS UNDER FROST", false), 0) << "the solver did not start";
    ASSERT_TRUE(s.wait_until([&] { return shows(s, 25, "Page 1 of 4"); }, 3000));
    if (by.ctrl_z) {
        s.type("\x1a");  // Ctrl-Z
    } else {
        s.signal(SIGTSTP);
    }
    ASSERT_TRUE(s.wait_until([&] { return !s.stops().empty(); }, 3000)) << "vsf did not stop";
    EXPECT_EQ(s.stops()[0], 1) << "terminal settings not as found while stopped";
    s.scribble("\x1b[0m\x1b[H\x1b[2J$ jobs\r\n[1]+  Stopped  vsf\r\n");
    EXPECT_TRUE(s.wait_until([&] { return shows(s, 25, "Page 1 of 4"); }, 3000))
        << "the solver's page is not shown again after fg";
    EXPECT_TRUE(shows(s, 1, "LANTERNS UNDER FROST"));
    s.keys({" "});
    EXPECT_TRUE(s.wait_until([&] { return shows(s, 25, "Page 2 of 4"); }, 3000))
        << "the solver does not answer after fg";
    s.keys({"\x1b"}, 300);
    EXPECT_EQ(s.wait_for_screen(headless_screen({extended(77), key(13)}), 5000), "");
    s.keys({"\x1b"});
    const auto end = s.wait_end(5000);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, by.wrapped ? 0 : 1);  // the wrapper's, after its echo
    EXPECT_EQ(s.stops().size(), 1u);
    EXPECT_EQ(end->settings_same, 1);
    EXPECT_EQ(end->flags_same, 1);
    EXPECT_EQ(end->left_in_session, 0);
}

INSTANTIATE_TEST_SUITE_P(By, StopWhileTheSampleSolverRuns,
                         testing::Values(StopBy{"CtrlZ", true, false},
                                         StopBy{"SigtstpToVsf", false, false},
                                         StopBy{"CtrlZUnderAWrapper", true, true}),
                         [](const testing::TestParamInfo<StopBy>& info) {
                             return std::string(info.param.name);
                         });

// The job stopped with Ctrl-Z is ended from the shell (kill %1: SIGTERM, then a continue),
// while the shell has the terminal: vsf ends by the signal with the solver, without taking the
// terminal from the shell or stopping again for it.
TEST(StopWhileTheSampleSolverRuns, TheStoppedJobKilledFromTheShellEndsWhole) {
    pty::Options o;
    o.stop_hold_ms = 4000;  // no fg comes before vsf has ended
    std::unique_ptr<pty::Session> holder;
    pty::Session& s = *new_session(holder, o, VSF_WALKTHRU);
    ASSERT_EQ(start_solver(s, "LANTERNS UNDER FROST", false), 0) << "the solver did not start";
    ASSERT_TRUE(s.wait_until([&] { return shows(s, 25, "Page 1 of 4"); }, 3000));
    s.type("\x1a");
    ASSERT_TRUE(s.wait_until([&] { return !s.stops().empty(); }, 3000)) << "vsf did not stop";
    s.signal(SIGTERM);
    s.signal(SIGCONT);
    const auto end = s.wait_end(3000);
    ASSERT_TRUE(end.has_value()) << "vsf did not end without the terminal";
    EXPECT_TRUE(!end->exited && end->signal == SIGTERM)
        << "exited " << end->exited << " code " << end->code << " signal " << end->signal;
    EXPECT_EQ(s.stops().size(), 1u) << "vsf stopped again on its way out";
    EXPECT_EQ(end->settings_same, 1);
    EXPECT_EQ(end->flags_same, 1);
    EXPECT_EQ(end->left_in_session, 0);
}

// Enter typed while the solver runs (and does not read it) waits in the terminal's line
// discipline, which turns it into a line feed; the main menu reads it as Enter.
TEST(KeyWhileTheSolverRuns, EnterTypedMeanwhileIsEnterAtTheMainMenu) {
    pty::Options o;
    o.environment = {"FAULT_SOLVER_MODE=pause", "FAULT_SOLVER_MS=800"};
    std::unique_ptr<pty::Session> holder;
    pty::Session& s = *new_session(holder, o);
    ASSERT_EQ(start_solver(s, "FAULT SOLVER pause", false), 0) << "the solver did not start";
    s.type("\r");
    // Enter on the main screen drawn anew: the about screen.
    EXPECT_EQ(s.wait_for_screen(headless_screen({extended(77), key(13), key(13)}), 5000), "");
}

enum class Stalled { keeps_going, sigterm, sighup };

struct Stall {
    const char* name;
    bool by_solver;  // the solver leaves the terminal non-blocking, else it is found so
    Stalled then;
    friend void PrintTo(const Stall& p, std::ostream* os) { *os << p.name; }
};

class StalledTerminal : public testing::TestWithParam<Stall> {};

// A non-blocking terminal that takes nothing for 2.5 s while vsf repaints: vsf waits for it as
// long as it lives, without a runtime error. A signal still ends it meanwhile, as it says.
TEST_P(StalledTerminal, IsWaitedForAndSignalsStillCount) {
    const Stall& p = GetParam();
    const Screen menu = headless_screen({});
    pty::Options o;
    o.nonblocking = !p.by_solver;
    o.environment = {"FAULT_SOLVER_MODE=nonblock"};
    std::unique_ptr<pty::Session> holder;
    pty::Session& s = *new_session(holder, o);
    Screen expected = menu;
    if (p.by_solver) {
        ASSERT_EQ(start_solver(s, "FAULT SOLVER nonblock", false), 0);
        expected = headless_screen({extended(77), key(13)});
    }
    ASSERT_EQ(s.wait_for_screen(expected, screen_ms), "");

    // Nothing is read from here on: each resize is a repaint of the whole screen (about 2 KB),
    // far more in all than the terminal holds.
    const std::size_t before = s.output().size();
    const int64_t stalled = now_ms();
    for (int i = 0; i < 40; ++i) {
        s.resize(i % 2 == 0 ? 100 : 80, i % 2 == 0 ? 30 : 25);
        usleep(15'000);
    }
    if (p.then == Stalled::sigterm) {
        usleep(1'500'000);
        s.signal(SIGTERM);
    } else if (p.then == Stalled::sighup) {
        usleep(1'500'000);
        s.signal(SIGHUP);
    }
    const int64_t left = 2500 - (now_ms() - stalled);
    if (left > 0) usleep(static_cast<useconds_t>(left) * 1000);

    if (p.then == Stalled::keeps_going) {
        // Read on until the repaints are through: the last is at 80x25 again.
        s.pump(500);
        EXPECT_EQ(s.wait_for_screen(expected, 5000), "");
        // Had vsf written every repaint at once (2 KB each), there would be 80 KB; the terminal
        // holds less than a quarter of that, so it waited and the resizes ran together.
        EXPECT_LT(s.output().size() - before, 40'000u) << "the terminal was never full";
        EXPECT_FALSE(s.wait_end(0).has_value()) << "vsf gave up on the stalled terminal";
        s.keys({"\x1b[C"});
        std::vector<headless::ScriptedKey> moved = {extended(77)};
        if (p.by_solver) moved = {extended(77), key(13), extended(77)};
        EXPECT_EQ(s.wait_for_screen(headless_screen(moved), 3000), "");
        s.keys({"\x1b"});
    }
    const auto end = s.wait_end(5000);
    ASSERT_TRUE(end.has_value()) << "vsf did not end";
    switch (p.then) {
        case Stalled::keeps_going:
            EXPECT_TRUE(end->exited && end->code == 1) << end->code;
            break;
        case Stalled::sigterm:
            EXPECT_TRUE(!end->exited && end->signal == SIGTERM) << end->code << " " << end->signal;
            break;
        case Stalled::sighup:
            EXPECT_TRUE(end->exited && end->code == 105) << end->code << " " << end->signal;
            break;
    }
    EXPECT_EQ(end->settings_same, 1);
    EXPECT_EQ(end->flags_same, 1) << "file status flags not as found";
    EXPECT_EQ(end->left_in_session, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StalledTerminal,
    testing::Values(Stall{"LeftNonBlockingBySolver", true, Stalled::keeps_going},
                    Stall{"FoundNonBlocking", false, Stalled::keeps_going},
                    Stall{"FoundNonBlockingThenSigterm", false, Stalled::sigterm},
                    Stall{"FoundNonBlockingThenSighup", false, Stalled::sighup},
                    Stall{"LeftNonBlockingThenSighup", true, Stalled::sighup}),
    [](const testing::TestParamInfo<Stall>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vsf::faults
