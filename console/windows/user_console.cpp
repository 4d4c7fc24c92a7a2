#include "console/windows/user_console.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "console/live/window_fit.h"
#include "console/windows/screen_frame.h"

namespace vsf::windows {

bool UserConsole::take() {
    // Inheritable, so that the solver gets the same console input.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    in_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherit, OPEN_EXISTING, 0, nullptr);
    user_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    buffer_.cbSize = sizeof buffer_;
    if (in_ == INVALID_HANDLE_VALUE || user_ == INVALID_HANDLE_VALUE ||
        !GetConsoleMode(in_, &input_mode_) || !GetConsoleMode(user_, &output_mode_) ||
        !GetConsoleScreenBufferInfoEx(user_, &buffer_) || GetConsoleWindow() == nullptr) {
        return false;
    }
    input_cp_ = GetConsoleCP();
    output_cp_ = GetConsoleOutputCP();
    GetConsoleCursorInfo(user_, &cursor_);
    // An empty title is a title too; one that cannot be read is left as the solver makes it.
    SetLastError(ERROR_SUCCESS);
    title_known_ = GetConsoleTitleW(title_.data(), static_cast<DWORD>(title_.size())) > 0 ||
                   GetLastError() == ERROR_SUCCESS;
    return true;
}

void UserConsole::restore_after_solver() const {
    SetConsoleCP(input_cp_);
    SetConsoleOutputCP(output_cp_);
    if (title_known_) SetConsoleTitleW(title_.data());
}

void UserConsole::restore() const {
    SetConsoleActiveScreenBuffer(user_);
    SetConsoleMode(in_, input_mode_);
    restore_after_solver();
    SetConsoleCursorInfo(user_, &cursor_);
    // The user's colour table, should the console share one between buffers.
    CONSOLE_SCREEN_BUFFER_INFOEX now{};
    now.cbSize = sizeof now;
    if (GetConsoleScreenBufferInfoEx(user_, &now) &&
        std::memcmp(now.ColorTable, buffer_.ColorTable, sizeof now.ColorTable) != 0) {
        std::memcpy(now.ColorTable, buffer_.ColorTable, sizeof now.ColorTable);
        // The call takes the window's right and bottom as one past the last cell.
        ++now.srWindow.Right;
        ++now.srWindow.Bottom;
        SetConsoleScreenBufferInfoEx(user_, &now);
    }
    SetConsoleTextAttribute(user_, buffer_.wAttributes);
}

void UserConsole::leave(const Ending& ending) const {
    restore();
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(user_, &info)) return;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (ending.model != nullptr && window_fits(columns, rows)) {
        write_final_screen(*ending.model);
    } else {
        write_line(ending.line);
    }
}

void UserConsole::write_final_screen(const ConsoleState& state) const {
    // The model's last screen (the sign-off's cleared screen with its banner on row 1, the
    // caret-C scroll of Ctrl-Break, a runtime error's report) in a window of its own: what the
    // user had up to the cursor's line goes up into the scrollback, as new lines push it there.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(user_, &info)) return;
    const int in_use =
        info.dwCursorPosition.Y + (info.dwCursorPosition.X > 0 ? 1 : 0) - info.srWindow.Top;
    DWORD done = 0;
    if (in_use > 0) {
        // Line feeds at the window's last row: conhost scrolls its buffer or moves its window
        // down, and a pseudo-console (Windows Terminal) passes the lines into its scrollback.
        SetConsoleCursorPosition(user_, COORD{0, info.srWindow.Bottom});
        for (int i = 0; i < in_use; ++i) WriteConsoleW(user_, L"\n", 1, &done, nullptr);
        if (!GetConsoleScreenBufferInfo(user_, &info)) return;
    }
    const SHORT left = info.srWindow.Left, top = info.srWindow.Top;
    const int columns = info.srWindow.Right - left + 1;
    const int rows = info.srWindow.Bottom - top + 1;
    for (int r = 0; r < rows; ++r) {
        const COORD at{left, static_cast<SHORT>(top + r)};
        FillConsoleOutputCharacterW(user_, L' ', static_cast<DWORD>(columns), at, &done);
        FillConsoleOutputAttribute(user_, buffer_.wAttributes, static_cast<DWORD>(columns), at,
                                   &done);
    }
    const int shown_columns = std::min(columns, screen_columns);
    const int shown_rows = std::min(rows, screen_rows);
    static std::array<CHAR_INFO, screen_columns * screen_rows> cells;
    for (int r = 0; r < shown_rows; ++r) {
        for (int c = 0; c < shown_columns; ++c) {
            const BufferCell cell = buffer_cell(
                state.screen[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)], true);
            CHAR_INFO& ci = cells[static_cast<std::size_t>(r * screen_columns + c)];
            ci.Char.UnicodeChar = static_cast<WCHAR>(cell.character);
            ci.Attributes = cell.attributes;
        }
    }
    SMALL_RECT region{left, top, static_cast<SHORT>(left + shown_columns - 1),
                      static_cast<SHORT>(top + shown_rows - 1)};
    WriteConsoleOutputW(user_, cells.data(), COORD{screen_columns, screen_rows}, COORD{0, 0},
                        &region);
    const int column = std::min(state.cursor.column, columns);
    const int row = std::min(state.cursor.row, rows);
    SetConsoleCursorPosition(
        user_, COORD{static_cast<SHORT>(left + column - 1), static_cast<SHORT>(top + row - 1)});
}

void UserConsole::write_line(const EndingLine& line) const {
    // Where the window cannot show the screen: the line that stays, in its colours, on a
    // fresh line of the user's console.
    if (line.length == 0) return;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    DWORD done = 0;
    if (GetConsoleScreenBufferInfo(user_, &info) && info.dwCursorPosition.X != 0) {
        WriteConsoleW(user_, L"\r\n", 2, &done, nullptr);
    }
    int start = 0;
    while (start < line.length) {
        const uint8_t attr = line.cells[static_cast<std::size_t>(start)].attr & 0x7F;
        std::array<wchar_t, screen_columns> run{};
        int n = 0;
        while (start + n < line.length &&
               (line.cells[static_cast<std::size_t>(start + n)].attr & 0x7F) == attr) {
            run[static_cast<std::size_t>(n)] = static_cast<wchar_t>(
                buffer_cell(line.cells[static_cast<std::size_t>(start + n)], true).character);
            ++n;
        }
        SetConsoleTextAttribute(user_, attr);
        WriteConsoleW(user_, run.data(), static_cast<DWORD>(n), &done, nullptr);
        start += n;
    }
    SetConsoleTextAttribute(user_, buffer_.wAttributes);
    WriteConsoleW(user_, L"\r\n", 2, &done, nullptr);
}

}  // namespace vsf::windows
