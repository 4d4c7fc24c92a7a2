#include "console/windows/screen_frame.h"

#include "console/cp437.h"

namespace vsf::windows {

BufferCell buffer_cell(Cell cell, bool blink_phase_shown) {
    const uint16_t background = static_cast<uint16_t>(cell.background());
    uint16_t foreground = static_cast<uint16_t>(cell.foreground());
    if (cell.blink() && !blink_phase_shown) foreground = background;
    return {static_cast<char16_t>(cp437_to_unicode[cell.glyph]),
            static_cast<uint16_t>(background << 4 | foreground)};
}

bool buffer_screen(const Screen& model, bool blink_phase_shown, BufferScreen& out, int rows) {
    bool blinks = false;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < screen_columns; ++c) {
            const Cell cell = model[r][c];
            blinks = blinks || cell.blink();
            out[r][c] = buffer_cell(cell, blink_phase_shown);
        }
    }
    return blinks;
}

int FrameDiff::cells() const {
    int n = 0;
    for (std::size_t i = 0; i < count; ++i) n += rects[i].cells();
    return n;
}

void diff_screens(const BufferScreen& shown, const BufferScreen& wanted, FrameDiff& out, int rows) {
    out.count = 0;
    // The rectangles of the row above, which a row with the same spans extends downwards.
    std::size_t above_first = 0, above_count = 0;
    for (int r = 0; r < rows; ++r) {
        std::array<CellRect, FrameDiff::runs_per_row> runs{};
        int n = 0;
        for (int c = 0; c < screen_columns; ++c) {
            if (shown[r][c] == wanted[r][c]) continue;
            const auto column = static_cast<int16_t>(c);
            if (n > 0 && c - runs[n - 1].right <= FrameDiff::join_gap) {
                runs[n - 1].right = column;
            } else if (n == FrameDiff::runs_per_row) {
                // Too many runs: the row's last one reaches to this cell.
                runs[n - 1].right = column;
            } else {
                runs[n++] =
                    CellRect{column, static_cast<int16_t>(r), column, static_cast<int16_t>(r)};
            }
        }
        bool same = n > 0 && static_cast<std::size_t>(n) == above_count;
        for (int i = 0; same && i < n; ++i) {
            const CellRect& a = out.rects[above_first + i];
            same = a.left == runs[i].left && a.right == runs[i].right && a.bottom == r - 1;
        }
        if (same) {
            for (int i = 0; i < n; ++i) out.rects[above_first + i].bottom = static_cast<int16_t>(r);
            continue;
        }
        above_first = out.count;
        above_count = static_cast<std::size_t>(n);
        for (int i = 0; i < n; ++i) out.rects[out.count++] = runs[i];
    }
}

}  // namespace vsf::windows
