// Raw mode and its restore: our terminal settings (no echo, no line editing, no signals from
// the keyboard, no output processing) and the settings and file status flags as found. These
// also run in signal handlers, so they do only async-signal-safe work.
#pragma once

#include <termios.h>

#include <string_view>

namespace vsf::signals {

// Autowrap off while the presenter draws: column 80 of row 25 never scrolls the terminal.
inline constexpr std::string_view autowrap_on = "\x1b[?7h";
inline constexpr std::string_view autowrap_off = "\x1b[?7l";
inline constexpr std::string_view scroll_region_reset = "\x1b[r";

// Our raw settings, made from the settings found.
struct termios raw_settings_from(const struct termios& found);

// Sets the terminal's settings now, again when a signal interrupts the call; false when the
// terminal refuses them, which only a terminal that is gone does (its next read or write fails
// and says so, so callers go on).
bool set_settings(const struct termios& settings);

// The terminal's settings: ours (raw), or as found at start-up with the file status flags as
// found (which also forgets the keyboard mode, popped by whoever leaves).
void enter_raw_settings(const struct termios& raw);
void leave_raw_settings();
void restore_file_flags();

}  // namespace vsf::signals
