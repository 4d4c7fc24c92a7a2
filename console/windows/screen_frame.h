// What the Windows console's screen buffer is given: the model's cells as the buffer holds them
// (a UTF-16 character and an attribute word), the blink that the VGA did in hardware, and the
// rectangles that changed since the last frame, which are all that is written.
//
// Plain code, no system calls, so that it is tested and measured on any machine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/console.h"

namespace vsf::windows {

// One cell of a console screen buffer (CHAR_INFO's fields). Its attribute has the VGA's bit
// order, foreground in bits 0-3 and background in bits 4-6; bit 7 brightens the background
// there instead of blinking, so blinking cells are written with it clear.
struct BufferCell {
    char16_t character = u' ';
    uint16_t attributes = 0x07;
    friend constexpr bool operator==(BufferCell, BufferCell) = default;
};
using BufferRow = std::array<BufferCell, screen_columns>;
using BufferScreen = std::array<BufferRow, screen_rows>;

// The VGA blinks a cell 16 frames on and 16 off at its 70.086 Hz refresh.
inline constexpr int64_t blink_half_period_us = 228'290;
// Whether a blinking cell shows its character at elapsed_us after the console started.
constexpr bool blink_shown(int64_t elapsed_us) {
    return elapsed_us < 0 || (elapsed_us / blink_half_period_us) % 2 == 0;
}
// When the blink next changes phase after elapsed_us.
constexpr int64_t next_blink_change(int64_t elapsed_us) {
    if (elapsed_us < 0) return 0;
    return (elapsed_us / blink_half_period_us + 1) * blink_half_period_us;
}

// A model cell as the buffer holds it; a blinking cell in its dark phase shows only its
// background, as the VGA draws it (the foreground takes the background's colour).
BufferCell buffer_cell(Cell cell, bool blink_phase_shown);
// The model's rows 1 to rows as buffer cells; true when any of them blinks.
bool buffer_screen(const Screen& model, bool blink_phase_shown, BufferScreen& out,
                   int rows = screen_rows);

// A rectangle of cells, inclusive, counted from 0 as SMALL_RECT counts them.
struct CellRect {
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    constexpr int cells() const { return (right - left + 1) * (bottom - top + 1); }
    friend constexpr bool operator==(CellRect, CellRect) = default;
};

// The rectangles to write so that a buffer showing shown shows wanted. Within a row, changed
// runs closer than join_gap cells are written as one (a call costs more than a few cells), at
// most runs_per_row of them; rows whose spans are the same join into one rectangle.
struct FrameDiff {
    static constexpr int join_gap = 6;
    static constexpr int runs_per_row = 4;
    static constexpr std::size_t capacity = screen_rows * runs_per_row;
    std::array<CellRect, capacity> rects{};
    std::size_t count = 0;
    int cells() const;
};
void diff_screens(const BufferScreen& shown, const BufferScreen& wanted, FrameDiff& out,
                  int rows = screen_rows);

}  // namespace vsf::windows
