// The terminal's port under the live console (console/live/), one job per source file:
// - terminal_console.cpp: start-up, the frame, the exit;
// - raw_mode.cpp: our terminal settings and modes, entered and left;
// - io_loop.cpp: writes, the waits on input, signals and deadlines, the keys, Ctrl-Z, the
//   speaker;
// - window_size.cpp: the window's size and where the centred screen's cursor stands in it;
// - hand_over.cpp: the terminal handed to a child program (child_program.*) and taken back,
//   the program's name looked up as a DOS name (dos_name.*).
// The terminal's state that the signal handlers see is signals::tty, kept nowhere else.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "console/live/live_port.h"
#include "console/posix/child_program.h"
#include "console/posix/event_wait.h"
#include "console/vt/key_decoder.h"
#include "console/vt/screen_encoder.h"
#include "console/vt/terminal_family.h"

namespace vsf {

class TerminalPort final : public LivePort {
  public:
    // Takes over the terminal, or ends the process with exit code 2 when there is none.
    void open();

    void first_state(ConsoleState& state) override;
    int64_t now() override;
    // Waits for input, a signal or the deadline, then reads and decodes what came.
    void wait(int64_t deadline) override;
    void look() override;
    int64_t undecided_until() override;
    bool fits() override { return encoder_.fits(); }
    void show(const ConsoleState& state) override;
    void tone(uint32_t hz) override;
    void advance(uint16_t ms) override;
    void silence(bool ahead_too) override;
    void resync() override;
    bool speaker_joining() override;
    void hand_over() override;
    void take_back() override;
    void run_child(std::string_view path, std::string_view parameters,
                   const ConsoleState& state) override;
    [[noreturn]] void leave(const Ending& ending) override;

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
    // The terminal said who it is (who is null for a terminal nobody knows): the encoder's
    // traits as that terminal has them, the screen painted anew where they changed. The first
    // answer that names a known terminal decides.
    void note_answer(const KnownTerminal* who);
    // The terminal answered the device attributes query: it is of the VT100's family, whose
    // autowrap can be turned off (Emacs' terminal, which cannot, answers none).
    void note_device_attributes();
    // The terminal reported a setting the user may have made (a palette entry, the cursor's
    // shape, the cursor's blink or reverse video): kept, to be put back after a child program.
    void note_found_state(const InputEvent& event);
    // The start-up's queries, ending with the device attributes, which every terminal answers.
    void ask_terminal();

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
    void read_input();
    void handle_signals();
    void suspend();
    // The terminal is gone (a hang-up): what is written now fails, and no key can come.
    void lose_terminal();

    // The window (window_size.cpp).
    void read_size();
    // The window's size differs from the one last read (looked at where no SIGWINCH comes).
    bool size_changed() const;
    // The window's size changed: what the signal handlers need to know of it.
    void note_window();
    void note_cursor(const ConsoleState& state);
    void repaint_now();

    // The hand-over (hand_over.cpp).
    // Feeds the keys typed while the child had the terminal, as its settings turned them.
    void read_typed_meanwhile(const struct termios& child_settings);
    // A terminating signal that came while the child program had the terminal, now that its
    // group is gone: a hang-up is a failed console (105); any other restores the terminal as
    // found and ends the process by that signal.
    void end_if_signalled();

    ScreenEncoder encoder_;
    KeyDecoder decoder_{&TerminalPort::on_input, this};
    struct termios raw_settings_;
    struct sigaction found_[NSIG];  // the dispositions found at start-up
    sigset_t found_mask_;
    ChildProgram child_;
    std::array<uint8_t, 4096> read_buffer_{};
    ConsoleState last_{};  // the model last shown, for a repaint
    bool have_last_ = false;
    // A write failed or the terminal hung up; its input ended. Either way what is still
    // written waits only a while.
    bool write_failed_ = false;
    bool input_dead_ = false;
    bool suspend_requested_ = false;
    bool terminal_known_ = false;  // an answer named the terminal
    // The colours TERM_PROGRAM set, when it changed them, and those it replaced.
    std::optional<ColourMode> program_colour_;
    ColourMode colour_without_program_ = ColourMode::cube256;
    bool asked_found_state_ = false;   // the user's own settings were asked for
    bool application_keypad_ = false;  // the terminal family's: set while raw (tmux)
    // The wait on input, signals and the deadline (event_wait.h).
    posix::EventWait waiter_;
};

}  // namespace vsf
