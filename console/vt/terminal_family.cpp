#include "console/vt/terminal_family.h"

#include <array>
#include <cctype>
#include <cstdint>

namespace vsf {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Terminals described with eight colours, whose descriptions send the bright half as the dark
// half in bold: the DEC and ANSI families and the descriptions that name only colour.
bool eight_colours(std::string_view term) {
    if (ends_with(term, "-color") || ends_with(term, "-8color")) return true;
    for (std::string_view family :
         {"vt1", "vt2", "vt3", "vt4", "vt5", "ansi", "cons25", "pcansi"}) {
        if (starts_with(term, family)) return true;
    }
    return false;
}

}  // namespace

bool is_utf8_codeset(std::string_view codeset) {
    std::string_view want = "utf8";
    std::size_t i = 0;
    for (char c : codeset) {
        if (c == '-' || c == '_') continue;
        if (i >= want.size() || std::tolower(static_cast<unsigned char>(c)) != want[i]) {
            return false;
        }
        ++i;
    }
    return i == want.size();
}

bool utf8_locale(bool found, std::string_view codeset, std::string_view lc_all,
                 std::string_view lc_ctype, std::string_view lang) {
    if (found) return is_utf8_codeset(codeset);
    // An empty variable counts as unset, as for setlocale itself.
    std::string_view name = !lc_all.empty() ? lc_all : !lc_ctype.empty() ? lc_ctype : lang;
    // language[_territory][.codeset][@modifier]
    name = name.substr(0, name.find('@'));
    std::size_t dot = name.find('.');
    return dot != std::string_view::npos && is_utf8_codeset(name.substr(dot + 1));
}

TerminalFamily terminal_family(std::string_view term, std::string_view colorterm, bool in_tmux,
                               bool utf8, bool in_screen, std::string_view program,
                               std::string_view program_version) {
    TerminalFamily family;
    if (term.empty() || term == "dumb") {
        family.addressable = false;
        return family;
    }
    TerminalTraits& traits = family.traits;
    traits.charset = utf8 ? Charset::utf8 : Charset::dec_graphics;
    if (starts_with(term, "linux")) {
        // The kernel would reduce 256-colour numbers to its sixteen by thresholds that turn dark
        // grey into light grey: it gets the sixteen itself, on a palette set to the VGA colours.
        family.linux_console = true;
        traits.colour = ColourMode::basic16;
        return family;
    }
    // GNU screen sets STY in its windows, whatever TERM its configuration names (screen -T,
    // "term xterm-256color") and whether or not it runs inside tmux. It has no 24-bit colour and
    // drops such colours whole, yet passes on the COLORTERM of the terminal it was started in.
    const bool screen = in_screen || (starts_with(term, "screen") && !in_tmux);
    family.application_keypad = in_tmux || starts_with(term, "tmux");
    const bool announced = colorterm == "truecolor" || colorterm == "24bit";
    if ((announced || ends_with(term, "-direct")) && !screen) {
        traits.colour = ColourMode::truecolor;
    } else if (term.find("256color") != std::string_view::npos) {
        traits.colour = ColourMode::cube256;
    } else if (ends_with(term, "-16color") || eight_colours(term)) {
        // The bright foregrounds as SGR 90-97 for the eight-colour types too: many emulators
        // draw bold in the same colour (VTE's default, kitty, alacritty), where dark grey sent
        // as bold black would vanish on black. Every colour emulator has 90-97, and a real
        // VT220 shows no colour at all.
        traits.colour = ColourMode::basic16;
    } else {
        // xterm, screen, tmux, rxvt and the rest: every one in use today has the 256 colours.
        traits.colour = ColourMode::cube256;
    }
    // GNU screen erases in the terminal's own background unless told otherwise; tmux does not.
    if (screen && term.find("bce") == std::string_view::npos) {
        traits.erase_in_background = false;
    }
    family.colour_without_program = traits.colour;
    const bool multiplexer = screen || in_tmux || starts_with(term, "tmux");
    const bool full_colour =
        traits.colour == ColourMode::cube256 || traits.colour == ColourMode::truecolor;
    if (!multiplexer && full_colour) {
        if (program == "iTerm.app") {
            traits.colour = ColourMode::truecolor;
        } else if (program == "Apple_Terminal") {
            // The build number, as "455" or "455.1"; one that cannot be read is taken as old.
            int build = 0;
            for (char c : program_version) {
                if (c < '0' || c > '9' || build > 100000) break;
                build = build * 10 + (c - '0');
            }
            // Whatever COLORTERM says: set in a shell's profile, it would reach the old ones too.
            traits.colour =
                build > apple_terminal_last_256_build ? ColourMode::truecolor : ColourMode::cube256;
        }
    }
    return family;
}

