// Which colours and character set each terminal family gets, and which terminals are refused.
#include "console/vt/terminal_family.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "console/posix/terminfo_entry.h"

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

// macOS' Terminal and iTerm2 by TERM_PROGRAM: Terminal 256 colours up to build 455 whatever
// COLORTERM says, 24 bits after; iTerm2 24 bits. Never where a multiplexer stands between,
// which keeps its own rules, nor where TERM asks for fewer colours.
TEST(TerminalFamily, MacTerminalsByTermProgram) {
    using enum ColourMode;
    struct Case {
        const char* term;
        const char* colorterm;
        bool tmux, screen;
        const char* program;
        const char* version;
        ColourMode colour;
    };
    const Case cases[] = {
        {"xterm-256color", "", false, false, "Apple_Terminal", "455", cube256},
        {"xterm-256color", "truecolor", false, false, "Apple_Terminal", "455.1", cube256},
        {"xterm-256color", "truecolor", false, false, "Apple_Terminal", "", cube256},
        {"xterm-256color", "truecolor", false, false, "Apple_Terminal", "x", cube256},
        {"xterm-256color", "", false, false, "Apple_Terminal", "99999999999999999999", truecolor},
        {"xterm-256color", "", false, false, "Apple_Terminal", "466", truecolor},
        {"xterm-256color", "", false, false, "Apple_Terminal", "456.2", truecolor},
        {"xterm-16color", "", false, false, "Apple_Terminal", "466", basic16},
        {"xterm-256color", "", false, false, "iTerm.app", "3.5.10", truecolor},
        {"xterm", "", false, false, "iTerm.app", "3.4.0", truecolor},
        {"vt100", "", false, false, "iTerm.app", "3.4.0", basic16},
        // Inherited into a multiplexer: its own rules.
        {"tmux-256color", "", false, false, "iTerm.app", "3.5.10", cube256},
        {"xterm-256color", "", true, false, "iTerm.app", "3.5.10", cube256},
        {"screen-256color", "", false, false, "iTerm.app", "3.5.10", cube256},
        {"xterm-256color", "", false, true, "iTerm.app", "3.5.10", cube256},
        {"xterm-256color", "truecolor", true, false, "Apple_Terminal", "455", truecolor},
        {"xterm-256color", "", false, false, "tmux", "3.4", cube256},
    };
    for (const Case& c : cases) {
        const TerminalFamily f =
            terminal_family(c.term, c.colorterm, c.tmux, true, c.screen, c.program, c.version);
        EXPECT_EQ(f.traits.colour, c.colour)
            << c.term << " " << c.colorterm << (c.tmux ? " TMUX " : " ") << (c.screen ? "STY " : "")
            << c.program << " " << c.version;
        EXPECT_EQ(f.colour_without_program,
                  terminal_family(c.term, c.colorterm, c.tmux, true, c.screen).traits.colour);
    }
}

