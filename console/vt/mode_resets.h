// The terminal modes a program can leave set, each put back with its own sequence: sent when the
// terminal comes back from a child program, and again whenever the presenter gives the terminal
// up (exit, a signal, a stop) once a child program has run. Before that only what the presenter
// itself set is put back (own_resets): the rest is the user's own (a palette a shell theme set,
// a steady bar cursor, reverse video), which a reset would undo. A soft reset (CSI ! p) leaves
// most of these alone in most terminals, so none is relied on.
#pragma once

#include <cstddef>
#include <string_view>

namespace vsf::modes {

// In this order. The cursor is placed after them: leaving the alternate screen, the scroll
// region and origin mode each move it.
inline constexpr std::string_view resets =
    "\x1b[2l"      // keyboard unlocked (KAM): locked, no key would reach anyone, Ctrl-C neither
    "\x1b[20l"     // Return sends CR alone (LNM): CR LF would be two Enters
    "\x1b[?67l"    // BackSpace sends DEL, not ^H (DECBKM)
    "\x1b[>4m"     // modifyOtherKeys as configured: a killed editor leaves Ctrl-C a sequence
    "\x1b[?2026l"  // synchronized output ended: nothing would be drawn until it is
    "\x1b[?9l"     // X10 mouse reports
    "\x1b[?1000l"  // mouse button reports (normal tracking)
    "\x1b[?1001l"  // highlight tracking
    "\x1b[?1002l"  // button-event tracking (drags)
    "\x1b[?1003l"  // any-event tracking (every motion)
    "\x1b[?1005l"  // UTF-8 coordinates in mouse reports
    "\x1b[?1006l"  // SGR mouse reports
    "\x1b[?1015l"  // urxvt mouse reports
    "\x1b[?1016l"  // SGR mouse reports in pixels
    "\x1b[?2004l"  // bracketed paste
    "\x1b[?1004l"  // focus in and out reports
    "\x1b[?1049l"  // back to the normal screen, however the alternate one was entered (only
                   // after a child: Eterm blanks the screen on it where it was never entered)
    "\x1b>"        // numeric keypad (DECKPNM)
    "\x1b[?1l"     // normal cursor keys (DECCKM off)
    "\x1b[?6l"     // origin mode off: rows count from the top of the screen
    "\x1b[4l"      // replace mode, not insert
    "\x1b[?69l"    // no left and right margins
    "\x1b[?7h"     // autowrap on, as terminals start
    "\x1b(B"       // G0 US ASCII
    "\x1b)B"       // G1 US ASCII
    "\x0f"         // G0 in use (SI), should SO have shifted to G1
    "\x1b[r"       // scroll region the whole screen
    "\x1b[0m";     // SGR attributes and colours off

// The keyboard protocol's flags that a child program pushed, on terminals that have the
// protocol. Terminals keep one stack of them per screen: the alternate screen's is emptied
// before leaving it, the normal screen's after. Popping more entries than a stack holds
// empties it and clears its flags. (The flags the presenter found at start-up are pushed again
// after this, where they were not zero.)
inline constexpr std::string_view keyboard_pop_all = "\x1b[<99u";
inline constexpr std::string_view leave_alternate_screen = "\x1b[?1049l";

// What a user sets at run time, put back after the resets above as the terminal reported it at
// start-up (DECRQM for the modes, DECRQSS for the cursor's shape, OSC 4 for the palette), and
// where it gave no answer to these defaults:
inline constexpr std::string_view blink_reset =
    "\x1b[?12l";  // the cursor steady, as terminals start
inline constexpr std::string_view blink_found = "\x1b[?12h";   // or blinking as found
inline constexpr std::string_view reverse_reset = "\x1b[?5l";  // reverse video off
inline constexpr std::string_view reverse_found = "\x1b[?5h";  // or on as found
// Only for terminal emulators: the Linux console reads the first sequence's intermediate byte
// as its end and shows the "q", and shows the digits of an OSC it does not know as text.
inline constexpr std::string_view cursor_shape_reset = "\x1b[0 q";  // the terminal's own (DECSCUSR)
// Every palette entry a program redefined put back, ended by BEL (rxvt ends it at the ESC of
// ST and shows the backslash), and a CSI m that does nothing: mlterm swallows what follows that
// BEL up to the next sequence. Found entries are set back each with OSC 4 and the same ending.
inline constexpr std::string_view palette_reset = "\x1b]104\x07\x1b[m";
// The longest found state: a cursor shape and sixteen entries (ESC ] 4 ; 15 ; rgb:ff/ff/ff BEL).
inline constexpr std::size_t found_state_room = 6 + 16 * 21 + 3;

// What the presenter itself sets on every terminal, put back at every leaving: autowrap (off
// while it draws) and its pen. The character sets are put back where it used the DEC set.
inline constexpr std::string_view own_resets =
    "\x1b[?7h"  // autowrap on, as terminals start
    "\x1b[0m";  // SGR attributes and colours off
// G0 in use again, as US ASCII, and G1 US ASCII; the Linux console's G1 the graphics set, as it
// starts.
inline constexpr std::string_view own_charset_reset = "\x0f\x1b(B\x1b)B";
inline constexpr std::string_view linux_own_charset_reset = "\x0f\x1b(B\x1b)0";

// The Linux console starts with the DEC graphics set in G1, which the resets above replace:
// designated again after them there, and its cursor's shape (CSI ? n c) its default. Its own
// palette comes back with its own sequence (linux_palette_reset).
inline constexpr std::string_view linux_resets = "\x1b)0\x1b[?0c";

// Every row's line attributes back to single width and height (DECSWL), sent on a row with the
// cursor on it: erasing a row leaves a double-width or double-height row (ESC # 3, 4, 6) so, its
// right half cut off. Terminals without line attributes ignore it (the Linux console too).
inline constexpr std::string_view single_width_line = "\x1b#5";

// The longest reset that the sequences above make: the child's keyboard flags popped on both
// screens, the found flags pushed again, the other modes, those of the terminal's family.
inline constexpr std::size_t reset_room =
    2 * keyboard_pop_all.size() + leave_alternate_screen.size() + 16 + resets.size() +
    blink_reset.size() + reverse_reset.size() + linux_resets.size() + found_state_room;

}  // namespace vsf::modes
