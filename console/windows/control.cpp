#include "console/windows/control.h"

#include <atomic>

namespace vsf::windows {
namespace {

// How long after the solver's end a Ctrl-C event that ended it may still come: a second, far
// beyond a handler thread's start on a busy machine, and short enough that a Ctrl-C meant for
// the presenter seldom falls in it (it then needs pressing again).
constexpr int64_t solvers_break_wait_ns = 1'000'000'000;

std::atomic<bool> got_break{false};
std::atomic<bool> got_close{false};
std::atomic<bool> child_running{false};
std::atomic<int> breaks_in_child{0};
std::atomic<int64_t> solvers_break_until_ns{0};
HANDLE wake_event = nullptr;

BOOL WINAPI on_control(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            if (child_running.load()) {
                breaks_in_child.fetch_add(1);
            } else if (now_ns() < solvers_break_until_ns.exchange(0)) {
                // The solver's, come late.
            } else {
                got_break.store(true);
                SetEvent(wake_event);
            }
            return TRUE;
        default:
            // The console is closing: the presenter ends as on a failed write. Returning would
            // end the process at once, so the handler waits for the main thread's own ending.
            got_close.store(true);
            SetEvent(wake_event);
            Sleep(10'000);
            return TRUE;
    }
}

}  // namespace

int64_t now_ns() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<int64_t>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    const int64_t ticks = c.QuadPart;
    return ticks / frequency * 1'000'000'000 + ticks % frequency * 1'000'000'000 / frequency;
}

void install_control_handler(HANDLE wake) {
    wake_event = wake;
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(on_control, TRUE);
}

bool take_break() {
    return got_break.exchange(false);
}

bool console_closing() {
    return got_close.load();
}

void solver_started() {
    breaks_in_child.store(0);
    child_running.store(true);
}

void solver_ended(bool ran) {
    child_running.store(false);
    if (ran && breaks_in_child.load() == 0) {
        solvers_break_until_ns.store(now_ns() + solvers_break_wait_ns);
    }
    // Whatever came while it ran was the solver's.
    got_break.store(false);
}

}  // namespace vsf::windows
