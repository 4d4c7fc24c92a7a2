// The terminal modes a program can leave set, each put back with its own sequence: sent when the
// terminal comes back from a child program, and again whenever the presenter gives the terminal
// up (exit, a signal, a stop). A soft reset (CSI ! p) leaves most of these alone in most
// terminals, so none is relied on.
#pragma once

#include <cstddef>
#include <string_view>

namespace vsf::modes {

// In this order. The cursor is placed after them: leaving the alternate screen, the scroll
// region and origin mode each move it.
inline constexpr std::string_view resets =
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
    "\x1b[?5l"     // reverse video off
    "\x1b[?1049l"  // back to the normal screen, however the alternate one was entered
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

// The Linux console starts with the DEC graphics set in G1, which the resets above replace:
// designated again after them there.
inline constexpr std::string_view linux_g1 = "\x1b)0";

// The longest reset that the sequences above make: the child's keyboard flags popped on both
// screens, the found flags pushed again, the other modes, the Linux console's G1.
inline constexpr std::size_t reset_room = 2 * keyboard_pop_all.size() +
                                          leave_alternate_screen.size() + 16 + resets.size() +
                                          linux_g1.size();

}  // namespace vsf::modes
