// The real console on Windows: the model drawn into a screen buffer of its own, so that the
// user's buffer and its scrollback are left as they were; keys read as input records, which
// carry the scan code, so there is no Esc timing; pauses against a performance-counter deadline
// on a high-resolution waitable timer; the solver run on the same console with its modes as
// found; and every ending giving the console back as found, with the sign-off in the user's
// own buffer.
#include "console/windows/windows_console.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

// Windows 10 1803's flag, newer than the cross compiler's headers.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "console/input_queue.h"
#include "console/pause_timeline.h"
#include "console/speaker.h"
#include "console/windows/key_map.h"
#include "console/windows/screen_frame.h"

namespace vsf {
namespace {

using windows::BufferCell;
using windows::BufferScreen;
using windows::FrameDiff;

// The VGA's sixteen colours, as COLORREF (0x00BBGGRR). The attribute's bit order is the VGA's,
// so colour n of the table is VGA colour n.
constexpr COLORREF vga_colour(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}
constexpr std::array<COLORREF, 16> vga_table = {
    vga_colour(0x000000), vga_colour(0x0000AA), vga_colour(0x00AA00), vga_colour(0x00AAAA),
    vga_colour(0xAA0000), vga_colour(0xAA00AA), vga_colour(0xAA5500), vga_colour(0xAAAAAA),
    vga_colour(0x555555), vga_colour(0x5555FF), vga_colour(0x55FF55), vga_colour(0x55FFFF),
    vga_colour(0xFF5555), vga_colour(0xFF55FF), vga_colour(0xFFFF55), vga_colour(0xFFFFFF),
};

// Our input mode: window size events, quick edit off (a click would freeze the program), and
// processed input off so that Ctrl-C arrives as a key record.
constexpr DWORD input_mode = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
// Without window size events, conhost says nothing when only its window shrinks: the size is
// read again this often while waiting (each read costs about half a millisecond under Wine).
constexpr int64_t size_poll_us = 1'000'000;
// How long after the solver's end a Ctrl-C event that ended it may still come (see on_control):
// a second, far beyond a handler thread's start on a busy machine, and short enough that a
// Ctrl-C meant for the presenter seldom falls in it (it then needs pressing again).
constexpr int64_t solvers_break_wait_us = 1'000'000;

// Set by the control handler, which runs on a thread of its own.
std::atomic<bool> got_break{false};
std::atomic<bool> got_close{false};
std::atomic<bool> child_running{false};
// Ctrl-C or Ctrl-Break events that reached the presenter while the solver ran.
std::atomic<int> breaks_in_child{0};
// The Ctrl-C that ends the solver reaches the presenter too, on a thread of its own, which a
// busy machine may start only after the solver is gone (seen under Wine on two loaded cores):
// until then (the performance counter, in microseconds) the next one is still the solver's.
std::atomic<int64_t> solvers_break_until_us{0};
HANDLE wake_event = nullptr;

int64_t now_us();

BOOL WINAPI on_control(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            // While the solver runs, Ctrl-C is the solver's; the presenter lives on.
            if (child_running.load()) {
                breaks_in_child.fetch_add(1);
            } else if (now_us() < solvers_break_until_us.exchange(0)) {
                // The solver's, come late.
            } else {
                got_break.store(true);
                SetEvent(wake_event);
            }
            return TRUE;
        default:
            // The console is closing (its window closed, a logoff, a shutdown): the presenter
            // ends as on a failed write. Returning would end the process at once, so the
            // handler waits for the main thread's own ending.
            got_close.store(true);
            SetEvent(wake_event);
            Sleep(10'000);
            return TRUE;
    }
}

int64_t now_us() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<int64_t>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    const int64_t ticks = c.QuadPart;
    return ticks / frequency * 1'000'000 + ticks % frequency * 1'000'000 / frequency;
}

class WindowsConsole final : public ConsoleBackend {
  public:
    void open();

