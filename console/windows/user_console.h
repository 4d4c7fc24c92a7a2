// The console as the user had it: taken at start, given to the solver, and given back at every
// ending, with the ending's screen in the user's own buffer.
#pragma once

#include <array>

#include "console/live/live_port.h"
#include "console/windows/win32.h"

namespace vsf::windows {

class UserConsole {
  public:
    // Opens the console's input (inheritable, for the solver) and the user's active buffer, and
    // notes their state. False when there is no console, or one with no window (a start with
    // CREATE_NO_WINDOW, as PowerShell ISE and some launchers make): it takes every call and
    // shows nothing, so no one could see or end the presenter. Windows Terminal's
    // pseudo-console has a window handle of its own.
    bool take();
    HANDLE input() const { return in_; }
    DWORD input_mode() const { return input_mode_; }
    DWORD output_mode() const { return output_mode_; }
    // The cursor's height as the user had it (a visible cursor of the presenter's takes it).
    DWORD cursor_size() const { return cursor_.dwSize ? cursor_.dwSize : 25; }
    // The code pages and the title as found, after the solver.
    void restore_after_solver() const;
    // The user's buffer active again with the modes, code pages, title, cursor and colours as
    // found, and the ending's screen in it.
    void leave(const Ending& ending) const;

  private:
    void restore() const;
    void write_final_screen(const ConsoleState& state) const;
    void write_line(const EndingLine& line) const;

    HANDLE in_ = INVALID_HANDLE_VALUE;
    HANDLE user_ = INVALID_HANDLE_VALUE;
    DWORD input_mode_ = 0;
    DWORD output_mode_ = 0;
    UINT input_cp_ = 0;
    UINT output_cp_ = 0;
    CONSOLE_SCREEN_BUFFER_INFOEX buffer_{};
    CONSOLE_CURSOR_INFO cursor_{};
    // The title as found, which a solver may change (the longest a title can be).
    std::array<wchar_t, 1024> title_{};
    bool title_known_ = false;
};

}  // namespace vsf::windows
