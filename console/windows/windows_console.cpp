// The Windows console as a port of the live console (console/live/): the model drawn into a
// screen buffer of its own (frame_writer.*), so that the user's buffer and its scrollback are
// left as they were; keys read as input records (console_input.*), which carry the scan code,
// so there is no Esc timing; waits against a performance-counter deadline on a high-resolution
// waitable timer; the solver run on the same console with its modes as found (solver.*); and
// every ending giving the console back as found, with the ending's screen in the user's own
// buffer (user_console.*). Ctrl-C, Ctrl-Break and the console's close come through the control
// handler (control.*).
#include "console/windows/windows_console.h"

#include "console/windows/win32.h"

// After windows.h, which it needs.
#include <mmsystem.h>

// Windows 10 1803's flag, newer than the cross compiler's headers.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

#include <cstdio>

#include "console/live/live_console.h"
#include "console/live/live_port.h"
#include "console/speaker.h"
#include "console/windows/console_input.h"
#include "console/windows/control.h"
#include "console/windows/frame_writer.h"
#include "console/windows/screen_frame.h"
#include "console/windows/solver.h"
#include "console/windows/user_console.h"

namespace vsf {
namespace {

using windows::now_ns;

// Without window size events, conhost says nothing when only its window shrinks: the size is
// read again this often while waiting (each read costs about half a millisecond under Wine).
constexpr int64_t size_poll_ns = 1'000'000'000;

[[noreturn]] void no_console() {
    static const char message[] =
        "vsf: needs a console; run it in Windows Terminal or a console window\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, sizeof message - 1, &written, nullptr);
    ExitProcess(2);
}

class WindowsPort final : public LivePort {
  public:
    void open();

    void first_state(ConsoleState& state) override { state = ConsoleState{}; }
    int64_t now() override { return now_ns(); }
    void wait(int64_t deadline) override;
    void look() override;
    bool fits() override { return frame_.fits(); }
    void show(const ConsoleState& state) override;
    void tone(uint32_t hz) override { sound::set_tone(hz); }
    void advance(uint16_t ms) override { sound::advance(ms); }
    void silence(bool ahead_too) override { sound::silence(ahead_too); }
    void resync() override { sound::resync(); }
    void hand_over() override;
    void take_back() override;
    void run_child(std::string_view path, std::string_view parameters,
                   const ConsoleState& state) override;
    [[noreturn]] void leave(const Ending& ending) override;

  private:
    // The window's size read again; a change repaints what the model shows.
    void check_layout(bool force = false);
    void paint();

    windows::UserConsole user_;
    windows::FrameWriter frame_;
    windows::ConsoleInput input_;
    windows::Solver solver_;
    HANDLE wake_ = nullptr;
    HANDLE timer_ = nullptr;
    bool coarse_timer_ = false;  // no high-resolution timer: timeBeginPeriod(1) instead
    int64_t started_ns_ = 0;
    int64_t size_checked_ns_ = 0;
    ConsoleState last_{};
    bool have_last_ = false;
    bool handed_over_ = false;
    bool closing_told_ = false;
};

void WindowsPort::open() {
    if (!user_.take() || !frame_.open(user_.cursor_size())) no_console();
    wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                    TIMER_ALL_ACCESS);
    if (timer_ == nullptr) {
        // Before Windows 10 1803: an ordinary timer, with the system's tick at 1 ms.
        timer_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
        coarse_timer_ = true;
        timeBeginPeriod(1);
    }
    windows::install_control_handler(wake_);
    solver_.open();

    sound::open();
    started_ns_ = now_ns();