    void start(ConsoleState& state) override;
    bool write_ok() override {
        click_due_ = false;
        return !write_failed_;
    }
    void present(const ConsoleState& state) override;
    void pause(uint16_t ms) override;
    bool key_available() override;
    void wait_for_key_or_break() override;
    KeyEvent take_key() override { return keys_.take(); }
    bool break_pending() override;
    void drop_keys() override;
    void key_read() override { click_due_ = true; }
    void sound(uint32_t hz) override;
    void swap_vectors() override;
    void run_program(std::string_view path, std::string_view parameters,
                     const ConsoleState& state) override;
    [[noreturn]] void exit_process(int code, const ConsoleState& state) override;

  private:
    // Waits for input, a control event or the deadline (us of now_us(); -1 waits without one),
    // then reads what came.
    void wait_io(int64_t deadline);
    void read_input();
    void check_events();
    // Reads the window's place and size; when they changed, clears the buffer and forgets what
    // it shows, so that the next frame paints everything.
    void read_layout();
    void set_up_buffer();
    void write_frame();
    void write_notice();
    void place_cursor();
    void fill_buffer(WORD attributes);
    void hand_over(const ConsoleState& state);
    void take_back();
    void restore_user_console();
    void write_ending(int code, const ConsoleState& state);
    void write_final_screen(const ConsoleState& state);
    void write_caret_c(const ConsoleState& state);
    int64_t wait_while_small();
    bool fits() const {
        return window_columns_ >= screen_columns && window_rows_ >= screen_rows - 1;
    }
    int shown_rows() const { return window_rows_ >= screen_rows ? screen_rows : screen_rows - 1; }

    HANDLE in_ = INVALID_HANDLE_VALUE;
    HANDLE user_ = INVALID_HANDLE_VALUE;    // the screen buffer the user had active
    HANDLE screen_ = INVALID_HANDLE_VALUE;  // ours
    HANDLE timer_ = nullptr;
    HANDLE job_ = nullptr;       // the solver's, and what it starts
    bool coarse_timer_ = false;  // no high-resolution timer: timeBeginPeriod(1) instead
    DWORD found_input_mode_ = 0;
    DWORD found_output_mode_ = 0;
    UINT found_input_cp_ = 0;
    UINT found_output_cp_ = 0;
    CONSOLE_SCREEN_BUFFER_INFOEX found_user_{};
    CONSOLE_CURSOR_INFO found_cursor_{};
    // The console's title as found, which a solver may change (the longest a title can be).
    std::array<wchar_t, 1024> found_title_{};
    bool found_title_known_ = false;

    InputQueue keys_;
    std::array<INPUT_RECORD, 128> records_{};
    ConsoleState last_{};
    bool have_last_ = false;
    BufferScreen shown_{};
    bool shown_known_ = false;
    bool notice_shown_ = false;
    std::array<CHAR_INFO, screen_columns * screen_rows> cells_{};
    FrameDiff diff_{};
    bool blinking_ = false;  // the last frame has blinking cells
    bool blink_phase_ = true;
    int64_t started_us_ = 0;
    // The pauses' deadlines, one after another on the timeline (us of now_us()).
    PauseTimelineUs timeline_;
    int64_t size_checked_us_ = 0;

    // The window in buffer coordinates, and where the screen's (1, 1) lies in it, less one.
    int window_left_ = 0, window_top_ = 0;
    int window_columns_ = screen_columns, window_rows_ = screen_rows;
    int buffer_columns_ = screen_columns, buffer_rows_ = screen_rows;
    int origin_column_ = 0, origin_row_ = 0;
    bool cursor_known_ = false;
    Cursor cursor_shown_{};
    bool cursor_visible_ = false;