TEST(TerminalFamily, Utf8CodesetNames) {
    for (const char* yes : {"UTF-8", "utf-8", "UTF8", "utf8"}) EXPECT_TRUE(is_utf8_codeset(yes));
    for (const char* no :
         {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15", "KOI8-R", "", "UTF-16", "UTF-8x", "UTF"}) {
        EXPECT_FALSE(is_utf8_codeset(no)) << no;
    }
}

// The system's own entries (Debian's ncurses-base and ncurses-term) over the guess from TERM:
// what an entry leaves out is not sent, where the presenter talks to that terminal itself.
TEST(TerminalFamily, TheTerminfoEntryOverTheGuess) {
    using enum ColourMode;
    struct Case {
        const char* term;
        bool tmux, screen;    // TMUX, STY set
        bool kernel_console;  // the kernel says it is the Linux console
        ColourMode colour;
        bool bce, ech, cha, autowrap_off, linux_console;
    };
    const Case cases[] = {
        {"xterm-256color", false, false, false, cube256, true, true, true, true, false},
        // Emacs' terminal: no erase in the background, no ECH, no CHA, autowrap always on.
        {"eterm-color", false, false, false, basic16, false, false, false, false, false},
        // minicom's and the serial terminals' types: no colours declared, so no SGR 90-97.
        {"vt102", false, false, false, basic8, false, false, false, true, false},
        {"vt220", false, false, false, basic8, false, true, false, true, false},
        {"ansi", false, false, false, basic16, false, true, true, false, false},
        // TERM=linux: the console's own rules only where the kernel says it is the console.
        {"linux", false, false, true, basic16, true, true, true, true, true},
        {"linux", false, false, false, basic8, true, true, true, true, false},
        // The multiplexers' entries leave out ECH and more: their guess stands until they answer.
        {"tmux-256color", true, false, false, cube256, true, true, true, true, false},
        {"screen-256color", false, true, false, cube256, false, true, true, true, false},
        // No entry: the guess.
        {"no-such-terminal", false, false, false, cube256, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        const TerminalFamily guess = terminal_family(c.term, "", c.tmux, true, c.screen);
        const TerminfoEntry entry = read_terminfo_entry(c.term, STDOUT_FILENO);
        EXPECT_EQ(entry.found, std::string(c.term) != "no-such-terminal") << c.term;
        const TerminalFamily f =
            apply_entry(guess, c.term, entry, guess.linux_console && c.kernel_console);
        const TerminalTraits& t = f.traits;
        const std::string name = std::string(c.term) + (c.kernel_console ? " console" : "");
        EXPECT_EQ(t.colour, c.colour) << name;
        EXPECT_EQ(t.erase_in_background, c.bce) << name;
        EXPECT_EQ(t.erase_characters, c.ech) << name;
        EXPECT_EQ(t.column_absolute, c.cha) << name;
        EXPECT_EQ(t.autowrap_off, c.autowrap_off) << name;
        EXPECT_EQ(t.line_attributes, c.autowrap_off) << name;  // DECSWL with DECAWM
        EXPECT_EQ(f.linux_console, c.linux_console) << name;
    }
}

// The terminal's own answer over the entry and the environment: GNU screen known without STY
// (its entry or TERM may say xterm), tmux without TMUX, an emulator with what its entry omits.
TEST(TerminalFamily, TheTerminalsAnswerOverTheEntry) {
    const TerminalTraits bare{ColourMode::basic8, true, Charset::utf8, false, false, false};
    const TerminalTraits truecolor{ColourMode::truecolor};
    struct Case {
        const char* what;
        const KnownTerminal* who;
        TerminalTraits before;
        const char* term;
        ColourMode colour;
        bool bce;
    };
    const Case cases[] = {
        {"screen by DA2", terminal_by_attributes(83), truecolor, "xterm-256color",
         ColourMode::cube256, false},
        {"screen, a bce type",
         terminal_by_attributes(83),
         {},
         "screen-256color-bce",
         ColourMode::cube256,
         true},
        {"tmux by DA2", terminal_by_attributes(84), bare, "xterm", ColourMode::basic16, true},
        {"tmux by XTVERSION", terminal_by_version("tmux 3.3a"), bare, "tmux-256color",
         ColourMode::basic16, true},
        {"xterm", terminal_by_version("XTerm(379)"), bare, "xterm", ColourMode::basic16, true},
        {"kitty", terminal_by_version("kitty(0.26.5)"), truecolor, "xterm-kitty",
         ColourMode::truecolor, true},
        // iTerm2 over ssh, where neither COLORTERM nor TERM_PROGRAM arrives: its answer alone.
        {"iTerm2",
         terminal_by_version("iTerm2 3.5.10"),
         {},
         "xterm-256color",
         ColourMode::truecolor,
         true},
        {"iTerm2, xterm's type", terminal_by_version("iTerm2 3.4.23"), bare, "xterm",
         ColourMode::basic16, true},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.who, nullptr) << c.what;
        const TerminalTraits t = apply_answer(c.before, *c.who, c.term);
        EXPECT_EQ(t.colour, c.colour) << c.what;
        EXPECT_EQ(t.erase_in_background, c.bce) << c.what;
        EXPECT_TRUE(t.erase_characters && t.column_absolute && t.autowrap_off) << c.what;
    }
    // TERM_PROGRAM inherited by a terminal started inside iTerm2 or a new Terminal: another
    // terminal's answer puts the environment's colours back; iTerm2's own keeps 24 bits.
    struct Inherited {
        const char* what;
        const KnownTerminal* who;
        ColourMode without_program, colour;
    };
    const Inherited inherited[] = {
        {"xterm", terminal_by_version("XTerm(379)"), ColourMode::cube256, ColourMode::cube256},
        {"screen without STY", terminal_by_attributes(83), ColourMode::cube256,
         ColourMode::cube256},
        {"tmux without TMUX", terminal_by_attributes(84), ColourMode::cube256, ColourMode::cube256},
        {"kitty, COLORTERM set", terminal_by_version("kitty(0.26.5)"), ColourMode::truecolor,
         ColourMode::truecolor},
        {"iTerm2 itself", terminal_by_version("iTerm2 3.5.10"), ColourMode::cube256,
         ColourMode::truecolor},
    };
    for (const Inherited& c : inherited) {
        ASSERT_NE(c.who, nullptr) << c.what;
        EXPECT_EQ(apply_answer(truecolor, *c.who, "xterm-256color", c.without_program).colour,
                  c.colour)
            << c.what;
    }
    // Answers nobody is known by: the entry stands.
    EXPECT_EQ(terminal_by_attributes(0), nullptr);
    EXPECT_EQ(terminal_by_attributes(1), nullptr);
    EXPECT_EQ(terminal_by_version(""), nullptr);
    EXPECT_EQ(terminal_by_version("tmux"), nullptr);
    EXPECT_EQ(terminal_by_version("xterm(379)"), nullptr);
    EXPECT_EQ(terminal_by_version("iTerm2"), nullptr);
    EXPECT_EQ(terminal_by_version("iTerm.app 3.5"), nullptr);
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
