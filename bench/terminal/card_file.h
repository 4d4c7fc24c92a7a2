// The intro card's cells as the start-up anchors read them: 2000 records of a code point and
// the VGA foreground and background.
#pragma once

#include <cstdint>
#include <cstdio>

namespace vsf::bench {

inline constexpr int card_cells = 80 * 25;

struct CardCell {
    uint32_t codepoint;
    uint8_t fg;
    uint8_t bg;
    uint8_t unused[2];
};

inline bool read_card(const char* path, CardCell* cells) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    const std::size_t n = std::fread(cells, sizeof(CardCell), card_cells, f);
    std::fclose(f);
    for (std::size_t i = 0; i < n; ++i) {
        if (cells[i].fg > 15 || cells[i].bg > 7) return false;
    }
    return n == card_cells;
}

}  // namespace vsf::bench
