// Windows' key records as DOS codes: each row a record as the console gives it and the key the
// presenter must read.
#include "console/windows/key_map.h"

#include <gtest/gtest.h>

namespace vsf::windows {
namespace {

struct Row {
    const char* name;
    KeyRecord record;
    MappedKey expected;
};

constexpr MappedKey key(uint8_t code) {
    return {KeyAction::key, {code, 0}};
}
constexpr MappedKey extended(uint8_t scan) {
    return {KeyAction::key, {0, scan}};
}
constexpr MappedKey breaks{KeyAction::ctrl_break, {}};
constexpr MappedKey nothing{};

constexpr KeyRecord press(uint16_t virtual_key, uint16_t scan, char16_t character,
                          uint32_t modifiers = 0) {
    return {true, 1, virtual_key, scan, character, modifiers};
}
constexpr KeyRecord release(uint16_t virtual_key, uint16_t scan, char16_t character,
                            uint32_t modifiers = 0) {
    return {false, 1, virtual_key, scan, character, modifiers};
}

const Row rows[] = {
    {"Esc as Windows gives it", press(vk::escape, 0x01, 27), key(27)},
    {"Esc as Wine gives it, without a character", press(vk::escape, 0x01, 0), key(27)},
    {"Alt-Esc", press(vk::escape, 0x01, 27, left_alt), extended(1)},
    {"Enter", press(vk::enter, 0x1C, 13), key(13)},
    {"Ctrl-Enter", press(vk::enter, 0x1C, 10, left_ctrl), key(10)},
    {"Right arrow", press(vk::right, 0x4D, 0, enhanced_key), extended(77)},
    {"Left arrow on the keypad", press(vk::left, 0x4B, 0), extended(75)},
    {"Ctrl-Left", press(vk::left, 0x4B, 0, right_ctrl | enhanced_key), extended(115)},
    {"Alt-Up", press(vk::up, 0x48, 0, left_alt | enhanced_key), extended(152)},
    {"Shift-F1", press(vk::f1, 0x3B, 0, shift), extended(84)},
    {"F12", press(vk::f12, 0x58, 0), extended(134)},
    {"Alt-Q", press('Q', 0x10, u'q', left_alt), extended(16)},
    {"Alt-X with Shift", press('X', 0x2D, u'X', left_alt | shift), extended(45)},
    {"Alt-1", press('1', 0x02, u'1', left_alt), extended(120)},
    {"Alt-=", press(0xBB, 0x0D, u'=', right_alt), extended(131)},
    {"a letter", press('A', 0x1E, u'a'), key('a')},
    {"Shift-K is K, which the menus read as Left", press('K', 0x25, u'K', shift), key('K')},
    {"a letter of code page 437", press(0xDE, 0x28, u'\u00E9'), key(0x82)},
    {"AltGr types its character, not an Alt key", press('Q', 0x10, u'@', right_alt | left_ctrl),
     key('@')},
    {"Ctrl+Alt+Q on a German layout types @, not Alt-Q",
     press('Q', 0x10, u'@', left_alt | left_ctrl), key('@')},
    {"Ctrl+Alt on a layout where it types a letter of code page 437",
     press(0xBA, 0x1A, u'\u00FC', right_alt | right_ctrl), key(0x81)},
    {"Ctrl+Alt+Q with no character stays Alt-Q", press('Q', 0x10, 0, left_alt | left_ctrl),
     extended(16)},
    {"Ctrl+Alt+X carrying Ctrl-X's control code stays Alt-X",
     press('X', 0x2D, 24, left_alt | right_ctrl), extended(45)},
    {"a character code page 437 lacks is the key (0, 0)", press(0xDE, 0x12, u'\u20AC'),
     extended(0)},
    {"AltGr+E's euro sign, which code page 437 lacks",
     press('E', 0x12, u'\u20AC', right_alt | left_ctrl), extended(0)},
    {"Ctrl-P is 16, which the menus read as Alt-Q", press('P', 0x19, 16, left_ctrl), key(16)},
    {"Ctrl-C arrives as a key with processed input off", press('C', 0x2E, 3, left_ctrl), breaks},
    {"Ctrl-Break", press(vk::cancel, 0x46, 0, left_ctrl), breaks},
    {"Ctrl-2 is the BIOS's 0 and 3", press('2', 0x03, 0, left_ctrl), extended(3)},
    {"a release", release('A', 0x1E, u'a'), nothing},
    {"Shift alone", press(vk::shift, 0x2A, 0, shift), nothing},
    {"Alt alone", press(vk::menu, 0x38, 0, left_alt), nothing},
    {"Alt typed on the keypad: the character with Alt's release",
     release(vk::menu, 0x38, u'\u00E9'), key(0x82)},
};

TEST(KeyMap, RecordsGiveTheirDosCodes) {
    for (const Row& row : rows) {
        const MappedKey got = map_key(row.record);
        EXPECT_EQ(got.action, row.expected.action) << row.name;
        EXPECT_EQ(got.key.code, row.expected.key.code) << row.name;
        EXPECT_EQ(got.key.scan, row.expected.key.scan) << row.name;
    }
}

}  // namespace
}  // namespace vsf::windows