    bool write_failed_ = false;
    bool input_dead_ = false;
    bool handed_over_ = false;
    uint32_t tone_hz_ = 0;
    bool click_due_ = false;
};

WindowsConsole& instance() {
    static WindowsConsole console;
    return console;
}

[[noreturn]] void no_console() {
    static const char message[] =
        "vsf: needs a console; run it in Windows Terminal or a console window\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, sizeof message - 1, &written, nullptr);
    ExitProcess(2);
}

void WindowsConsole::open() {
    // Inheritable, so that the solver gets the same console input and our buffer as its own.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    in_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherit, OPEN_EXISTING, 0, nullptr);
    user_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    found_user_.cbSize = sizeof found_user_;
    // A console with no window (a start with CREATE_NO_WINDOW, as PowerShell ISE and some
    // launchers make) takes every call and shows nothing: no one could see or end the presenter.
    // Windows Terminal's pseudo-console has a window handle of its own.
    if (in_ == INVALID_HANDLE_VALUE || user_ == INVALID_HANDLE_VALUE ||
        !GetConsoleMode(in_, &found_input_mode_) || !GetConsoleMode(user_, &found_output_mode_) ||
        !GetConsoleScreenBufferInfoEx(user_, &found_user_) || GetConsoleWindow() == nullptr) {
        no_console();
    }
    found_input_cp_ = GetConsoleCP();
    found_output_cp_ = GetConsoleOutputCP();
    GetConsoleCursorInfo(user_, &found_cursor_);
    // An empty title is a title too; one that cannot be read is left as the solver makes it.
    SetLastError(ERROR_SUCCESS);
    found_title_known_ =
        GetConsoleTitleW(found_title_.data(), static_cast<DWORD>(found_title_.size())) > 0 ||
        GetLastError() == ERROR_SUCCESS;

    screen_ =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (screen_ == INVALID_HANDLE_VALUE) no_console();

    wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                    TIMER_ALL_ACCESS);
    if (timer_ == nullptr) {
        // Before Windows 10 1803: an ordinary timer, with the system's tick at 1 ms.
        timer_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
        coarse_timer_ = true;
        timeBeginPeriod(1);
    }
    // Started with Ctrl-C ignored (start /b, or a parent that ignores it), the process and its
    // children would never see Ctrl-C: the solver could not be ended by it. The flag is the
    // process's, inherited by the solver, so it is cleared here once.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(on_control, TRUE);
    // What the solver starts is ended with it, as the terminal's hang-up ends the solver's
    // process group: a leftover would go on reading the console's input. Where no job can be
    // made (an old Windows inside another job), the solver runs without one.
    job_ = CreateJobObjectW(nullptr, nullptr);
    if (job_ != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    sound::open();
    started_us_ = now_us();

    set_up_buffer();
    SetConsoleMode(in_, input_mode);
    SetConsoleActiveScreenBuffer(screen_);
    read_layout();
}

void WindowsConsole::set_up_buffer() {
    // The solver writes into this buffer with the output modes the user had.
    SetConsoleMode(screen_, found_output_mode_);
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    info.cbSize = sizeof info;
    if (GetConsoleScreenBufferInfoEx(screen_, &info)) {
        for (int i = 0; i < 16; ++i) info.ColorTable[i] = vga_table[i];
        info.wAttributes = 0x07;
        // The call takes the window's right and bottom as one past the last cell.
        ++info.srWindow.Right;
        ++info.srWindow.Bottom;
        SetConsoleScreenBufferInfoEx(screen_, &info);
    }
    // 80x25 where the console lets the buffer be sized (conhost); Windows Terminal keeps its
    // buffer at the window's size, and the screen is centred in it. The window may not be larger
    // than the buffer, so it shrinks first.
    CONSOLE_SCREEN_BUFFER_INFO now{};
    if (!GetConsoleScreenBufferInfo(screen_, &now)) return;
    const int columns = now.srWindow.Right - now.srWindow.Left + 1;
    const int rows = now.srWindow.Bottom - now.srWindow.Top + 1;
    SMALL_RECT smaller{0, 0, static_cast<SHORT>(std::min(columns, screen_columns) - 1),
                       static_cast<SHORT>(std::min(rows, screen_rows) - 1)};
    SetConsoleWindowInfo(screen_, TRUE, &smaller);
    SetConsoleScreenBufferSize(screen_, COORD{screen_columns, screen_rows});
    const SMALL_RECT whole{0, 0, screen_columns - 1, screen_rows - 1};
    SetConsoleWindowInfo(screen_, TRUE, &whole);
}

void WindowsConsole::start(ConsoleState& state) {
    // The private buffer starts blank, light grey on black, the cursor at the top left.
    state = ConsoleState{};
    last_ = state;
}

void WindowsConsole::read_layout() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    size_checked_us_ = now_us();
    if (!GetConsoleScreenBufferInfo(screen_, &info)) return;
    const int left = info.srWindow.Left, top = info.srWindow.Top;
    const int columns = info.srWindow.Right - left + 1;
    const int rows = info.srWindow.Bottom - top + 1;
    if (left == window_left_ && top == window_top_ && columns == window_columns_ &&
        rows == window_rows_ && info.dwSize.X == buffer_columns_ && info.dwSize.Y == buffer_rows_ &&
        shown_known_) {
        return;
    }
    window_left_ = left;
    window_top_ = top;
    window_columns_ = columns;
    window_rows_ = rows;
    buffer_columns_ = info.dwSize.X;
    buffer_rows_ = info.dwSize.Y;
    // A larger window shows the screen centred, black around it.
    origin_column_ = left + (columns > screen_columns ? (columns - screen_columns) / 2 : 0);
    origin_row_ = top + (rows > screen_rows ? (rows - screen_rows) / 2 : 0);
    fill_buffer(0x00);
    shown_known_ = false;
    cursor_known_ = false;
    notice_shown_ = false;
    if (have_last_ && !handed_over_) write_frame();
}

