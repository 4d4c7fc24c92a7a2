// The VGA text palette: what each of the 16 colour numbers shows, for every port that sets
// colours by value (24-bit terminals, the Windows console's colour table).
#pragma once

#include <array>
#include <cstdint>

namespace vsf {

// 0xRRGGBB, in the VGA's order (1 blue, 4 red, 6 brown).
inline constexpr std::array<uint32_t, 16> vga_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace vsf
