// Which colours and character set each terminal family gets, and which terminals are refused.
#include "console/vt/terminal_family.h"

#include <gtest/gtest.h>

#include <string>

namespace vsf {
namespace {

struct FamilyCase {
    const char* term;
    const char* colorterm;
    bool tmux;
    bool utf8;
    bool screen;  // STY set
    bool addressable;
    bool linux_console;
    ColourMode colour;
    bool erase_in_background;
    Charset charset;
};

TEST(TerminalFamily, FromTermColortermAndTheLocale) {
    using enum ColourMode;
    const Charset u = Charset::utf8, d = Charset::dec_graphics;
    const FamilyCase cases[] = {
        {"", "", false, true, false, false, false, cube256, true, u},  // TERM unset
        {"dumb", "", false, true, false, false, false, cube256, true, u},
        {"dumb", "truecolor", false, true, false, false, false, cube256, true, u},
        {"xterm-256color", "", false, true, false, true, false, cube256, true, u},
        {"xterm-256color", "truecolor", false, true, false, true, false, truecolor, true, u},
        {"xterm-256color", "24bit", false, false, false, true, false, truecolor, true, d},
        {"xterm-direct", "", false, true, false, true, false, truecolor, true, u},
        {"xterm", "", false, true, false, true, false, cube256, true, u},
        {"xterm-16color", "", false, true, false, true, false, basic16, true, u},
        // The eight-colour types get the bright half as SGR 90-97, never as bold, which many
        // emulators draw in the dark colour.
        {"xterm-color", "", false, true, false, true, false, basic16, true, u},
        {"xterm-8color", "", false, true, false, true, false, basic16, true, u},
        {"vt220", "", false, false, false, true, false, basic16, true, d},
        {"vt100", "", false, true, false, true, false, basic16, true, u},
        {"ansi", "", false, true, false, true, false, basic16, true, u},
        {"cons25", "", false, true, false, true, false, basic16, true, u},
        // The Linux console: its sixteen, whatever COLORTERM claims.
        {"linux", "", false, true, false, true, true, basic16, true, u},
        {"linux", "truecolor", false, false, false, true, true, basic16, true, d},
        {"linux-16color", "", false, true, false, true, true, basic16, true, u},
        // GNU screen erases in its own background unless its description says otherwise.
        {"screen", "", false, true, false, true, false, cube256, false, u},
        {"screen-256color", "", false, true, false, true, false, cube256, false, u},
        {"screen.xterm-256color", "", false, true, false, true, false, cube256, false, u},
        {"screen-256color-bce", "", false, true, false, true, false, cube256, true, u},
        {"screen-256color", "", true, true, false, true, false, cube256, true, u},  // tmux
        {"tmux-256color", "", true, true, false, true, false, cube256, true, u},
        // GNU screen passes on the COLORTERM of the terminal it started in, without 24 bits.
        {"screen-256color", "truecolor", false, true, false, true, false, cube256, false, u},
        {"screen", "24bit", false, true, false, true, false, cube256, false, u},
        // Known by STY whatever TERM it was told to set, and inside tmux too.
        {"xterm-256color", "", false, true, true, true, false, cube256, false, u},
        {"xterm-256color", "truecolor", false, true, true, true, false, cube256, false, u},
        {"screen-256color", "truecolor", true, true, true, true, false, cube256, false, u},
        {"screen-256color-bce", "", true, true, true, true, false, cube256, true, u},
        {"xterm-direct", "", false, true, true, true, false, cube256, false, u},
    };
    for (const FamilyCase& c : cases) {
        const TerminalFamily f = terminal_family(c.term, c.colorterm, c.tmux, c.utf8, c.screen);
        const std::string name = std::string(c.term) + " " + c.colorterm + (c.tmux ? " TMUX" : "") +
                                 (c.screen ? " STY" : "");
        EXPECT_EQ(f.addressable, c.addressable) << name;
        if (!c.addressable) continue;
        EXPECT_EQ(f.linux_console, c.linux_console) << name;
        EXPECT_EQ(f.traits.colour, c.colour) << name;
        EXPECT_EQ(f.traits.erase_in_background, c.erase_in_background) << name;
        EXPECT_EQ(f.traits.charset, c.charset) << name;
    }
}

// Only tmux gets the application keypad, in which its keypad Enter is ESC O M rather than a
// line feed (also with GNU screen in or around it, which sends ESC O M then too); elsewhere the
// keypad's arrows would become digits.
TEST(TerminalFamily, ApplicationKeypadUnderTmuxAlone) {
    struct Case {
        const char* term;
        bool tmux, screen, keypad;
    };
    const Case cases[] = {
        {"tmux-256color", true, false, true},           {"screen-256color", true, false, true},
        {"tmux-256color", false, false, true},          {"xterm-256color", true, false, true},
        {"screen-256color", true, true, true},          {"screen-256color", false, false, false},
        {"xterm-256color", false, false, false},        {"linux", false, false, false},
        {"rxvt-unicode-256color", false, false, false}, {"screen-256color", false, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(terminal_family(c.term, "", c.tmux, true, c.screen).application_keypad, c.keypad)
            << c.term << (c.tmux ? " TMUX" : "") << (c.screen ? " STY" : "");
    }
}

TEST(TerminalFamily, Utf8CodesetNames) {
    for (const char* yes : {"UTF-8", "utf-8", "UTF8", "utf8"}) EXPECT_TRUE(is_utf8_codeset(yes));
    for (const char* no :
         {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15", "KOI8-R", "", "UTF-16", "UTF-8x", "UTF"}) {
        EXPECT_FALSE(is_utf8_codeset(no)) << no;
    }
}

// A locale that is not installed is judged by its name: the first of LC_ALL, LC_CTYPE and LANG
// that is set and not empty, its codeset between the dot and any modifier.
TEST(TerminalFamily, Utf8LocaleByNameWhenNotInstalled) {
    struct Case {
        bool found;
        const char* codeset;
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        bool utf8;
    };
    const Case cases[] = {
        // Installed: the C library's codeset decides, whatever the names say.
        {true, "UTF-8", "", "", "", true},
        {true, "ANSI_X3.4-1968", "", "", "en_GB.UTF-8", false},
        // Not installed: the name decides.
        {false, "ANSI_X3.4-1968", "", "", "en_GB.UTF-8", true},
        {false, "ANSI_X3.4-1968", "", "", "de_DE.utf8@euro", true},
        {false, "ANSI_X3.4-1968", "", "sv_SE.UTF-8", "en_GB.ISO-8859-1", true},
        {false, "ANSI_X3.4-1968", "fr_FR.ISO-8859-15", "", "en_GB.UTF-8", false},
        {false, "ANSI_X3.4-1968", "", "", "ru_RU.KOI8-R", false},
        {false, "ANSI_X3.4-1968", "", "", "en_GB", false},
        {false, "ANSI_X3.4-1968", "", "", "en_GB@UTF-8", false},
        {false, "ANSI_X3.4-1968", "", "", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_locale(c.found, c.codeset, c.lc_all, c.lc_ctype, c.lang), c.utf8)
            << c.lc_all << " / " << c.lc_ctype << " / " << c.lang;
    }
}

}  // namespace
}  // namespace vsf
