// vsf.exe's icon, drawn from the group's emblem as the intro shows it: light grey block letters
// with their lit and shaded edges on black, each text cell as two half-cell columns (the edges
// are half blocks) and four rows (a cell is twice as tall as wide), centred on a black square.
#pragma once

#include <cstdint>
#include <vector>

namespace vsf::icon {

// The sizes the icon file holds, in pixels: Explorer's small, medium and large views.
inline constexpr int icon_sizes[] = {16, 32, 48, 64};

// The whole .ico file: one 32-bit image of each size.
std::vector<uint8_t> emblem_icon();

}  // namespace vsf::icon