void WindowsConsole::fill_buffer(WORD attributes) {
    const DWORD count = static_cast<DWORD>(buffer_columns_) * static_cast<DWORD>(buffer_rows_);
    DWORD done = 0;
    FillConsoleOutputCharacterW(screen_, L' ', count, COORD{0, 0}, &done);
    FillConsoleOutputAttribute(screen_, attributes, count, COORD{0, 0}, &done);
}

void WindowsConsole::write_notice() {
    if (notice_shown_) return;
    notice_shown_ = true;
    fill_buffer(0x07);
    char size[40];
    std::snprintf(size, sizeof size, "This one is %dx%d.", window_columns_, window_rows_);
    const std::string_view lines[] = {"VSF needs a terminal of at least", "80 columns by 24 rows.",
                                      size};
    const int count = static_cast<int>(std::size(lines));
    const int top = std::max(0, (window_rows_ - count) / 2);
    for (int i = 0; i < count && top + i < window_rows_; ++i) {
        const std::string_view line = lines[i].substr(0, static_cast<std::size_t>(window_columns_));
        std::array<wchar_t, 64> wide{};
        for (std::size_t k = 0; k < line.size() && k < wide.size(); ++k) wide[k] = line[k];
        const int left = std::max(0, (window_columns_ - static_cast<int>(line.size())) / 2);
        DWORD done = 0;
        WriteConsoleOutputCharacterW(screen_, wide.data(), static_cast<DWORD>(line.size()),
                                     COORD{static_cast<SHORT>(window_left_ + left),
                                           static_cast<SHORT>(window_top_ + top + i)},
                                     &done);
    }
    CONSOLE_CURSOR_INFO hidden{found_cursor_.dwSize ? found_cursor_.dwSize : 25, FALSE};
    SetConsoleCursorInfo(screen_, &hidden);
    cursor_known_ = false;
}

void WindowsConsole::write_frame() {
    if (!have_last_) return;
    if (!fits()) {
        write_notice();
        return;
    }
    if (notice_shown_) {
        notice_shown_ = false;
        fill_buffer(0x00);
        shown_known_ = false;
    }
    const int rows = shown_rows();
    blink_phase_ = windows::blink_shown(now_us() - started_us_);
    BufferScreen wanted;
    blinking_ = windows::buffer_screen(last_.screen, blink_phase_, wanted, rows);
    if (shown_known_) {
        windows::diff_screens(shown_, wanted, diff_, rows);
    } else {
        diff_.rects[0] =
            windows::CellRect{0, 0, screen_columns - 1, static_cast<int16_t>(rows - 1)};
        diff_.count = 1;
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < screen_columns; ++c) {
            CHAR_INFO& ci = cells_[static_cast<std::size_t>(r * screen_columns + c)];
            ci.Char.UnicodeChar = static_cast<WCHAR>(wanted[r][c].character);
            ci.Attributes = wanted[r][c].attributes;
        }
    }
    for (std::size_t i = 0; i < diff_.count; ++i) {
        const windows::CellRect& rect = diff_.rects[i];
        SMALL_RECT region{static_cast<SHORT>(origin_column_ + rect.left),
                          static_cast<SHORT>(origin_row_ + rect.top),
                          static_cast<SHORT>(origin_column_ + rect.right),
                          static_cast<SHORT>(origin_row_ + rect.bottom)};
        if (!WriteConsoleOutputW(screen_, cells_.data(), COORD{screen_columns, screen_rows},
                                 COORD{rect.left, rect.top}, &region)) {
            write_failed_ = true;
        }
    }
    shown_ = wanted;
    shown_known_ = true;
    place_cursor();
}

