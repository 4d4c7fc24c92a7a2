// The DOS key codes the presenter reads: character codes, and the scan codes that follow the 0
// of an extended key. The menus test the code last read, so a scan code also matches the
// character of the same number ("K" is 75, Left's scan code).
#pragma once

#include <cstdint>

namespace vsf::keys {

inline constexpr uint8_t enter = 13;
inline constexpr uint8_t esc = 27;
inline constexpr uint8_t scan_up = 72;     // also "H"
inline constexpr uint8_t scan_left = 75;   // also "K"
inline constexpr uint8_t scan_right = 77;  // also "M"
inline constexpr uint8_t scan_down = 80;   // also "P"
inline constexpr uint8_t scan_alt_q = 16;  // also Ctrl-P
inline constexpr uint8_t scan_alt_x = 45;  // also "-"

}  // namespace vsf::keys
