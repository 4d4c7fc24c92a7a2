// Solvers that misbehave: crash, are killed from outside, leave the terminal in raw mode, change
// its size, or have it resized under them. Whatever the solver did, the presenter takes the
// terminal back: the main screen comes back exactly as the headless console draws it, the menu
// answers keys, and quitting leaves the terminal's settings as they were found at start-up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/faults/fault_runs.h"

namespace vsf::faults {
namespace {

using headless::extended;
using headless::key;

constexpr int screen_ms = 8000;  // the intro takes 2.4 s of real time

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

// Whether everything right of column 80 and below row 25 is black and blank.
std::string outside_not_black(const pty::Session& s, int columns, int rows) {
    const Cursor at = s.origin();
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            const bool inside = r > at.row && r <= at.row + screen_rows && c > at.column &&
                                c <= at.column + screen_columns;
            if (inside) continue;
            const pty::ShownCell cell = s.cell(c, r);
            if (cell.bg != 0 || cell.glyph != U' ') {
                return "(" + std::to_string(c) + "," + std::to_string(r) + ") not black";
            }
        }
    }
    return "";
}

enum class During {
    nothing,       // the solver ends by itself
    kill,          // SIGKILL to the solver once it waits
    resize_large,  // the terminal grows to 100x30 while the solver waits, then a line ends it
    resize_small,  // the terminal shrinks to 60x20 while the solver waits, then a line ends it
};

struct SolverFault {
    const char* name;
    const char* mode;  // FAULT_SOLVER_MODE
    During during;
    int columns = 80, rows = 25;  // the terminal's size at start-up
    const char* sizes = "";       // FAULT_SOLVER_SIZE
    const char* leave = "";       // FAULT_SOLVER_LEAVE
    friend void PrintTo(const SolverFault& f, std::ostream* os) { *os << f.name; }
};

class MisbehavingSolver : public testing::TestWithParam<SolverFault> {};

TEST_P(MisbehavingSolver, ThePresenterTakesTheTerminalBackAndRepaints) {
    const SolverFault& f = GetParam();
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);

    const Screen menu = headless_screen({});
    // After the solver: the main screen drawn anew with item 1 highlighted; then Right.
    const Screen after = headless_screen({extended(77), key(13)});
    const Screen moved = headless_screen({extended(77), key(13), extended(77)});

    pty::Options o;
    o.columns = f.columns;
    o.rows = f.rows;
    o.environment = {std::string("FAULT_SOLVER_MODE=") + f.mode,
                     std::string("FAULT_SOLVER_SIZE=") + f.sizes,
                     std::string("FAULT_SOLVER_LEAVE=") + f.leave};
    pty::Session s(o);
    copy_program(VSF_FAULT_SOLVER, s.directory() + "/WALKTHRU.COM");
    ASSERT_EQ(s.wait_for_screen(menu, screen_ms), "") << "the main menu did not appear";
    s.keys({"\x1b[C", "\r"});
    // Once its mark is in the output, the terminal has shown what the solver wrote, so the
    // main screen can only come back by a repaint.
    const std::string mark = std::string("FAULT SOLVER ") + f.mode;
    ASSERT_TRUE(s.wait_until([&] { return s.output().find(mark) != std::string::npos; }, 5000))
        << "the solver did not start";

    int columns = f.columns, rows = f.rows;
    // A solver that sets the size leaves the last one it set.
    for (const char* p = f.sizes; *p != '\0';) {
        int used = 0;
        if (std::sscanf(p, "%d %d%n", &columns, &rows, &used) != 2) break;
        p += used;
    }
    if (f.during != During::nothing) {
        ASSERT_TRUE(s.wait_until([&] { return exists(s.directory() + "/solver.pid"); }, 5000));
        s.pump(100);  // the solver waits in its read
    }
    switch (f.during) {
        case During::nothing:
            break;
        case During::kill: {
            const int pid = read_pid(s.directory() + "/solver.pid");
            ASSERT_GT(pid, 0);
            ASSERT_EQ(kill(pid, SIGKILL), 0);
            break;
        }
        case During::resize_large:
        case During::resize_small:
            columns = f.during == During::resize_large ? 100 : 60;
            rows = f.during == During::resize_large ? 30 : 20;
            s.resize(columns, rows);
            s.pump(100);
            s.type("done\r");
            break;
    }

    if (columns < screen_columns) {
        // Too small for the screen: the notice, then the screen once the terminal is 80x25.
        EXPECT_TRUE(s.wait_until(
            [&] {
                for (int r = 1; r <= rows; ++r) {
                    if (s.row_text(r).find("80 columns by 24 rows") != std::string::npos) {
                        return true;
                    }
                }
                return false;
            },
            5000))
            << "no notice of the size needed";
        columns = 80;
        rows = 25;
        s.resize(columns, rows);
    }
    EXPECT_EQ(s.wait_for_screen(after, 5000), "") << "the main screen did not come back";
    if (columns > screen_columns || rows > screen_rows) {
        EXPECT_EQ(outside_not_black(s, columns, rows), "");
    }
    EXPECT_FALSE(s.wait_end(0).has_value()) << "the presenter ended with its solver";

    s.keys({"\x1b[C"});
    EXPECT_EQ(s.wait_for_screen(moved, 3000), "") << "the menu does not answer";
    s.keys({"\x1b"});
    const auto end = s.wait_end(5000);
    ASSERT_TRUE(end.has_value()) << "vsf did not quit";
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->code, 1);
    EXPECT_EQ(end->settings_same, 1) << "terminal settings differ after the quit";
    s.pump(50);
    EXPECT_TRUE(s.cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MisbehavingSolver,
    testing::Values(
        SolverFault{"CrashesWithSigsegv", "segv", During::nothing},
        SolverFault{"Aborts", "abort", During::nothing},
        SolverFault{"IsKilledFromOutside", "wait", During::kill},
        SolverFault{"LeavesRawMode", "raw", During::nothing},
        SolverFault{"CrashesInRawMode", "raw-segv", During::nothing},
        SolverFault{"IsKilledInRawMode", "raw-wait", During::kill},
        // The solver sets the size the kernel reports twice (vsf gets SIGWINCH while
        // it waits for it), ending at 80x25 in a terminal of 100x30.
        SolverFault{"SetsTheSizeItself", "size", During::nothing, 100, 30, "60 20 80 25"},
        SolverFault{"RunsWhileTheTerminalGrows", "wait", During::resize_large},
        SolverFault{"RunsWhileTheTerminalShrinks", "wait", During::resize_small},
        SolverFault{"LeavesAScrollRegion", "modes", During::nothing, 80, 25, "", "region"}),
    [](const testing::TestParamInfo<SolverFault>& info) { return std::string(info.param.name); });

// Terminal modes that a crashed full-screen program can leave behind and that would change where
// or how the repaint lands: origin mode shifts it, insert mode pushes cells right, the
// line-drawing set draws lower-case letters as lines. Taking the terminal back resets them.
INSTANTIATE_TEST_SUITE_P(
    LeftModes, MisbehavingSolver,
    testing::Values(SolverFault{"LeavesOriginMode", "modes", During::nothing, 80, 25, "", "origin"},
                    SolverFault{"LeavesInsertMode", "modes", During::nothing, 80, 25, "", "insert"},
                    SolverFault{"LeavesTheLineDrawingSet", "modes", During::nothing, 80, 25, "",
                                "charset"}),
    [](const testing::TestParamInfo<SolverFault>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vsf::faults
