// What the terminal backend shares with its signal handlers, and everything that runs in them:
// flags, the saved settings, the self-pipe and the sequence that gives the terminal back. Only
// async-signal-safe work lives here.
#pragma once

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <string_view>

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
extern volatile sig_atomic_t fresh_row;     // a signal's ending: the first row below what shows,
extern volatile sig_atomic_t fresh_scroll;  // or the last row and a line feed when that is full
extern volatile sig_atomic_t window_small;  // the window is too small for the screen
extern volatile sig_atomic_t window_rows;
extern volatile sig_atomic_t palette_set;    // the Linux console's palette is the VGA one
extern volatile sig_atomic_t charset_used;   // G1 holds the DEC graphics set
extern volatile sig_atomic_t linux_console;  // whose G1 is the graphics set when found
extern volatile sig_atomic_t got_interrupt;
extern volatile sig_atomic_t got_resize;
extern volatile sig_atomic_t got_stop;
extern volatile sig_atomic_t got_continue;
extern volatile sig_atomic_t got_hangup;
extern int wake_read_fd;  // the self-pipe that wakes the I/O loop
extern int wake_write_fd;
extern struct termios original_settings;  // as found at start-up

// Writes all of data to the terminal, retrying after signals; false when the terminal refuses it.
bool write_all(const char* data, std::size_t length);

// How the terminal is left: with the cursor at a cell, or on a fresh line below what the screen
// shows for a signal's report (the cleared window's top left when the window is too small).
enum class Leave { at_cell, fresh_line };
inline constexpr std::size_t leave_capacity = 640;

// The sequence that gives the terminal back into out (room for leave_capacity bytes): the
// cursor where it is to stay, colours, character set and palette back, autowrap on, cursor
// visible, the keyboard mode popped; cancel first ends a sequence cut short.
std::size_t leave_sequence(char* out, bool cancel, Leave how, int column, int row);

// The terminal's settings: ours (raw), or as found at start-up (which also forgets the keyboard
// mode, popped by whoever leaves).
void enter_raw_settings(const struct termios& raw);
void leave_raw_settings();

// Gives the terminal back at once, when it is still ours.
void restore_terminal_now(bool cancel, Leave how);

// Terminating and fatal signals: the terminal comes back, the cursor on a fresh line for the
// shell's report, then the signal takes its course.
void on_fatal_signal(int sig);
// The others only note the signal and wake the I/O loop.
void on_interrupt(int);
void on_resize(int);
void on_stop(int);
void on_continue(int);
void on_hangup(int);
// For atexit().
void restore_at_exit();

}  // namespace vsf::signals