void WindowsConsole::place_cursor() {
    // Parked at (80, 25) the cursor is hidden, as on the terminal; anywhere else it shows.
    const Cursor cursor = last_.cursor;
    const bool visible = !(cursor.column == screen_columns && cursor.row == screen_rows) &&
                         cursor.row <= shown_rows();
    if (cursor_known_ && cursor == cursor_shown_ && visible == cursor_visible_) return;
    if (visible) {
        SetConsoleCursorPosition(screen_,
                                 COORD{static_cast<SHORT>(origin_column_ + cursor.column - 1),
                                       static_cast<SHORT>(origin_row_ + cursor.row - 1)});
    }
    CONSOLE_CURSOR_INFO info{found_cursor_.dwSize ? found_cursor_.dwSize : 25,
                             visible ? TRUE : FALSE};
    SetConsoleCursorInfo(screen_, &info);
    cursor_known_ = true;
    cursor_shown_ = cursor;
    cursor_visible_ = visible;
}

void WindowsConsole::present(const ConsoleState& state) {
    last_ = state;
    have_last_ = true;
    check_events();
    write_frame();
    wait_io(0);
}

void WindowsConsole::check_events() {
    if (got_break.exchange(false)) keys_.raise_break();
    if (got_close.load()) {
        write_failed_ = true;
        input_dead_ = true;
    }
}

void WindowsConsole::read_input() {
    for (;;) {
        // Only what is there: a read never blocks (under Wine a key that comes after a child
        // program died inside a read may go to the dead reader, and a blocking read would hang).
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(in_, &waiting)) {
            input_dead_ = true;
            return;
        }
        if (waiting == 0) return;
        DWORD got = 0;
        const DWORD want = std::min<DWORD>(waiting, static_cast<DWORD>(records_.size()));
        if (!ReadConsoleInputW(in_, records_.data(), want, &got)) {
            input_dead_ = true;
            return;
        }
        for (DWORD i = 0; i < got; ++i) {
            const INPUT_RECORD& record = records_[i];
            if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                read_layout();
                continue;
            }
            if (record.EventType != KEY_EVENT) continue;
            const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
            windows::KeyRecord key;
            key.down = k.bKeyDown != FALSE;
            key.repeat = k.wRepeatCount;
            key.virtual_key = k.wVirtualKeyCode;
            key.scan = k.wVirtualScanCode;
            key.character = static_cast<char16_t>(k.uChar.UnicodeChar);
            key.modifiers = k.dwControlKeyState;
            const windows::MappedKey mapped = windows::map_key(key);
            if (mapped.action == windows::KeyAction::ctrl_break) {
                keys_.raise_break();
            } else if (mapped.action == windows::KeyAction::key) {
                for (int n = 0; n < std::max<int>(1, key.repeat); ++n) keys_.push(mapped.key);
            }
        }
        if (got < want) return;
    }
}

