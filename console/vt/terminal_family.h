// Which terminal the presenter writes to, from TERM, COLORTERM and the locale's character set:
// the colours it is sent, the character set, and whether it can be used at all. Nothing is read
// from a terminal database or a configuration file; the keyboard protocol's answer at start-up
// can still raise the colours to 24 bits (see console/posix/io_loop.cpp).
#pragma once

#include <cstddef>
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
};

// term and colorterm as the environment has them (empty when unset); in_tmux when TMUX is set;
// utf8 when the locale's character set is UTF-8; in_screen when STY is set (a GNU screen window,
// also one inside tmux, where TMUX is inherited).
TerminalFamily terminal_family(std::string_view term, std::string_view colorterm, bool in_tmux,
                               bool utf8, bool in_screen);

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
