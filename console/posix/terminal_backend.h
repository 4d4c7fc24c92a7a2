// The terminal console's class, one job per source file:
// - terminal_console.cpp: start-up, the model's screen, the exit;
// - raw_mode.cpp: our terminal settings and modes, entered and left;
// - io_loop.cpp: writes, the waits on input, signals and deadlines, the pauses and their tones,
//   the keys, Ctrl-Z;
// - window_size.cpp: the window's size and where the centred screen's cursor stands in it;
// - hand_over.cpp: the terminal handed to a child program (child_program.*) and taken back.
// The terminal's state that the signal handlers see is signals::tty, kept nowhere else.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/input_queue.h"
#include "console/pause_stretch.h"
#include "console/pause_timeline.h"
#include "console/posix/child_program.h"
#include "console/posix/event_wait.h"
#include "console/vt/key_decoder.h"
#include "console/vt/screen_encoder.h"
#include "console/vt/terminal_family.h"

namespace vsf {

class TerminalConsole final : public ConsoleBackend {
  public:
    // Takes over the terminal, or ends the process with exit code 2 when there is none.
    void open();

    void start(ConsoleState& state) override;
    bool write_ok() override {
        wait_out_pauses();
        return !write_failed_;
    }
    void wrote() override { click_due_ = false; }
    void present(const ConsoleState& state) override;
    void pause(uint16_t ms) override;
    bool key_available() override;
    void wait_for_key_or_break() override;
    KeyEvent take_key() override;
    bool break_pending() override;
    void drop_keys() override;
    void key_read() override { click_due_ = true; }
    void sound(uint32_t hz) override;
    void swap_vectors() override;
    void run_program(std::string_view path, std::string_view parameters,
                     const ConsoleState& state) override;
    [[noreturn]] void exit_process(int code, const ConsoleState& state) override;

  private:
    // Start-up (terminal_console.cpp).
    void note_found_dispositions();
    // The terminal's family from TERM and the locale; ends the process when it has no cursor
    // addressing.
    TerminalFamily require_terminal();
    void open_wake_pipe();
    void install_handlers();
    // Installs handler for sig unless sig was ignored when the presenter started: what its
    // parent chose to ignore stays ignored.
    void catch_signal(int sig, void (*handler)(int));

    // Raw mode (raw_mode.cpp). Our settings, the size read again, autowrap off and the keyboard
    // mode pushed (when the terminal has it and it is not pushed yet); the next frame repaints
    // the whole screen.
    void enter_raw();
    void leave_raw(int column, int row);
    void push_keyboard();

    // The I/O loop (io_loop.cpp).
    void send(std::string_view bytes);
    static void on_input(void* self, const InputEvent& event);
    void input(const InputEvent& event);
    // Waits for input, a signal or the deadline (monotonic ns; -1 waits without one), then
    // reads and decodes what came.
    void wait_io(int64_t deadline);
    void read_input();
    void handle_signals();
    void suspend();
    // The pauses owed, slept through to the timeline's deadline: a pause only moves the
    // deadline on, and whatever shows or reads something next waits first.
    void wait_out_pauses();
    // Waits until the window can show the screen again, the speaker silent meanwhile, and holds
    // the pauses owed for that long.
    void wait_while_small();
    // The pauses owed stood still from held_from (monotonic ns) for held: their deadline moves
    // on by as much, and the speaker sounds their tones again from where the hold began.
    void resume_stretch(int64_t held_from, int64_t held);

    // The window (window_size.cpp).
    void read_size();
    // The window's size differs from the one last read (looked at where no SIGWINCH comes).
    bool size_changed() const;
    // The window's size changed: what the signal handlers need to know of it.
    void note_window();
    void note_cursor(const ConsoleState& state);
    void repaint_now();

    // The hand-over (hand_over.cpp).
    void hand_over();
    void take_back();
    // A terminating signal that came while the child program had the terminal, now that its
    // group is gone: a hang-up is a failed console (105); any other restores the terminal as
    // found and ends the process by that signal.
    void end_if_signalled();

    ScreenEncoder encoder_;
    KeyDecoder decoder_{&TerminalConsole::on_input, this};
    struct termios raw_settings_;
    struct sigaction found_[NSIG];  // the dispositions found at start-up
    sigset_t found_mask_;
    ChildProgram child_;
    InputQueue keys_;
    std::array<uint8_t, 4096> read_buffer_{};
    ConsoleState last_{};
    bool have_last_ = false;
    bool write_failed_ = false;
    bool input_dead_ = false;
    bool suspend_requested_ = false;
    uint32_t tone_hz_ = 0;  // what the speaker was last asked to sound
    // The pauses' deadlines, one after another on the timeline.
    PauseTimelineNs timeline_;
    // Pauses whose wait is still owed, and their tone changes; the wait under way (for a stop
    // that comes meanwhile), and the window's wait within it.
    PauseStretch stretch_;
    bool pauses_owed_ = false;
    bool owed_click_ = false;  // they are a key's click, which passes in a too small window
    bool waiting_out_ = false;
    bool waiting_for_window_ = false;
    // The wait on input, signals and the deadline (event_wait.h).
    posix::EventWait waiter_;
    // A key was read and nothing written since: the next pause is that key's click, which
    // passes in a window too small for the screen, so that the key acts at once.
    bool click_due_ = false;
};

}  // namespace vsf