TerminalFamily apply_entry(TerminalFamily family, std::string_view term, const TerminfoEntry& entry,
                           bool linux_console) {
    if (family.linux_console && !linux_console) {
        // TERM=linux in an emulator (st, GNUstep's Terminal): none of the console's sequences,
        // and the entry's eight colours, which every emulator shows.
        family.linux_console = false;
        family.traits.colour = ColourMode::basic8;
    }
    // The multiplexers' entries leave out what they have; their answer tells.
    const bool multiplexer = starts_with(term, "tmux") || starts_with(term, "screen");
    if (!entry.found || family.linux_console || multiplexer) return family;
    TerminalTraits& traits = family.traits;
    traits.erase_in_background = traits.erase_in_background && entry.bce && entry.el;
    traits.erase_characters = entry.ech;
    traits.column_absolute = entry.cha;
    traits.autowrap_off = !entry.am || entry.rmam;
    // A terminal whose autowrap cannot be turned off is none of the VT100's family (Emacs'
    // terminal), which would show DECSWL as text, until its answer says otherwise.
    traits.line_attributes = traits.autowrap_off;
    traits.insert_characters = entry.ich;
    // An entry without colours (vt100, vt102, vt220: minicom and the serial terminals) gets the
    // eight, which every colour terminal has; the bright half as bold, since SGR 90-97 is not
    // understood there. An entry of eight colours keeps 90-97 (see terminal_family).
    if (entry.colours < 8 && traits.colour == ColourMode::basic16)
        traits.colour = ColourMode::basic8;
    return family;
}

const KnownTerminal* terminal_by_attributes(uint32_t first) {
    for (const KnownTerminal& t : known_terminals) {
        if (t.attributes >= 0 && static_cast<uint32_t>(t.attributes) == first) return &t;
    }
    return nullptr;
}

const KnownTerminal* terminal_by_version(std::string_view text) {
    for (const KnownTerminal& t : known_terminals) {
        if (!t.name.empty() && starts_with(text, t.name)) return &t;
    }
    return nullptr;
}

TerminalTraits apply_answer(TerminalTraits traits, const KnownTerminal& who, std::string_view term,
                            std::optional<ColourMode> colour_without_program) {
    if (colour_without_program.has_value() && !who.raises_to_truecolor) {
        traits.colour = *colour_without_program;
    }
    if (who.raises_to_truecolor && traits.colour == ColourMode::cube256) {
        traits.colour = ColourMode::truecolor;
    }
    traits.erase_characters = true;
    traits.column_absolute = true;
    traits.autowrap_off = true;
    traits.line_attributes = true;
    if (traits.colour == ColourMode::basic8) traits.colour = ColourMode::basic16;
    if (!who.has_truecolor && traits.colour == ColourMode::truecolor) {
        traits.colour = ColourMode::cube256;
    }
    traits.erase_in_background =
        who.erase_in_background || term.find("bce") != std::string_view::npos;
    return traits;
}

LinuxPalette linux_vga_palette() {
    LinuxPalette p;
    constexpr char hex[] = "0123456789abcdef";
    for (int entry = 0; entry < 16; ++entry) {
        // Entry n of the console's palette is SGR colour n: 1 red, 4 blue.
        const uint32_t rgb = vga_palette[vga_to_sgr(entry & 7) | (entry & 8)];
        p.text[p.length++] = '\x1b';
        p.text[p.length++] = ']';
        p.text[p.length++] = 'P';
        p.text[p.length++] = hex[entry];
        for (int shift = 20; shift >= 0; shift -= 4) p.text[p.length++] = hex[(rgb >> shift) & 0xF];
    }
    return p;
}

}  // namespace vsf
