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

extern volatile sig_atomic_t raw_active;       // in our raw mode: restored on exit
extern volatile sig_atomic_t frame_writing;    // a frame is being written: a sequence may be open
extern volatile sig_atomic_t keyboard_pushed;  // the keyboard protocol mode was pushed
extern volatile sig_atomic_t leave_column;     // where the cursor is left at exit (terminal cells)
extern volatile sig_atomic_t leave_row;
extern volatile sig_atomic_t fresh_row;      // a signal's ending: the first row below what shows,
extern volatile sig_atomic_t fresh_scroll;   // or the last row and a line feed when that is full
extern volatile sig_atomic_t window_small;   // the window is too small for the screen
extern volatile sig_atomic_t window_rows;    // the terminal's height as last read
extern volatile sig_atomic_t palette_set;    // the Linux console's palette is the VGA one
extern volatile sig_atomic_t charset_used;   // G1 holds the DEC graphics set
extern volatile sig_atomic_t linux_console;  // whose G1 is the graphics set when found
extern volatile sig_atomic_t got_interrupt;
extern volatile sig_atomic_t got_resize;
extern volatile sig_atomic_t got_stop;
extern volatile sig_atomic_t got_continue;
extern volatile sig_atomic_t got_hangup;
extern volatile sig_atomic_t keyboard_found;        // the terminal has the keyboard protocol
extern volatile sig_atomic_t keyboard_found_flags;  // its flags when the presenter started
extern volatile sig_atomic_t handed_over;           // a child program has the terminal
extern volatile sig_atomic_t child_group;  // the child program's process group while it runs
// A signal that ends the presenter, come while a child program had the terminal: it is passed
// on to the child's group and acted on once that group is gone.
extern volatile sig_atomic_t ending_signal;
extern int wake_read_fd;  // the self-pipe that wakes the I/O loop
extern int wake_write_fd;
extern struct termios original_settings;  // as found at start-up
extern int found_in_flags;   // the file status flags of standard input and output as found at
extern int found_out_flags;  // start-up (O_NONBLOCK above all), or -1

// How long a child program's process group gets to end after a hang-up or a passed signal
// before it is killed, and how long the terminal gets to take the last sequence when the
// presenter ends on a signal or a failure.
inline constexpr int child_grace_ms = 1000;
inline constexpr int last_write_ms = 1000;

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
inline constexpr std::size_t leave_capacity = 1 + keyboard_pop.size() + modes::reset_room + 640;

// The sequence that gives the terminal back into out (room for leave_capacity bytes): the
// keyboard mode popped, every mode reset, the cursor where it is to stay, the palette back,
// the cursor visible; cancel first ends a sequence cut short.
std::size_t leave_sequence(char* out, bool cancel, Leave how, int column, int row,
                           bool after_child);

// The terminal's settings: ours (raw), or as found at start-up with the file status flags as
// found (which also forgets the keyboard mode, popped by whoever leaves).
void enter_raw_settings(const struct termios& raw);
void leave_raw_settings();
void restore_file_flags();

// Stops the presenter as Ctrl-Z stops any program (SIGTSTP at its default, let in), and returns
// once it is continued, with SIGTSTP left at its default for the caller to catch again.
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