void WindowsConsole::wait_io(int64_t deadline) {
    check_events();
    int64_t until = deadline;
    const int64_t now = now_us();
    auto sooner = [&until](int64_t t) {
        if (until < 0 || t < until) until = t;
    };
    if (blinking_ && !handed_over_)
        sooner(started_us_ + windows::next_blink_change(now - started_us_));
    sooner(size_checked_us_ + size_poll_us);
    // The input first: the wait names the lowest handle that is signalled, so any other answer
    // means that no input is waiting, and the console is not asked.
    HANDLE handles[3] = {in_, wake_event, timer_};
    const DWORD first = input_dead_ ? 1 : 0;
    int64_t wait = until - now;
    DWORD result;
    if (wait <= 0) {
        result = WaitForMultipleObjects(3 - first, handles + first, FALSE, 0);
    } else {
        LARGE_INTEGER due;
        due.QuadPart = -wait * 10;  // relative, in 100 ns units
        SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE);
        result = WaitForMultipleObjects(3 - first, handles + first, FALSE, INFINITE);
        CancelWaitableTimer(timer_);
    }
    if (result == WAIT_FAILED) input_dead_ = true;
    if (!input_dead_ && result == WAIT_OBJECT_0) read_input();
    check_events();
    const int64_t after = now_us();
    if (after - size_checked_us_ >= size_poll_us) read_layout();
    if (blinking_ && windows::blink_shown(after - started_us_) != blink_phase_) write_frame();
}

void WindowsConsole::pause(uint16_t ms) {
    const bool click = click_due_;
    click_due_ = false;
    sound::advance(ms);
    int64_t deadline = timeline_.begin(now_us(), ms);
    for (;;) {
        // Time stands still while the window is too small: the pause ends that much later, and
        // its tone sounds for what is left of it.
        const int64_t held = click ? 0 : wait_while_small();
        if (now_us() < deadline) wait_io(deadline);
        if (held > 0) {
            deadline = timeline_.hold(held);
            const int64_t left = deadline - now_us();
            if (left > 0) sound::advance(static_cast<uint16_t>((left + 500) / 1000));
        }
        if (now_us() >= deadline || write_failed_) break;
    }
}

int64_t WindowsConsole::wait_while_small() {
    if (fits() || handed_over_) return 0;
    const int64_t start = now_us();
    sound::silence();
    while (!fits() && !break_pending() && !write_failed_ && !input_dead_) wait_io(-1);
    sound::resync();
    if (tone_hz_ != 0) sound::set_tone(tone_hz_);
    return now_us() - start;
}

bool WindowsConsole::key_available() {
    wait_io(0);
    return keys_.has_key();
}

void WindowsConsole::wait_for_key_or_break() {
    bool waited = false;
    for (;;) {
        if (keys_.has_key() || break_pending()) break;
        if (input_dead_) {
            write_failed_ = true;
            break;
        }
        waited = true;
        wait_io(-1);
    }
    if (waited) {
        sound::resync();
        timeline_.restart();
    }
}

bool WindowsConsole::break_pending() {
    check_events();
    return keys_.break_raised();
}

void WindowsConsole::drop_keys() {
    wait_io(0);
    keys_.drop_keys();
}

void WindowsConsole::sound(uint32_t hz) {
    tone_hz_ = hz;
    if (fits()) sound::set_tone(hz);
}

void WindowsConsole::hand_over(const ConsoleState& state) {
    sound::silence();
    // The console as the user had it for the solver: input modes, code pages, a cursor that
    // shows; it writes into our buffer (its standard handles), in the presenter's colours.
    SetConsoleMode(in_, found_input_mode_);
    SetConsoleMode(screen_, found_output_mode_);
    last_ = state;
    child_running.store(true);
    handed_over_ = true;
}

void WindowsConsole::take_back() {
    child_running.store(false);
    handed_over_ = false;
    timeline_.restart();
    // Whatever the solver changed goes back: our buffer active, its colours and modes, the code
    // pages; what was typed for it is dropped, and the whole screen is painted again.
    SetConsoleActiveScreenBuffer(screen_);
    SetConsoleCP(found_input_cp_);
    SetConsoleOutputCP(found_output_cp_);
    set_up_buffer();
    SetConsoleMode(in_, input_mode);
    FlushConsoleInputBuffer(in_);
    shown_known_ = false;
    window_columns_ = -1;  // read again, the buffer cleared
    read_layout();
    write_frame();
}

