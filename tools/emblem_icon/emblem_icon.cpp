#include "tools/emblem_icon/emblem_icon.h"

#include <array>
#include <cstddef>

#include "console/console.h"
#include "console/headless/headless_console.h"
#include "console/live/vga_palette.h"
#include "draw/draw_params.h"

namespace vsf::icon {
namespace {

// The emblem's cells in the intro: columns 25 to 55 of rows 10 to 14.
constexpr int first_column = 25, columns = 31;
constexpr int first_row = 10, rows = 5;
// A cell is two units wide and four tall; the icon's square is 64 units across.
constexpr int unit_columns = columns * 2, unit_rows = rows * 4, square = 64;
constexpr uint8_t left_half = 221, right_half = 222, full_block = 219;

Screen emblem_screen() {
    headless::HeadlessConsole console;
    return headless::run_headless(console,
                                  [] {
                                      set_background(0);
                                      clear_screen();
                                      draw_emblem(first_row, 7, 0);
                                  })
        .state.screen;
}

// The colour of one unit, 0x00RRGGBB.
uint32_t unit_colour(const Screen& screen, int x, int y) {
    const Cell cell = screen[static_cast<std::size_t>(first_row - 1 + y / 4)]
                            [static_cast<std::size_t>(first_column - 1 + x / 2)];
    const bool right = x % 2 == 1;
    const bool lit = cell.glyph == full_block || (cell.glyph == left_half && !right) ||
                     (cell.glyph == right_half && right);
    return vga_palette[lit ? cell.attr & 0x0F : (cell.attr >> 4) & 0x07];
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// One image: the header, the pixels bottom row first as BGRA, and an all-clear AND mask (the
// alpha decides).
std::vector<uint8_t> image(const Screen& screen, int size) {
    std::vector<uint8_t> out;
    const int mask_row_bytes = (size + 31) / 32 * 4;
    put32(out, 40);
    put32(out, static_cast<uint32_t>(size));
    put32(out, static_cast<uint32_t>(size * 2));  // the pixels and the mask
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, static_cast<uint32_t>(size * size * 4 + mask_row_bytes * size));
    for (int i = 0; i < 4; ++i) put32(out, 0);
    // Each pixel the average of 8x8 samples of the units under it.
    constexpr int samples = 8;
    const int left = (square - unit_columns) / 2, top = (square - unit_rows) / 2;
    for (int py = size - 1; py >= 0; --py) {
        for (int px = 0; px < size; ++px) {
            std::array<uint32_t, 3> sum{};
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const int ux = (px * samples + sx) * square / (size * samples) - left;
                    const int uy = (py * samples + sy) * square / (size * samples) - top;
                    uint32_t rgb = 0;
                    if (ux >= 0 && ux < unit_columns && uy >= 0 && uy < unit_rows) {
                        rgb = unit_colour(screen, ux, uy);
                    }
                    sum[0] += rgb & 0xFF;
                    sum[1] += (rgb >> 8) & 0xFF;
                    sum[2] += (rgb >> 16) & 0xFF;
                }
            }
            for (uint32_t s : sum) out.push_back(static_cast<uint8_t>(s / (samples * samples)));
            out.push_back(0xFF);
        }
    }
    out.insert(out.end(), static_cast<std::size_t>(mask_row_bytes * size), 0);
    return out;
}

}  // namespace

std::vector<uint8_t> emblem_icon() {
    const Screen screen = emblem_screen();
    constexpr int count = static_cast<int>(std::size(icon_sizes));
    std::vector<uint8_t> out;
    put16(out, 0);
    put16(out, 1);  // an icon
    put16(out, count);
    std::vector<uint8_t> images;
    for (int size : icon_sizes) {
        const std::vector<uint8_t> one = image(screen, size);
        out.push_back(static_cast<uint8_t>(size));
        out.push_back(static_cast<uint8_t>(size));
        out.push_back(0);  // no palette
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, static_cast<uint32_t>(one.size()));
        put32(out, static_cast<uint32_t>(6 + 16 * count + images.size()));
        images.insert(images.end(), one.begin(), one.end());
    }
    out.insert(out.end(), images.begin(), images.end());
    return out;
}

}  // namespace vsf::icon