    // The solver writes into our buffer with the output modes the user had.
    frame_.set_up(user_.output_mode());
    SetConsoleMode(user_.input(), windows::ConsoleInput::presenter_mode);
    SetConsoleActiveScreenBuffer(frame_.buffer());
    check_layout(true);
}

void WindowsPort::paint() {
    if (!have_last_ || handed_over_) return;
    if (!frame_.show(last_, now_ns() - started_ns_)) events().write_failed();
}

void WindowsPort::check_layout(bool force) {
    size_checked_ns_ = now_ns();
    if (frame_.read_layout(force)) paint();
}

void WindowsPort::show(const ConsoleState& state) {
    last_ = state;
    have_last_ = true;
    // Handed over, the model is still shown: the solver starts on it.
    if (!frame_.show(last_, now_ns() - started_ns_)) events().write_failed();
}

void WindowsPort::look() {
    if (windows::take_break()) events().ctrl_break();
    if (windows::console_closing() && !closing_told_) {
        closing_told_ = true;
        events().write_failed();
        events().input_ended();
    }
}

void WindowsPort::wait(int64_t deadline) {
    look();
    const int64_t now = now_ns();
    int64_t until = size_checked_ns_ + size_poll_ns;
    if (deadline >= 0 && deadline < until) until = deadline;
    if (frame_.blinking() && !handed_over_) {
        const int64_t change =
            started_ns_ + windows::next_blink_change((now - started_ns_) / 1000) * 1000;
        if (change < until) until = change;
    }
    // The input first: the wait names the lowest handle that is signalled, so any other answer
    // means that no input is waiting, and the console is not asked.
    HANDLE handles[3] = {user_.input(), wake_, timer_};
    const DWORD first = input_.dead() ? 1 : 0;
    const int64_t wait = until - now;
    DWORD result;
    if (wait <= 0) {
        result = WaitForMultipleObjects(3 - first, handles + first, FALSE, 0);
    } else {
        LARGE_INTEGER due;
        due.QuadPart = -((wait + 99) / 100);  // relative, in 100 ns units, never early
        SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE);
        result = WaitForMultipleObjects(3 - first, handles + first, FALSE, INFINITE);
        CancelWaitableTimer(timer_);
    }
    if (result == WAIT_FAILED && !input_.dead()) {
        events().input_ended();
    } else if (first == 0 && result == WAIT_OBJECT_0) {
        if (input_.read(user_.input(), events())) check_layout();
    }
    look();
    // The size is read again at a wake that comes anyway once half the poll's time has passed,
    // so that only a wait longer than that wakes for it.
    const int64_t after = now_ns();
    if (after - size_checked_ns_ >= size_poll_ns / 2) check_layout();
    if (!handed_over_ && frame_.blink_changed(after - started_ns_)) paint();
}

void WindowsPort::hand_over() {
    // The console as the user had it for the solver: its input and output modes; it writes
    // into our buffer (its standard handles), in the presenter's colours.
    SetConsoleMode(user_.input(), user_.input_mode());
    SetConsoleMode(frame_.buffer(), user_.output_mode());
    handed_over_ = true;
}

void WindowsPort::take_back() {
    handed_over_ = false;
    // Whatever the solver changed goes back: our buffer active, its colours and modes, the code
    // pages and the title. The keys typed meanwhile stay for the menu, as on DOS.
    SetConsoleActiveScreenBuffer(frame_.buffer());
    user_.restore_after_solver();
    frame_.set_up(user_.output_mode());
    SetConsoleMode(user_.input(), windows::ConsoleInput::presenter_mode);
    frame_.forget();
    check_layout(true);
}

void WindowsPort::run_child(std::string_view path, std::string_view parameters,
                            const ConsoleState& state) {
    frame_.prepare_for_child(state);
    solver_.run(path, parameters, user_.input(), frame_.buffer(), wake_);
    look();
}

void WindowsPort::leave(const Ending& ending) {
    sound::close();
    user_.leave(ending);
    CloseHandle(frame_.buffer());
    if (coarse_timer_) timeEndPeriod(1);
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(ending.code));
}

}  // namespace

ConsoleBackend& open_windows_console() {
    static WindowsPort port;
    static LiveConsole console(port);
    port.open();
    return console;
}

}  // namespace vsf
