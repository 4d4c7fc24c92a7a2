// The window that can show the screen, and the notice a smaller one shows instead: the rule and
// the text once, for every port that draws them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "console/console.h"

namespace vsf {

// 80x25, or 80x24 with row 25 left out (the status line many terminals take).
constexpr bool window_fits(int columns, int rows) {
    return columns >= screen_columns && rows >= screen_rows - 1;
}
// The rows of the screen such a window shows: 25, 24, or 0 when it does not fit.
constexpr int window_shown_rows(int columns, int rows) {
    if (!window_fits(columns, rows)) return 0;
    return rows >= screen_rows ? screen_rows : screen_rows - 1;
}

// The notice of a window too small: short lines, centred, so that even a narrow window shows
// most of it. Each line already cut to the window's width; places are counted from 1.
class SizeNotice {
  public:
    static constexpr int line_count = 3;
    struct Line {
        std::string_view text;
        int column = 1;
        int row = 1;
    };

    SizeNotice(int columns, int rows) {
        const int n =
            std::snprintf(size_.data(), size_.size(), "This one is %dx%d.", columns, rows);
        const std::size_t size_length =
            n <= 0 ? 0 : least(static_cast<std::size_t>(n), size_.size() - 1);
        const std::string_view texts[line_count] = {
            "VSF needs a terminal of at least",
            "80 columns by 24 rows.",
            {size_.data(), size_length},
        };
        const int top = most(1, (rows - line_count) / 2 + 1);
        for (int i = 0; i < line_count; ++i) {
            const std::string_view text =
                texts[i].substr(0, static_cast<std::size_t>(most(columns, 0)));
            lines_[static_cast<std::size_t>(i)] = {
                text, most(1, (columns - static_cast<int>(text.size())) / 2 + 1), top + i};
        }
        count_ = least(most(rows - top + 1, 0), line_count);
    }
    // The lines point into the notice's own text.
    SizeNotice(const SizeNotice&) = delete;
    SizeNotice& operator=(const SizeNotice&) = delete;
    // The lines that fall inside the window, top down.
    int count() const { return count_; }
    const Line& line(int i) const { return lines_[static_cast<std::size_t>(i)]; }

  private:
    // Here rather than from <algorithm>, which would reach every file that includes the codec.
    template <typename T>
    static constexpr T least(T a, T b) {
        return a < b ? a : b;
    }
    template <typename T>
    static constexpr T most(T a, T b) {
        return a < b ? b : a;
    }

    std::array<char, 40> size_{};
    std::array<Line, line_count> lines_{};
    int count_ = 0;
};

}  // namespace vsf
