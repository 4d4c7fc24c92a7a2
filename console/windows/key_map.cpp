#include "console/windows/key_map.h"

#include "console/cp437.h"
#include "console/keys.h"

namespace vsf::windows {
namespace {

// An extended key and what the BIOS gives for it alone, with Shift, with Ctrl and with Alt.
struct Extended {
    uint16_t virtual_key;
    uint8_t plain, shift, ctrl, alt;
};
// clang-format off
constexpr Extended extended_keys[] = {
    {vk::up, keys::scan_up, keys::scan_up, 141, 152},
    {vk::down, keys::scan_down, keys::scan_down, 145, 160},
    {vk::left, keys::scan_left, keys::scan_left, 115, 155},
    {vk::right, keys::scan_right, keys::scan_right, 116, 157},
    {vk::home, 71, 71, 119, 151}, {vk::end, 79, 79, 117, 159},
    {vk::page_up, 73, 73, 132, 153}, {vk::page_down, 81, 81, 118, 161},
    {vk::insert, 82, 82, 146, 162}, {vk::del, 83, 83, 147, 163},
    {vk::f1 + 0, 59, 84, 94, 104}, {vk::f1 + 1, 60, 85, 95, 105}, {vk::f1 + 2, 61, 86, 96, 106},
    {vk::f1 + 3, 62, 87, 97, 107}, {vk::f1 + 4, 63, 88, 98, 108}, {vk::f1 + 5, 64, 89, 99, 109},
    {vk::f1 + 6, 65, 90, 100, 110}, {vk::f1 + 7, 66, 91, 101, 111},
    {vk::f1 + 8, 67, 92, 102, 112}, {vk::f1 + 9, 68, 93, 103, 113},
    {vk::f1 + 10, 133, 135, 137, 139}, {vk::f1 + 11, 134, 136, 138, 140},
};
// clang-format on
static_assert(extended_keys[sizeof extended_keys / sizeof extended_keys[0] - 1].virtual_key ==
              vk::f12);

// Keys that give nothing by themselves.
constexpr uint16_t silent_keys[] = {vk::shift,  vk::control, vk::menu, vk::capital, vk::numlock,
                                    vk::scroll, vk::pause,   0x5B,     0x5C,        0x5D};

// Alt with the keys of the top row, 1 to "=" (scan codes 2 to 13): the BIOS gives 120 to 131.
constexpr uint8_t alt_top_row_first_scan = 2;
constexpr uint8_t alt_top_row_last_scan = 13;
constexpr uint8_t alt_top_row_first_code = 120;

// The keys with a control code of their own, alone and with Shift, Ctrl and Alt, by their
// virtual key: Wine's console gives Esc with no character at all.
struct ControlKey {
    uint16_t virtual_key;
    KeyEvent plain, shift, ctrl, alt;
};
constexpr ControlKey control_keys[] = {
    {vk::escape, {keys::esc, 0}, {keys::esc, 0}, {keys::esc, 0}, {0, 1}},
    {vk::enter, {keys::enter, 0}, {keys::enter, 0}, {10, 0}, {0, 28}},
    {vk::tab, {9, 0}, {0, 15}, {0, 148}, {0, 165}},
    {vk::back, {8, 0}, {8, 0}, {127, 0}, {0, 14}},
};

constexpr bool any(uint32_t modifiers, uint32_t bits) {
    return (modifiers & bits) != 0;
}

}  // namespace

MappedKey map_key(const KeyRecord& r) {
    const uint32_t m = r.modifiers;
    const bool ctrl = any(m, left_ctrl | right_ctrl);
    // A printable character with Ctrl and Alt both held is the layout's own: AltGr (which
    // Windows reports as Right Alt with Left Ctrl), or Ctrl+Alt, which is AltGr on many layouts
    // (German Ctrl+Alt+Q types "@", as DOS's German keyboard driver did). Ctrl+Alt with no
    // character, or with a control code, stays an Alt key.
    const bool alt_gr = any(m, left_alt | right_alt) && any(m, left_ctrl | right_ctrl) &&
                        r.character >= 0x20 && r.character != 0x7F;
    const bool alt = any(m, left_alt | right_alt) && !alt_gr;
    const bool shifted = any(m, shift);
    auto key = [](uint8_t code, uint8_t scan) {
        return MappedKey{KeyAction::key, KeyEvent{code, scan}};
    };

    if (r.virtual_key == vk::cancel) {
        return r.down ? MappedKey{KeyAction::ctrl_break, {}} : MappedKey{};
    }
    // Alt typed on the numeric keypad composes a character, delivered with Alt's release.
    if (!r.down) {
        if (r.virtual_key == vk::menu && r.character != 0) {
            const char32_t c = r.character;
            return key(c < 0x80 ? static_cast<uint8_t>(c) : cp437_from_unicode(c), 0);
        }
        return {};
    }
    for (uint16_t silent : silent_keys) {
        if (r.virtual_key == silent) return {};
    }
    for (const Extended& e : extended_keys) {
        if (e.virtual_key != r.virtual_key) continue;
        return key(0, alt ? e.alt : ctrl ? e.ctrl : shifted ? e.shift : e.plain);
    }
    for (const ControlKey& k : control_keys) {
        if (k.virtual_key != r.virtual_key) continue;
        if (alt) return {KeyAction::key, k.alt};
        if (ctrl) return {KeyAction::key, k.ctrl};
        if (shifted) return {KeyAction::key, k.shift};
        return {KeyAction::key, k.plain};
    }
    if (alt) {
        if (r.scan >= alt_top_row_first_scan && r.scan <= alt_top_row_last_scan) {
            return key(
                0, static_cast<uint8_t>(alt_top_row_first_code + r.scan - alt_top_row_first_scan));
        }
        // Alt with a character key: 0 and the key's own scan code (Alt-Q 16, Alt-X 45).
        if (r.scan != 0 && r.scan < 0x80) return key(0, static_cast<uint8_t>(r.scan));
        return {};
    }
    if (r.character == 3) return {KeyAction::ctrl_break, {}};
    // Ctrl-2 (Ctrl-@) and Ctrl-Space: the BIOS's 0 and 3.
    if (ctrl && !alt_gr && (r.virtual_key == '2' || r.virtual_key == ' ')) return key(0, 3);
    if (r.character == 0) return {};
    // A character code page 437 lacks is the key (0, 0), as the terminal reads it: a key all
    // the same, which ends "Press Any Key".
    const char32_t c = r.character;
    const uint8_t code = c < 0x80 ? static_cast<uint8_t>(c) : cp437_from_unicode(c);
    return key(code, 0);
}

}  // namespace vsf::windows
