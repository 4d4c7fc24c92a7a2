// What the terminal backend shares with its signal handlers, and everything that runs in them:
// flags, the saved settings, the self-pipe and the sequence that gives the terminal back. Only
// async-signal-safe work lives here.
#pragma once

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <string_view>

#include "console/vt/mode_resets.h"

namespace vsf::signals {

inline constexpr int in_fd = STDIN_FILENO;
inline constexpr int out_fd = STDOUT_FILENO;

// The keyboard protocol's disambiguated keys, pushed while the presenter has the terminal and
// popped when it gives it back.
inline constexpr std::string_view keyboard_push = "\x1b[>1u";
inline constexpr std::string_view keyboard_pop = "\x1b[<u";
// The keypad in application mode where the terminal family asks for it (tmux), set while the
// presenter has the terminal and made numeric again when it gives it back.
inline constexpr std::string_view keypad_application = "\x1b=";
inline constexpr std::string_view keypad_numeric = "\x1b>";

// The one record of the terminal's state, shared by the console and its signal handlers.
//
// What a handler may touch: on_interrupt, on_resize, on_stop, on_continue, on_hangup and
// on_ending_signal only set their own field of the last group below and write a byte to the
// wake-up pipe; on_child only writes the byte. on_fatal_signal and the exit handler read the
// rest to give the terminal back (restore_terminal_now), and may write it, because the process
// ends right after. So every field a handler reads is either fixed before the first handler is
// installed, or a sig_atomic_t the console stores whole.
struct TerminalState {
    // Fixed at start-up, before any handler is installed.
    int wake_read_fd = -1;  // the self-pipe that wakes the I/O loop
    int wake_write_fd = -1;
    struct termios original_settings = {};  // as found at start-up
    int found_in_flags = -1;   // the file status flags of standard input and output as found at
    int found_out_flags = -1;  // start-up (O_NONBLOCK above all), or -1
    volatile sig_atomic_t linux_console = 0;  // whose G1 is the graphics set when found
    volatile sig_atomic_t charset_used = 0;   // G1 holds the DEC graphics set
    // The terminal is the presenter's controlling terminal: there is job control, a foreground
    // to hand over, and SIGWINCH. Without one (setsid -w vsf) none of these.
    volatile sig_atomic_t controlling = 1;

    // Kept by the console as it goes; read when the terminal is given back.
    volatile sig_atomic_t raw_active = 0;       // in our raw mode: restored on exit
    volatile sig_atomic_t frame_writing = 0;    // a frame is being written: a sequence may be open
    volatile sig_atomic_t keyboard_pushed = 0;  // the keyboard protocol mode was pushed
    volatile sig_atomic_t keyboard_found = 0;   // the terminal has the keyboard protocol
    volatile sig_atomic_t keyboard_found_flags = 0;  // its flags when the presenter started
    volatile sig_atomic_t palette_set = 0;           // the Linux console's palette is the VGA one
    volatile sig_atomic_t keypad_set = 0;            // the keypad is in application mode
    volatile sig_atomic_t leave_column = 1;  // where the cursor is left at exit (terminal cells)
    volatile sig_atomic_t leave_row = 1;
    // The model's cursor stands on a row the window leaves out (row 25 at 24 rows): it is left
    // on the bottom row and a line feed scrolls, so that the shell's prompt overwrites nothing.
    volatile sig_atomic_t leave_scroll = 0;
    volatile sig_atomic_t fresh_row = 1;     // a signal's ending: the first row below what shows,
    volatile sig_atomic_t fresh_scroll = 0;  // or the last row and a line feed when that is full
    volatile sig_atomic_t window_small = 0;  // the window is too small for the screen
    volatile sig_atomic_t window_rows = 25;  // the terminal's height as last read
    volatile sig_atomic_t handed_over = 0;   // a child program has the terminal
    volatile sig_atomic_t child_group = 0;   // the child program's process group while it runs