void WindowsConsole::swap_vectors() {
    if (handed_over_) {
        take_back();
    } else {
        hand_over(last_);
    }
}

void WindowsConsole::run_program(std::string_view path, std::string_view parameters,
                                 const ConsoleState& state) {
    const bool swapped_here = !handed_over_;
    if (swapped_here) hand_over(state);
    // The solver starts on the model's screen, in its pen, the cursor showing where it is.
    last_ = state;
    write_frame();
    SetConsoleTextAttribute(screen_, state.pen & 0x7F);
    CONSOLE_CURSOR_INFO shown{found_cursor_.dwSize ? found_cursor_.dwSize : 25, TRUE};
    SetConsoleCursorInfo(screen_, &shown);
    SetConsoleCursorPosition(screen_,
                             COORD{static_cast<SHORT>(origin_column_ + state.cursor.column - 1),
                                   static_cast<SHORT>(origin_row_ + state.cursor.row - 1)});
    cursor_known_ = false;
    // From the current folder only, relative to it: ".\\" searches nothing, and needs no full
    // path, which in a deep folder would pass MAX_PATH.
    std::array<wchar_t, 2 + 256> application{L'.', L'\\'};
    std::size_t n = 2;
    for (char c : path.substr(0, 255)) application[n++] = static_cast<wchar_t>(c);
    application[n] = 0;
    std::array<wchar_t, 2 + 256 + 1 + 256> command{};
    std::size_t m = 0;
    command[m++] = L'"';
    for (std::size_t i = 2; i < n; ++i) command[m++] = application[i];
    command[m++] = L'"';
    if (!parameters.empty()) command[m++] = L' ';
    for (char c : parameters.substr(0, 255)) command[m++] = static_cast<wchar_t>(c);
    command[m] = 0;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_;
    startup.hStdOutput = screen_;
    startup.hStdError = screen_;
    PROCESS_INFORMATION process{};
    // The same console and process group: Ctrl-C reaches the solver (and the presenter, which
    // lets it pass). Suspended until it is in the job, so that nothing it starts escapes it.
    breaks_in_child.store(0);
    if (!got_close.load() &&
        CreateProcessW(application.data(), command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                       nullptr, nullptr, &startup, &process)) {
        if (job_ != nullptr) AssignProcessToJobObject(job_, process.hProcess);
        ResumeThread(process.hThread);
        CloseHandle(process.hThread);
        HANDLE both[2] = {process.hProcess, wake_event};
        while (WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
            if (got_close.load()) break;
        }
        // What the solver left running ends with it; the job stays for the next solver.
        if (job_ != nullptr) TerminateJobObject(job_, 1);
        // No Ctrl-C reached the presenter while the solver ran: should one have ended it, its
        // event may still be on its way to us.
        if (breaks_in_child.load() == 0) {
            solvers_break_until_us.store(now_us() + solvers_break_wait_us);
        }
        CloseHandle(process.hProcess);
    }
    if (found_title_known_) SetConsoleTitleW(found_title_.data());
    got_break.store(false);
    check_events();
    if (swapped_here) take_back();
}

void WindowsConsole::restore_user_console() {
    SetConsoleActiveScreenBuffer(user_);
    if (found_title_known_) SetConsoleTitleW(found_title_.data());
    SetConsoleMode(in_, found_input_mode_);
    SetConsoleCP(found_input_cp_);
    SetConsoleOutputCP(found_output_cp_);
    SetConsoleCursorInfo(user_, &found_cursor_);
    // The user's colour table, should the console share one between buffers.
    CONSOLE_SCREEN_BUFFER_INFOEX now{};
    now.cbSize = sizeof now;
    if (GetConsoleScreenBufferInfoEx(user_, &now) &&
        std::memcmp(now.ColorTable, found_user_.ColorTable, sizeof now.ColorTable) != 0) {
        std::memcpy(now.ColorTable, found_user_.ColorTable, sizeof now.ColorTable);
        ++now.srWindow.Right;
        ++now.srWindow.Bottom;
        SetConsoleScreenBufferInfoEx(user_, &now);
    }
    SetConsoleTextAttribute(user_, found_user_.wAttributes);
}

