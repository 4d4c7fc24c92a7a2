// The window: its size as the terminal reports it, and where the centred screen stands in it,
// for the cursor left at exit and the fresh line a signal's report goes to.
#include <sys/ioctl.h>

#include <array>

#include "console/posix/signals.h"
#include "console/posix/terminal_backend.h"

namespace vsf {

using namespace signals;

void TerminalPort::read_size() {
    struct winsize size;
    int columns = screen_columns, rows = screen_rows;
    if (ioctl(out_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    }
    encoder_.resize(columns, rows);
    note_window();
}

bool TerminalPort::size_changed() const {
    struct winsize size;
    return ioctl(out_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
           (size.ws_col != encoder_.columns() || size.ws_row != encoder_.rows());
}

void TerminalPort::note_window() {
    tty.window_small = encoder_.fits() ? 0 : 1;
    tty.window_rows = encoder_.rows();
}

void TerminalPort::note_cursor(const ConsoleState& state) {
    const int shown = encoder_.shown_rows();
    const int rows = shown > 0 ? shown : 1;
    tty.leave_column = state.cursor.column + encoder_.origin_column();
    tty.leave_row = (state.cursor.row <= rows ? state.cursor.row : rows) + encoder_.origin_row();
    tty.leave_scroll = shown > 0 && state.cursor.row > rows ? 1 : 0;
    // The last row that shows anything but black: a signal's report goes below it.
    int used = 0;
    for (int r = rows; r >= 1 && used == 0; --r) {
        for (const Cell cell : state.screen[r - 1]) {
            if (solid_colour(cell) != 0) {
                used = r;
                break;
            }
        }
    }
    const int below = used + encoder_.origin_row() + 1;
    tty.fresh_scroll = below > encoder_.rows() ? 1 : 0;
    tty.fresh_row = below > encoder_.rows() ? encoder_.rows() : below;
}

void TerminalPort::repaint_now() {
    if (!have_last_ || tty.handed_over) return;
    send(encoder_.frame(last_));
}

}  // namespace vsf
