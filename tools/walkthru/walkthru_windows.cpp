// WALKTHRU.COM on Windows: the same pages on the console it inherits, written row by row at
// the window's rows in the colours the presenter leaves (yellow on black), one page per key.
// Esc, q or Q ends it; Ctrl-C ends it as any console program.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>
#include <string_view>

#include "tools/walkthru/pages.h"

namespace {

using walkthru::page_count;
using walkthru::width;

HANDLE out = INVALID_HANDLE_VALUE;
HANDLE in = INVALID_HANDLE_VALUE;
SHORT window_top = 0;
SHORT window_left = 0;

// One row padded with blanks to the full width (the last column left alone, as on a terminal).
void line_at(int row, std::string_view text) {
    char buffer[width];
    const std::string_view shown = text.substr(0, width - 1);
    std::memcpy(buffer, shown.data(), shown.size());
    std::memset(buffer + shown.size(), ' ', width - 1 - shown.size());
    SetConsoleCursorPosition(out, COORD{window_left, static_cast<SHORT>(window_top + row - 1)});
    DWORD done = 0;
    WriteConsoleA(out, buffer, width - 1, &done, nullptr);
}

void show(int index) {
    for (int row = 1; row <= walkthru::screen_rows; ++row) {
        char buffer[width];
        line_at(row, walkthru::page_row(index, row, buffer));
    }
}

// Waits for one key press; true when it asks to end (Esc, q, Q, or no more input).
bool wait_key() {
    for (;;) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (WaitForSingleObject(in, INFINITE) != WAIT_OBJECT_0) return true;
        if (!ReadConsoleInputW(in, &record, 1, &got) || got == 0) return true;
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
        // Modifier keys alone turn no page.
        if (k.wVirtualKeyCode == VK_SHIFT || k.wVirtualKeyCode == VK_CONTROL ||
            k.wVirtualKeyCode == VK_MENU || k.wVirtualKeyCode == VK_CAPITAL) {
            continue;
        }
        // Esc by its key: Wine's console gives it no character.
        const wchar_t c = k.uChar.UnicodeChar;
        return k.wVirtualKeyCode == VK_ESCAPE || c == 27 || c == L'q' || c == L'Q';
    }
}

}  // namespace

int main() {
    out = GetStdHandle(STD_OUTPUT_HANDLE);
    in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD found_mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const bool interactive =
        GetConsoleMode(in, &found_mode) != 0 && GetConsoleScreenBufferInfo(out, &info) != 0;
    if (!interactive) {
        // Not on a console: the pages one after another as plain text.
        DWORD done = 0;
        for (int i = 0; i < page_count; ++i) {
            for (int row = 1; row <= walkthru::screen_rows; ++row) {
                char buffer[width];
                const std::string_view text = walkthru::page_row(i, row, buffer);
                WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
                WriteFile(out, "\r\n", 2, &done, nullptr);
            }
        }
        return 0;
    }
    window_top = info.srWindow.Top;
    window_left = info.srWindow.Left;
    CONSOLE_CURSOR_INFO cursor{};
    GetConsoleCursorInfo(out, &cursor);
    CONSOLE_CURSOR_INFO hidden = cursor;
    hidden.bVisible = FALSE;
    SetConsoleCursorInfo(out, &hidden);
    // One key at a time, no echo; Ctrl-C still ends the program.
    SetConsoleMode(in, ENABLE_PROCESSED_INPUT);
    for (int i = 0; i < page_count; ++i) {
        show(i);
        if (wait_key()) break;
    }
    SetConsoleMode(in, found_mode);
    SetConsoleCursorInfo(out, &cursor);
    return 0;
}
