/*
 * Turns the model's screen into writes on a console screen buffer of its own, sending just the
 * cells that differ from what that buffer holds. open makes the buffer, set_up gives it colours
 * and size, and read_layout measures the window and sets the origin that later writes are offset
 * by. show then picks between the size notice and a frame. The shown_known_, cursor_known_ and
 * notice_shown_ flags record what the buffer is known to hold; code that changes the buffer by
 * another route has to clear the matching flag, or the next frame skips cells or a cursor it
 * should write.
 */
#include "console/windows/frame_writer.h"

#include <algorithm>
#include <cstddef>

#include "console/live/vga_palette.h"
#include "console/live/window_fit.h"

namespace vsf::windows {
namespace {

// The palette as COLORREF (0x00BBGGRR). The attribute's bit order is the VGA's, so colour n of
// the table is VGA colour n.
constexpr COLORREF colour_ref(uint32_t rgb) {
    // Red and blue swap ends and green stays: 0xAA5500 becomes 0x0055AA.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

}  // namespace

bool FrameWriter::open(DWORD cursor_size) {
    cursor_size_ = cursor_size;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    screen_ =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
    // CreateConsoleScreenBuffer reports failure with INVALID_HANDLE_VALUE, not null.
    return screen_ != INVALID_HANDLE_VALUE;
}

void FrameWriter::set_up(DWORD output_mode) {
    SetConsoleMode(screen_, output_mode);
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    info.cbSize = sizeof info;
    // Read first, so that the fields not changed here go back as they were.
    if (GetConsoleScreenBufferInfoEx(screen_, &info)) {
        for (std::size_t i = 0; i < 16; ++i) info.ColorTable[i] = colour_ref(vga_palette[i]);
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
    // Inclusive corners: a 120x20 window shrinks to columns 0 to 79 and rows 0 to 19.
    SMALL_RECT smaller{0, 0, static_cast<SHORT>(std::min(columns, screen_columns) - 1),
                       static_cast<SHORT>(std::min(rows, screen_rows) - 1)};
    SetConsoleWindowInfo(screen_, TRUE, &smaller);
    SetConsoleScreenBufferSize(screen_, COORD{screen_columns, screen_rows});
    const SMALL_RECT whole{0, 0, screen_columns - 1, screen_rows - 1};
    SetConsoleWindowInfo(screen_, TRUE, &whole);
}

bool FrameWriter::read_layout(bool force) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen_, &info)) return false;
    const int left = info.srWindow.Left, top = info.srWindow.Top;
    const int columns = info.srWindow.Right - left + 1;
    const int rows = info.srWindow.Bottom - top + 1;
    // The fields start out as an 80x25 window at (0, 0) in a buffer of that size, so a console
    // already laid out like that counts as unchanged unless force is set.
    if (!force && left == window_left_ && top == window_top_ && columns == window_columns_ &&
        rows == window_rows_ && info.dwSize.X == buffer_columns_ && info.dwSize.Y == buffer_rows_) {
        return false;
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
    fill(0x00);
    shown_known_ = false;
    cursor_known_ = false;
    notice_shown_ = false;
    return true;
}

bool FrameWriter::fits() const {
    return window_fits(window_columns_, window_rows_);
}

// Covers the whole buffer, not just the window, so nothing stale is left around the centred
// screen. Characters and attributes are separate calls.
void FrameWriter::fill(WORD attributes) {
    const DWORD count = static_cast<DWORD>(buffer_columns_) * static_cast<DWORD>(buffer_rows_);
    DWORD done = 0;
    FillConsoleOutputCharacterW(screen_, L' ', count, COORD{0, 0}, &done);
    FillConsoleOutputAttribute(screen_, attributes, count, COORD{0, 0}, &done);
}

bool FrameWriter::show(const ConsoleState& state, int64_t since_start_ns) {
    if (!fits()) {
        write_notice();
        return true;
    }
    // The notice overwrote the frame, so the buffer is blanked and the next frame is written
    // whole.
    if (notice_shown_) {
        notice_shown_ = false;
        fill(0x00);
        shown_known_ = false;
    }
    return write_frame(state, since_start_ns);
}

void FrameWriter::write_notice() {
    if (notice_shown_) return;
    notice_shown_ = true;
    // Keeps blink_changed false while the notice stands.
    blinking_ = false;
    fill(0x07);
    const SizeNotice notice(window_columns_, window_rows_);
    for (int i = 0; i < notice.count(); ++i) {
        const SizeNotice::Line& line = notice.line(i);
        std::array<wchar_t, 64> wide{};
        const std::size_t length = std::min(line.text.size(), wide.size());
        for (std::size_t k = 0; k < length; ++k) wide[k] = static_cast<wchar_t>(line.text[k]);
        DWORD done = 0;
        WriteConsoleOutputCharacterW(screen_, wide.data(), static_cast<DWORD>(length),
                                     COORD{static_cast<SHORT>(window_left_ + line.column - 1),
                                           static_cast<SHORT>(window_top_ + line.row - 1)},
                                     &done);
    }
    CONSOLE_CURSOR_INFO hidden{cursor_size_, FALSE};
    SetConsoleCursorInfo(screen_, &hidden);
    cursor_known_ = false;
}

bool FrameWriter::write_frame(const ConsoleState& state, int64_t since_start_ns) {
    const int rows = window_shown_rows(window_columns_, window_rows_);
    blink_phase_ = blink_shown(since_start_ns / 1000);
    BufferScreen wanted;
    blinking_ = buffer_screen(state.screen, blink_phase_, wanted, rows);
    if (shown_known_) {
        diff_screens(shown_, wanted, diff_, rows);
    } else {
        // Nothing is known of the buffer, so one rectangle covers every shown row.
        diff_.rects[0] = CellRect{0, 0, screen_columns - 1, static_cast<int16_t>(rows - 1)};
        diff_.count = 1;
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < screen_columns; ++c) {
            // cells_ is laid out as the full screen, so a rectangle's own corner is also its place
            // in the source. With the origin at (20, 0), columns 10 to 14 are read from there and
            // land on 30 to 34.
            CHAR_INFO& ci = cells_[static_cast<std::size_t>(r * screen_columns + c)];
            ci.Char.UnicodeChar = static_cast<WCHAR>(wanted[r][c].character);
            ci.Attributes = wanted[r][c].attributes;
        }
    }
    bool ok = true;
    for (std::size_t i = 0; i < diff_.count; ++i) {
        const CellRect& rect = diff_.rects[i];
        SMALL_RECT region{static_cast<SHORT>(origin_column_ + rect.left),
                          static_cast<SHORT>(origin_row_ + rect.top),
                          static_cast<SHORT>(origin_column_ + rect.right),
                          static_cast<SHORT>(origin_row_ + rect.bottom)};
        if (!WriteConsoleOutputW(screen_, cells_.data(), COORD{screen_columns, screen_rows},
                                 COORD{rect.left, rect.top}, &region)) {
            // One failed rectangle does not stop the others; after a false result, forget() makes
            // the next frame whole.
            ok = false;
        }
    }
    shown_ = wanted;
    shown_known_ = true;
    place_cursor(state.cursor);
    return ok;
}

