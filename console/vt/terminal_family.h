// Which terminal the presenter writes to, from TERM, COLORTERM and the locale's character set:
// the colours it is sent, the character set, and whether it can be used at all. Nothing is read
// from a terminal database or a configuration file; the keyboard protocol's answer at start-up
// can still raise the colours to 24 bits (see console/posix/io_loop.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/vt/screen_encoder.h"

namespace vsf {

struct TerminalFamily {
    bool addressable = true;     // false for TERM unset, empty or "dumb": no cursor addressing
    bool linux_console = false;  // the Linux text console: its palette is set to the VGA colours
    // tmux sends the numeric keypad's Enter as a line feed, Ctrl-J's byte, and as ESC O M only
    // with the keypad in application mode, which it is then set to (GNU screen in or around it
    // sends ESC O M then too). Nowhere else: the Linux console and rxvt would send the keypad's
    // arrows (Num Lock off) as its digits.
    bool application_keypad = false;
    TerminalTraits traits;
    // The colours as TERM and COLORTERM alone give them: TERM_PROGRAM is inherited by every
    // terminal started inside the one that set it, so an answer naming another terminal puts
    // these back (see apply_answer).
    ColourMode colour_without_program = ColourMode::cube256;
};

// term and colorterm as the environment has them (empty when unset); in_tmux when TMUX is set;
// utf8 when the locale's character set is UTF-8; in_screen when STY is set (a GNU screen window,
// also one inside tmux, where TMUX is inherited); program and program_version as TERM_PROGRAM
// and TERM_PROGRAM_VERSION have them, which macOS' Terminal and iTerm2 set, and which count only
// where no multiplexer stands between (it keeps its own rules, and tmux sets its own name).
TerminalFamily terminal_family(std::string_view term, std::string_view colorterm, bool in_tmux,
                               bool utf8, bool in_screen, std::string_view program = {},
                               std::string_view program_version = {});

// macOS' Terminal shows 24-bit colour from the release after its build 455 (macOS 15's, whose
// Terminal and every one before it has the 256 colours alone, and draws 24-bit SGR wrongly).
inline constexpr int apple_terminal_last_256_build = 455;

// What a terminal's terminfo entry declares of the sequences the encoder uses, as the console's
// backend reads it from the system's terminal database (console/posix/terminfo_entry.cpp).
struct TerminfoEntry {
    bool found = false;  // false: no entry for TERM (or no database), and the guess stands
    bool bce = false;    // erasing fills with the current background
    bool ech = false;    // ech as CSI n X
    bool cha = false;    // hpa as CSI n G
    bool el = false;     // el (CSI K)
    int colours = -1;    // colors, -1 when the entry names none
    bool am = false;     // automatic margins
    bool rmam = false;   // and a way to turn them off
    bool ich = false;    // ich or ich1 as CSI n @
};

// The family from the environment refined by the terminal's entry: a sequence the guess would
// use goes out only where the entry declares it. The guess stands where there is no entry, and
// where the entry speaks for the terminal the presenter does not talk to (inside tmux or GNU
// screen, whose own entries leave out what both have, so that the guess is the better word
// until the terminal answers; see apply_answer). linux_console: TERM names the Linux console
// and the kernel says the terminal is one (else it is an emulator with that entry, which gets
// none of the console's own sequences).
TerminalFamily apply_entry(TerminalFamily family, std::string_view term, const TerminfoEntry& entry,
                           bool linux_console);

// Terminals that say who they are at start-up: the secondary device attributes' first number
// (CSI > Pp ; Pv ; Pc c) or the start of XTVERSION's text (DCS > | text ST). Each row is one
// terminal and what it has beside what its entries may leave out; a terminal not listed keeps
// what its entry says. A row is added with its answer and the traits it proves.
struct KnownTerminal {
    std::string_view name;     // what XTVERSION's text starts with; empty if it has no XTVERSION
    int attributes = -1;       // the secondary attributes' first number, -1 if not its own
    bool erase_in_background;  // it erases in the current background
    bool has_truecolor;        // it shows 24-bit colour
    // Its answer alone is reason enough for 24-bit colour, where nothing else announced it
    // (iTerm2 over ssh, which passes on neither COLORTERM nor TERM_PROGRAM). kitty, foot and
    // WezTerm are raised by their keyboard protocol's answer already.
    bool raises_to_truecolor = false;
};
// The multiplexers come first, known so without TMUX or STY: tmux erases in the current
// background and passes 24-bit colour on where it was announced; GNU screen ('S', which has no
// XTVERSION) erases in its own background unless its configuration says otherwise, and drops
// 24-bit colour.
// clang-format off
inline constexpr KnownTerminal known_terminals[] = {
    {"tmux ",    84, true,  true,  false},
    {"",         83, false, false, false},
    {"XTerm(",   41, true,  true,  false},
    {"kitty(",   -1, true,  true,  false},
    {"foot(",    -1, true,  true,  false},
    {"WezTerm ", -1, true,  true,  false},
    // Known by XTVERSION alone.
    {"iTerm2 ",  -1, true,  true,  true},
};
// clang-format on
static_assert(known_terminals[0].attributes == 'T' && known_terminals[1].attributes == 'S');

// The known terminal an answer names, or null.
const KnownTerminal* terminal_by_attributes(uint32_t first);
const KnownTerminal* terminal_by_version(std::string_view text);

// The traits once the terminal has said who it is: its own answer wins over the entry and the
// environment. What every listed terminal has (ECH, CHA, DECTCEM, autowrap off, SGR 90-97) is
// proven whatever the entry said; the background's erase and 24-bit colour are as the row says
// (GNU screen's erase as its TERM names it: a "bce" type says its configuration erases in the
// current background). colour_without_program: the family's, where TERM_PROGRAM changed its
// colours; an answer from a terminal that does not raise them itself puts them back, since the
// variable may be another terminal's, inherited.
TerminalTraits apply_answer(TerminalTraits traits, const KnownTerminal& who, std::string_view term,
                            std::optional<ColourMode> colour_without_program = {});

// Whether a character set name (nl_langinfo(CODESET)) is UTF-8.
bool is_utf8_codeset(std::string_view codeset);

// Whether the locale's character set is UTF-8. found: setlocale(LC_CTYPE, "") succeeded, and
// codeset is then nl_langinfo(CODESET). When it failed (a locale named but not installed, as in
// a container), the name decides: the codeset of the first of lc_all, lc_ctype and lang that is
// set (as the environment has them, empty when unset), since whoever names a UTF-8 locale has a
// UTF-8 terminal.
bool utf8_locale(bool found, std::string_view codeset, std::string_view lc_all,
                 std::string_view lc_ctype, std::string_view lang);

// The Linux console's palette set to the VGA colours, entry by entry in its SGR order, and the
// sequence that restores its own palette.
struct LinuxPalette {
    char text[16 * 10 + 1]{};
    std::size_t length = 0;
    std::string_view view() const { return {text, length}; }
};
LinuxPalette linux_vga_palette();
inline constexpr std::string_view linux_palette_reset = "\x1b]R";

}  // namespace vsf
