// Solvers that misbehave: crash, are killed from outside, leave the terminal in raw mode or any
// of its modes set, change its size, have it resized under them, or leave a reader of the
// terminal behind. Whatever the solver did, the presenter takes the terminal back: the main
// screen comes back exactly as the headless console draws it, every terminal mode is as the
// presenter had it before the solver, the menu answers keys (all of them), and quitting leaves
// the terminal's settings, file status flags and modes as they were found, and no process of
// the run in the terminal's session.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/faults/fault_runs.h"
#include "tests/support/mode_ledger.h"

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
    int columns = 80, rows = 25;     // the terminal's size at start-up
    const char* sizes = "";          // FAULT_SOLVER_SIZE
    const char* leave = "";          // FAULT_SOLVER_LEAVE
    bool keyboard_protocol = false;  // the terminal has the keyboard protocol
    int rights = 1;                  // Right arrows typed at the main screen afterwards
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
    std::vector<headless::ScriptedKey> moving = {extended(77), key(13)};
    for (int i = 0; i < f.rights; ++i) moving.push_back(extended(77));
    const Screen moved = headless_screen(moving);

    pty::Options o;
    o.keyboard_protocol = f.keyboard_protocol;
    o.columns = f.columns;
    o.rows = f.rows;
    o.environment = {std::string("FAULT_SOLVER_MODE=") + f.mode,
                     std::string("FAULT_SOLVER_SIZE=") + f.sizes,
                     std::string("FAULT_SOLVER_LEAVE=") + f.leave};
    pty::Session s(o);
    copy_program(VSF_FAULT_SOLVER, s.directory() + "/WALKTHRU.COM");
    ASSERT_EQ(s.wait_for_screen(menu, screen_ms), "") << "the main menu did not appear";
    const std::vector<std::string> modes_before = test::modes_changed(s.output());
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
    for (int r = 1; r <= rows; ++r) EXPECT_FALSE(s.double_row(r)) << "row " << r << " cut in half";
    if (columns > screen_columns || rows > screen_rows) {
        EXPECT_EQ(outside_not_black(s, columns, rows), "");
    }
    EXPECT_FALSE(s.wait_end(0).has_value()) << "the presenter ended with its solver";
    EXPECT_EQ(test::modes_changed(s.output()), modes_before)
        << "terminal modes differ from those before the solver";

    for (int i = 0; i < f.rights; ++i) s.keys({"\x1b[C"});
    EXPECT_EQ(s.wait_for_screen(moved, 3000), "") << "the menu does not answer every key";
    s.keys({"\x1b"});
    const auto end = s.wait_end(5000);
    ASSERT_TRUE(end.has_value()) << "vsf did not quit";
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->code, 1);
    EXPECT_EQ(end->settings_same, 1) << "terminal settings differ after the quit";
    EXPECT_EQ(end->flags_same, 1) << "file status flags differ after the quit";
    EXPECT_EQ(end->left_in_session, 0) << "processes of the run are left on the terminal";
    s.pump(50);
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_EQ(test::modes_changed(s.output()), std::vector<std::string>{})
        << "terminal modes left changed after the quit";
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
        SolverFault{"LeavesAScrollRegion", "modes", During::nothing, 80, 25, "", "region"},
        // It started cat on the terminal in the background and ended: cat, left reading the
        // terminal, would take most of the keys typed afterwards.
        SolverFault{"LeavesAReaderBehind", "background", During::nothing, 80, 25, "", "", false,
                    10},
        // A non-blocking terminal: the presenter writes as before, and the flags come back.
        SolverFault{"LeavesTheTerminalNonBlocking", "nonblock", During::nothing}),
    [](const testing::TestParamInfo<SolverFault>& info) { return std::string(info.param.name); });

// Terminal modes that a crashed full-screen program can leave behind. Some would change where or
// how the repaint lands: origin mode shifts it, insert mode pushes cells right, the line-drawing
// set draws lower-case letters as lines, reverse video inverts every colour. The others would
// turn clicks, pastes, focus changes and keys into bytes the presenter reads as keys, and stay
// set for the shell. Taking the terminal back resets them all.
INSTANTIATE_TEST_SUITE_P(
    LeftModes, MisbehavingSolver,
    testing::Values(
        SolverFault{"LeavesOriginMode", "modes", During::nothing, 80, 25, "", "origin"},
        SolverFault{"LeavesInsertMode", "modes", During::nothing, 80, 25, "", "insert"},
        SolverFault{"LeavesTheLineDrawingSet", "modes", During::nothing, 80, 25, "", "charset"},
        SolverFault{"LeavesG1ShiftedIn", "modes", During::nothing, 80, 25, "", "shifted"},
        SolverFault{"LeavesMouseTracking", "modes", During::nothing, 80, 25, "", "mouse"},
        SolverFault{"LeavesBracketedPaste", "modes", During::nothing, 80, 25, "", "paste"},
        SolverFault{"LeavesFocusReports", "modes", During::nothing, 80, 25, "", "focus"},
        SolverFault{"LeavesReverseVideo", "modes", During::nothing, 80, 25, "", "reverse"},
        SolverFault{"LeavesTheAlternateScreen", "modes", During::nothing, 80, 25, "", "alternate"},
        SolverFault{"LeavesTheApplicationKeypad", "modes", During::nothing, 80, 25, "", "keypad"},
        SolverFault{"LeavesApplicationCursorKeys", "modes", During::nothing, 80, 25, "", "cursor"},
        SolverFault{"LeavesAutowrapOff", "modes", During::nothing, 80, 25, "", "nowrap"},
        SolverFault{"LeavesKeyboardFlagsPushed", "modes", During::nothing, 80, 25, "", "keyboard",
                    true},
        SolverFault{"LeavesKeyboardFlagsOnBothScreens", "modes", During::nothing, 80, 25, "",
                    "keyboard-alternate", true},
        // A locked keyboard lets no key through, not even Ctrl-C; in newline mode one Return is
        // two Enters; a killed editor's modifyOtherKeys turns Ctrl-C into a sequence.
        SolverFault{"LocksTheKeyboard", "modes", During::nothing, 80, 25, "", "lock"},
        SolverFault{"LeavesNewlineMode", "modes", During::nothing, 80, 25, "", "newline"},
        SolverFault{"LeavesBackspaceSendingCtrlH", "modes", During::nothing, 80, 25, "",
                    "backarrow"},
        SolverFault{"LeavesModifyOtherKeys", "modes", During::nothing, 80, 25, "", "other-keys"},
        SolverFault{"LeavesSynchronizedOutputBegun", "modes", During::nothing, 80, 25, "", "sync"},
        SolverFault{"LeavesTheCursorBlinking", "modes", During::nothing, 80, 25, "", "blink"},
        SolverFault{"LeavesABarCursor", "modes", During::nothing, 80, 25, "", "shape"},
        SolverFault{"LeavesAColourRedefined", "modes", During::nothing, 80, 25, "", "palette"},
        // Rows of double width show the repaint's right half cut off, until made single.
        SolverFault{"LeavesDoubleWidthRows", "modes", During::nothing, 80, 25, "", "double"},
        SolverFault{"LeavesEveryModeAtOnce", "modes", During::nothing, 80, 25, "",
                    "region origin insert shifted mouse paste focus reverse alternate keypad "
                    "cursor nowrap keyboard-alternate lock newline backarrow other-keys sync "
                    "blink shape palette double",
                    true}),
    [](const testing::TestParamInfo<SolverFault>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vsf::faults