bool FrameWriter::blink_changed(int64_t since_start_ns) const {
    // At 300 ms, 300000 / 228290 is 1, an odd half period, so blinking characters are dark.
    return blinking_ && blink_shown(since_start_ns / 1000) != blink_phase_;
}

void FrameWriter::place_cursor(Cursor cursor) {
    // Parked at (80, 25) the cursor is hidden, as on the terminal; anywhere else it shows.
    const bool visible = !(cursor.column == screen_columns && cursor.row == screen_rows) &&
                         cursor.row <= window_shown_rows(window_columns_, window_rows_);
    // Skips both console calls when nothing moved, which holds only while cursor_known_ is
    // truthful.
    if (cursor_known_ && cursor == cursor_shown_ && visible == cursor_visible_) return;
    if (visible) {
        // The position is set before the cursor is turned on, so it does not appear at its old
        // place first.
        SetConsoleCursorPosition(screen_,
                                 COORD{static_cast<SHORT>(origin_column_ + cursor.column - 1),
                                       static_cast<SHORT>(origin_row_ + cursor.row - 1)});
    }
    CONSOLE_CURSOR_INFO info{cursor_size_, visible ? TRUE : FALSE};
    SetConsoleCursorInfo(screen_, &info);
    cursor_known_ = true;
    cursor_shown_ = cursor;
    cursor_visible_ = visible;
}

void FrameWriter::prepare_for_child(const ConsoleState& state) {
    // Bit 7 would brighten the background here instead of blinking: a pen of 0x87 is set as 0x07.
    SetConsoleTextAttribute(screen_, state.pen & 0x7F);
    CONSOLE_CURSOR_INFO shown{cursor_size_, TRUE};
    SetConsoleCursorInfo(screen_, &shown);
    SetConsoleCursorPosition(screen_,
                             COORD{static_cast<SHORT>(origin_column_ + state.cursor.column - 1),
                                   static_cast<SHORT>(origin_row_ + state.cursor.row - 1)});
    // The cursor was set without place_cursor, and the solver may move it, so the next frame must
    // place it again.
    cursor_known_ = false;
}

}  // namespace vsf::windows