void WindowsConsole::write_ending(int code, const ConsoleState& state) {
    if (code == 255) {
        write_caret_c(state);
    } else {
        write_final_screen(state);
    }
}

void WindowsConsole::write_final_screen(const ConsoleState& state) {
    // The model's last screen (the sign-off's cleared screen with its banner on row 1, a
    // runtime error's report) in the user's buffer, in a window of its own: what the user had
    // up to the cursor's line goes up into the scrollback, as new lines push it there.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(user_, &info)) return;
    const int in_use =
        info.dwCursorPosition.Y + (info.dwCursorPosition.X > 0 ? 1 : 0) - info.srWindow.Top;
    DWORD done = 0;
    if (in_use > 0) {
        // Line feeds at the window's last row: conhost scrolls its buffer or moves its window
        // down, and a pseudo-console (Windows Terminal) passes the lines into its scrollback.
        SetConsoleCursorPosition(user_, COORD{0, info.srWindow.Bottom});
        for (int i = 0; i < in_use; ++i) WriteConsoleW(user_, L"\n", 1, &done, nullptr);
        if (!GetConsoleScreenBufferInfo(user_, &info)) return;
    }
    const SHORT left = info.srWindow.Left, top = info.srWindow.Top;
    const int columns = info.srWindow.Right - left + 1;
    const int rows = info.srWindow.Bottom - top + 1;
    for (int r = 0; r < rows; ++r) {
        const COORD at{left, static_cast<SHORT>(top + r)};
        FillConsoleOutputCharacterW(user_, L' ', static_cast<DWORD>(columns), at, &done);
        FillConsoleOutputAttribute(user_, found_user_.wAttributes, static_cast<DWORD>(columns), at,
                                   &done);
    }
    const int shown_columns = std::min(columns, screen_columns);
    const int shown_rows = std::min(rows, screen_rows);
    for (int r = 0; r < shown_rows; ++r) {
        for (int c = 0; c < shown_columns; ++c) {
            const windows::BufferCell cell = windows::buffer_cell(
                state.screen[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)], true);
            CHAR_INFO& ci = cells_[static_cast<std::size_t>(r * screen_columns + c)];
            ci.Char.UnicodeChar = static_cast<WCHAR>(cell.character);
            ci.Attributes = cell.attributes;
        }
    }
    SMALL_RECT region{left, top, static_cast<SHORT>(left + shown_columns - 1),
                      static_cast<SHORT>(top + shown_rows - 1)};
    WriteConsoleOutputW(user_, cells_.data(), COORD{screen_columns, screen_rows}, COORD{0, 0},
                        &region);
    const int column = std::min(state.cursor.column, columns);
    const int row = std::min(state.cursor.row, rows);
    SetConsoleCursorPosition(
        user_, COORD{static_cast<SHORT>(left + column - 1), static_cast<SHORT>(top + row - 1)});
}

void WindowsConsole::write_caret_c(const ConsoleState& state) {
    // After Ctrl-Break, "^C" in the pen's colours on a fresh line of the user's console.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    DWORD done = 0;
    if (GetConsoleScreenBufferInfo(user_, &info) && info.dwCursorPosition.X != 0) {
        WriteConsoleW(user_, L"\r\n", 2, &done, nullptr);
    }
    SetConsoleTextAttribute(user_, state.pen & 0x7F);
    WriteConsoleW(user_, L"^C", 2, &done, nullptr);
    SetConsoleTextAttribute(user_, found_user_.wAttributes);
    WriteConsoleW(user_, L"\r\n", 2, &done, nullptr);
}

void WindowsConsole::exit_process(int code, const ConsoleState& state) {
    sound::silence();
    sound::close();
    restore_user_console();
    write_ending(code, state);
    CloseHandle(screen_);
    if (coarse_timer_) timeEndPeriod(1);
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(code));
}

}  // namespace

ConsoleBackend& open_windows_console() {
    WindowsConsole& console = instance();
    console.open();
    return console;
}

}  // namespace vsf
