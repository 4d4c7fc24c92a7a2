// The roll-call: each member's handle typed in, flashed against the member's roles and erased.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/keys.h"
#include "draw/draw_params.h"
#include "menu/menu_state.h"
#include "screens/members_board.h"
#include "screens/screens.h"

namespace vsf {
namespace {

constexpr int first_role_row = 16;
constexpr int marker_column = 24;
constexpr int handle_row = 12;

struct RoleLabels {
    std::string_view long_label;
    std::string_view short_label;
};
constexpr std::array<RoleLabels, 5> role_labels{{
    {" Senior Member                ", " Senior Member              "},
    {" Programmer                  ", " Programmer                "},
    {" Solver                       ", " Solver                     "},
    {" Documentation                 ", " Documentation               "},
    {" Distribution                 ", " Distribution               "},
}};
static_assert(role_labels[0].long_label.size() == 30 && role_labels[0].short_label.size() == 28);
static_assert(role_labels[1].long_label.size() == 29 && role_labels[1].short_label.size() == 27);
static_assert(role_labels[2].long_label.size() == 30 && role_labels[2].short_label.size() == 28);
static_assert(role_labels[3].long_label.size() == 31 && role_labels[3].short_label.size() == 29);
static_assert(role_labels[4].long_label.size() == 30 && role_labels[4].short_label.size() == 28);

struct Suffix {
    std::string_view text;
    int column, row;
};

constexpr std::string_view founder = "- Founder ";
static_assert(founder.size() == 10);
constexpr std::string_view head_of_dept = "- Head of Dept ";
static_assert(head_of_dept.size() == 15);
constexpr std::string_view senior_staff = "- Senior Staff";
static_assert(senior_staff.size() == 14);

struct Member {
    std::string_view handle;  // one blank between two words, which is not typed
    int first_column;
    int word_step;  // column step from the first word's last letter to the second's first
    std::array<int, 3> marker_rows;  // in drawing order; 0 ends the list
    std::array<Suffix, 2> suffixes;  // empty text ends the list
    LabelSet restore_with;
    bool markers_black_while_typed;  // markers drawn in black before the handle is typed
    bool longer_flash;               // one more 200 ms after the flash
};

constexpr std::array<Member, 8> members{{
    {"Zarn Pel",
     32,
     5,
     {16, 20, 18},
     {{{founder, 40, 16}, {head_of_dept, 33, 18}}},
     LabelSet::short_set,
     true,
     false},
    {"Quantum Badger",
     26,
     5,
     {16, 17, 18},
     {{{founder, 40, 16}, {head_of_dept, 38, 17}}},
     LabelSet::long_set,
     false,
     false},
    {"NightOwlet",
     31,
     0,
     {16, 18, 0},
     {{{senior_staff, 33, 18}, {}}},
     LabelSet::short_set,
     false,
     false},
    {"Vagabond Albatross", 22, 6, {17, 16, 0}, {}, LabelSet::short_set, false, false},
    {"Tessaron PalVerm", 24, 5, {16, 18, 0}, {}, LabelSet::short_set, false, true},
    {"Deep Current", 29, 6, {17, 20, 0}, {}, LabelSet::short_set, false, false},
    {"StormPike", 32, 0, {19, 0, 0}, {}, LabelSet::short_set, false, false},
    {"Lamplighter", 30, 0, {20, 0, 0}, {}, LabelSet::short_set, false, false},
}};

// The column after the letter at index i: 2 on, or the word step before the second word.
int16_t letter_step(const Member& member, std::size_t i) {
    const bool word_ends = i + 1 < member.handle.size() && member.handle[i + 1] == ' ';
    return static_cast<int16_t>(word_ends ? member.word_step : 2);
}

void draw_markers(const Member& member) {
    for (int row : member.marker_rows) {
        if (row == 0) break;
        move_to(marker_column, row);
        write_glyph_line(254);
    }
}

void flash_markers(const Member& member, int colour) {
    set_foreground(colour);
    draw_markers(member);
    park_cursor();
    pause_ms(200);
}

// Returns false when the Esc check read Esc: the credits end with the handle on the screen.
bool member_turn(const Member& member) {
    DrawParams& p = draw_params;
    // In the pen the board's "MEMBERS" caption left: black.
    if (member.markers_black_while_typed) draw_markers(member);

    set_foreground(8);
    for (const Suffix& suffix : member.suffixes) {
        if (suffix.text.empty()) break;
        move_to(suffix.column, suffix.row);
        write_line(suffix.text);
    }

    p.y = handle_row;
    p.x = static_cast<int16_t>(member.first_column);
    for (std::size_t i = 0; i < member.handle.size(); ++i) {
        if (member.handle[i] == ' ') continue;
        p.letter = static_cast<uint8_t>(member.handle[i]);
        type_in_letter();
        p.x = static_cast<int16_t>(p.x + letter_step(member, i));
    }

    // The Esc check never waits, and reads at most one code.
    park_cursor();
    if (key_waiting()) {
        menu_state.last_key = read_key();
        if (menu_state.last_key == keys::esc) return false;
    }

    flash_markers(member, 8);
    flash_markers(member, 10);
    flash_markers(member, 8);
    set_foreground(10);
    draw_markers(member);
    if (member.longer_flash) {
        park_cursor();
        pause_ms(200);
    }
    park_and_wait();

    p.y = handle_row;
    p.x = static_cast<int16_t>(member.first_column);
    for (std::size_t i = 0; i < member.handle.size(); ++i) {
        if (member.handle[i] == ' ') continue;
        p.letter = static_cast<uint8_t>(member.handle[i]);
        erase_letter();
        p.x = static_cast<int16_t>(p.x + letter_step(member, i));
    }

    draw_role_labels(member.restore_with);
    park_cursor();
    pause_ms(750);
    return true;
}

}  // namespace

void draw_role_labels(LabelSet set) {
    set_foreground(8);
    for (std::size_t i = 0; i < role_labels.size(); ++i) {
        move_to(marker_column, first_role_row + static_cast<int>(i));
        write_glyph(254);
        write_line(set == LabelSet::long_set ? role_labels[i].long_label
                                             : role_labels[i].short_label);
    }
}

bool run_roll_call() {
    for (const Member& member : members) {
        if (!member_turn(member)) return false;
    }
    return true;
}

}  // namespace vsf