    // Set by the handlers; read and cleared by the console.
    volatile sig_atomic_t got_interrupt = 0;
    volatile sig_atomic_t got_resize = 0;
    volatile sig_atomic_t got_stop = 0;
    volatile sig_atomic_t got_continue = 0;
    volatile sig_atomic_t got_hangup = 0;
    // A signal that ends the presenter, come while a child program had the terminal: it is
    // passed on to the child's group and acted on once that group is gone.
    volatile sig_atomic_t ending_signal = 0;
};

extern TerminalState tty;

// How long a child program's process group gets to end after a hang-up or a passed signal
// before it is killed, and how long the terminal gets to take the last sequence when the
// presenter ends on a signal or a failure.
inline constexpr int child_grace_ms = 1000;
inline constexpr int last_write_ms = 1000;

// Empties the self-pipe once a wait has seen it readable: every signal noted so far is then
// looked at by the waiter.
void drain_wake_pipe();

// Writes all of data to the terminal, waiting for it as long as it takes what it is given
// (also when someone made it non-blocking); false when it refuses a write or hung up meanwhile.
bool write_all(const char* data, std::size_t length);
// The same, but gives up after ms: for the last bytes written when the presenter ends.
bool write_all_within(const char* data, std::size_t length, int ms);

// The modes a child program may have left, put back (mode_resets.h), and the Linux console's G1
// as it starts; after_child also pops the keyboard flags the child pushed on either screen.
std::size_t reset_sequence(char* out, bool after_child);

// How the terminal is left: with the cursor at a cell, or on a fresh line below what the screen
// shows for a signal's report (the cleared window's top left when the window is too small;
// below the bottom row, the screen scrolled up one row, after a child program, whose screen
// the presenter does not know).
enum class Leave { at_cell, fresh_line };
// The rest: a cleared small window of up to 40 rows at 15 bytes a row, the moves, the palette.
inline constexpr std::size_t leave_capacity =
    1 + keyboard_pop.size() + keypad_numeric.size() + modes::reset_room + 700;

// The sequence that gives the terminal back into out (room for leave_capacity bytes): the
// keyboard mode popped, every mode reset, the cursor where it is to stay, the palette back,
// the cursor visible; cancel first ends a sequence cut short.
std::size_t leave_sequence(char* out, bool cancel, Leave how, int column, int row,
                           bool after_child);

// Every signal whose default ends the process: the terminal comes back before it takes effect.
// Those sent from outside; while a child program runs, they are passed on to its group first.
inline constexpr int sent_signals[] = {
    SIGTERM,   SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// And the faults of the presenter itself, which end it at once.
inline constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

// Installs handler for sig, with the flags that handler needs.
void set_handler(int sig, void (*handler)(int));

// Stops the presenter and its process group as Ctrl-Z stops any job (SIGTSTP at its default, let
// in), and returns once it is continued, with SIGTSTP left at its default for the caller to catch
// again.
void stop_now();

// Makes group the terminal's foreground process group, also from the background.
void give_terminal_to(pid_t group);
// Takes the foreground back from a child program's group, unless another job of the shell has
// it now (the presenter was stopped with the child and is ended from the shell), whose
// terminal is then left alone.
void take_terminal_from(pid_t group);
// Whether the presenter's group has the terminal's foreground.
bool in_foreground();
// Ends what is left of a process group: first (SIGHUP, or the signal being passed on) and a
// continue, up to wait_ms for the group to go, then SIGKILL. Reaps what ends meanwhile.
void end_group(pid_t group, int first, int wait_ms);

// Gives the terminal back at once, when it is still ours or a child program has it (whose
// group is then hung up).
void restore_terminal_now(bool cancel, Leave how);

// Terminating and fatal signals: the terminal comes back, the cursor on a fresh line for the
// shell's report, then the signal takes its course.
void on_fatal_signal(int sig);
// While a child program runs, the terminating signals that come from outside are noted here.
void on_ending_signal(int sig);
// The others only note the signal and wake the I/O loop.
void on_interrupt(int);
void on_resize(int);
void on_stop(int);
void on_continue(int);
void on_hangup(int);
void on_child(int);
// For atexit().
void restore_at_exit();

}  // namespace vsf::signals
