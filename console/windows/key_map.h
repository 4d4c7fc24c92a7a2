// Windows' key events as DOS key codes.
//
// The console's KEY_EVENT_RECORD carries the virtual key, the keyboard's scan code, the typed
// character (UTF-16) and the modifier keys held. Plain code on a copy of those fields, so that
// the table is tested on any machine: a character key gives its code page 437 code, an extended
// key gives 0 and the scan code the PC BIOS gives for it with that modifier, Alt with a
// character key gives 0 and the key's own scan code, as DOS had them.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace vsf::windows {

// The modifier bits of KEY_EVENT_RECORD's dwControlKeyState.
inline constexpr uint32_t right_alt = 0x0001;
inline constexpr uint32_t left_alt = 0x0002;
inline constexpr uint32_t right_ctrl = 0x0004;
inline constexpr uint32_t left_ctrl = 0x0008;
inline constexpr uint32_t shift = 0x0010;
inline constexpr uint32_t enhanced_key = 0x0100;

// The virtual keys the table names (winuser.h's VK_ values).
namespace vk {
inline constexpr uint16_t cancel = 0x03;  // Ctrl-Break
inline constexpr uint16_t back = 0x08;
inline constexpr uint16_t tab = 0x09;
inline constexpr uint16_t enter = 0x0D;
inline constexpr uint16_t shift = 0x10;
inline constexpr uint16_t control = 0x11;
inline constexpr uint16_t menu = 0x12;  // Alt
inline constexpr uint16_t pause = 0x13;
inline constexpr uint16_t capital = 0x14;
inline constexpr uint16_t escape = 0x1B;
inline constexpr uint16_t page_up = 0x21;
inline constexpr uint16_t page_down = 0x22;
inline constexpr uint16_t end = 0x23;
inline constexpr uint16_t home = 0x24;
inline constexpr uint16_t left = 0x25;
inline constexpr uint16_t up = 0x26;
inline constexpr uint16_t right = 0x27;
inline constexpr uint16_t down = 0x28;
inline constexpr uint16_t insert = 0x2D;
inline constexpr uint16_t del = 0x2E;
inline constexpr uint16_t f1 = 0x70;
inline constexpr uint16_t f12 = 0x7B;
inline constexpr uint16_t numlock = 0x90;
inline constexpr uint16_t scroll = 0x91;
}  // namespace vk

// The fields of one KEY_EVENT_RECORD that decide the key.
struct KeyRecord {
    bool down = true;
    uint16_t repeat = 1;
    uint16_t virtual_key = 0;
    uint16_t scan = 0;
    char16_t character = 0;
    uint32_t modifiers = 0;
};

enum class KeyAction : uint8_t {
    none,        // nothing to queue: a release, a modifier alone
    key,         // a key, repeat times
    ctrl_break,  // Ctrl-C or Ctrl-Break
};

struct MappedKey {
    KeyAction action = KeyAction::none;
    KeyEvent key{};
    friend constexpr bool operator==(MappedKey, MappedKey) = default;
};

MappedKey map_key(const KeyRecord& record);

}  // namespace vsf::windows
