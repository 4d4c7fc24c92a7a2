// The presenter's own screen buffer: the model's frames written into it as the rectangles that
// changed, the blink carried out, the cursor placed, the size notice in a window too small, the
// screen centred in a larger one.
#pragma once

#include <array>
#include <cstdint>

#include "console/console.h"
#include "console/windows/screen_frame.h"
#include "console/windows/win32.h"

namespace vsf::windows {

class FrameWriter {
  public:
    // Makes the buffer (inheritable: the solver writes into it), not active yet.
    bool open(DWORD cursor_size);
    HANDLE buffer() const { return screen_; }
    // The VGA colour table, 80x25 where the console lets the buffer be sized; the output modes
    // the solver finds.
    void set_up(DWORD output_mode);
    // Reads the window's place and size; when they changed (or force), clears the buffer and
    // forgets what it shows, and says so.
    bool read_layout(bool force = false);
    bool fits() const;
    // The frame, or in a window too small the size notice (once for each size); since_start_ns
    // places the blink. False when a write failed.
    bool show(const ConsoleState& state, int64_t since_start_ns);
    // The last frame has blinking cells, and the time (since the start) of its next change.
    bool blinking() const { return blinking_; }
    bool blink_changed(int64_t since_start_ns) const;
    // The solver starts on the model's screen in its pen, the cursor showing where it is.
    void prepare_for_child(const ConsoleState& state);
    // The next frame paints everything.
    void forget() { shown_known_ = false; }

  private:
    void fill(WORD attributes);
    bool write_frame(const ConsoleState& state, int64_t since_start_ns);
    void write_notice();
    void place_cursor(Cursor cursor);

    HANDLE screen_ = INVALID_HANDLE_VALUE;
    DWORD cursor_size_ = 25;
    BufferScreen shown_{};
    bool shown_known_ = false;
    bool notice_shown_ = false;
    std::array<CHAR_INFO, screen_columns * screen_rows> cells_{};
    FrameDiff diff_{};
    bool blinking_ = false;
    bool blink_phase_ = true;
    // The window in buffer coordinates, and where the screen's (1, 1) lies in it, less one.
    int window_left_ = 0, window_top_ = 0;
    int window_columns_ = screen_columns, window_rows_ = screen_rows;
    int buffer_columns_ = screen_columns, buffer_rows_ = screen_rows;
    int origin_column_ = 0, origin_row_ = 0;
    bool cursor_known_ = false;
    Cursor cursor_shown_{};
    bool cursor_visible_ = false;
};

}  // namespace vsf::windows
