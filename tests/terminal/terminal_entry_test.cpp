// The built vsf in a pseudo-terminal told other TERM types than xterm's, or left in a state an
// earlier program made: what goes out is only what the type's terminfo entry declares, and a
// scroll region left set or a size the terminal does not report moves nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/headless/headless_console.h"
#include "tests/support/pty_session.h"
#include "tests/support/runs.h"

namespace vsf {
namespace {

constexpr int ending_ms = 10000;

Screen main_menu() {
    headless::HeadlessConsole c;
    return test::run_presenter(c).state.screen;
}

// The first control sequence of bytes that a terminal without ECH, CHA or SGR 90-97 would not
// understand, with the Linux console's own palette and cursor sequences, or "".
std::string first_lacking(std::string_view bytes, bool ech, bool cha, bool bright,
                          bool console_only) {
    if (!console_only) {
        if (bytes.find("\x1b]P") != std::string_view::npos) return "ESC ]P";
        if (bytes.find("\x1b[?0c") != std::string_view::npos) return "CSI ?0c";
    }
    for (std::size_t i = bytes.find("\x1b["); i != std::string_view::npos;
         i = bytes.find("\x1b[", i + 1)) {
        std::size_t j = i + 2;
        while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7E)) ++j;
        if (j >= bytes.size()) break;
        const std::string_view params = bytes.substr(i + 2, j - i - 2);
        const std::string sequence = "CSI " + std::string(bytes.substr(i + 2, j - i - 1));
        if ((bytes[j] == 'X' && !ech) || (bytes[j] == 'G' && !cha)) return sequence;
        if (bytes[j] == 'm' && !bright) {
            for (std::size_t p = 0; p < params.size();) {
                const std::size_t q = std::min(params.find(';', p), params.size());
                if (q - p == 2 && params[p] == '9') return sequence;
                p = q + 1;
            }
        }
    }
    return "";
}

struct EntryCase {
    const char* name;
    const char* term;
    TerminalTraits traits;  // what the comparison expects to be sent
    bool ech, cha, bright;
    bool answers = true;  // the terminal answers the device attributes query
    friend void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }
};

class Entry : public testing::TestWithParam<EntryCase> {};

// Emacs' terminal (no ECH, no CHA, no erase in the background, autowrap that stays on, and no
// answer to any query), the DEC types minicom and the
// serial lines use (no CHA, no colours declared, so no SGR 90-97), and TERM=linux in an
// emulator, not the console: the main screen exact, the quit as always, and not one sequence
// the entry leaves out.
TEST_P(Entry, SendsOnlyWhatTheEntryDeclares) {
    const EntryCase& c = GetParam();
    pty::Options o;
    o.environment = {std::string("TERM=") + c.term};
    o.traits = c.traits;
    o.answer_queries = c.answers;
    pty::Session s(o);
    ASSERT_EQ(s.wait_for_screen(main_menu(), ending_ms), "") << c.term;
    s.type("\x1b");
    const auto end = s.wait_end(ending_ms);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, 1);
    EXPECT_EQ(end->settings_same, 1);
    EXPECT_EQ(first_lacking(s.output(), c.ech, c.cha, c.bright, false), "") << c.term;
    // DECSWL, which Emacs' terminal shows as text, only where the terminal answered.
    EXPECT_EQ(s.output().find("\x1b#5") != std::string::npos, c.answers) << c.term;
}

INSTANTIATE_TEST_SUITE_P(
    Types, Entry,
    testing::Values(
        EntryCase{"EmacsTerm",
                  "eterm-color",
                  {ColourMode::basic16, false, Charset::utf8, false, false, false},
                  false,
                  false,
                  true,
                  false},
        EntryCase{"Vt102",
                  "vt102",
                  {ColourMode::basic8, false, Charset::utf8, false, false, true},
                  false,
                  false,
                  false},
        EntryCase{"LinuxOutsideTheConsole", "linux", {ColourMode::basic8}, true, true, false}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// macOS' Terminal and iTerm2 named by TERM_PROGRAM: the older Terminal keeps to the 256 colours
// though a shell profile announced 24 bits, a newer one and iTerm2 get them unannounced; the
// main screen exact in either.
TEST(MacFamilies, ColoursByTermProgram) {
    const Screen menu = main_menu();
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        ColourMode colour;
    };
    const Case cases[] = {
        {"Terminal 455",
         {"TERM_PROGRAM=Apple_Terminal", "TERM_PROGRAM_VERSION=455.1", "COLORTERM=truecolor"},
         ColourMode::cube256},
        {"Terminal 466",
         {"TERM_PROGRAM=Apple_Terminal", "TERM_PROGRAM_VERSION=466"},
         ColourMode::truecolor},
        {"iTerm2",
         {"TERM_PROGRAM=iTerm.app", "TERM_PROGRAM_VERSION=3.5.10"},
         ColourMode::truecolor},
    };
    for (const Case& c : cases) {
        pty::Options o;
        o.environment = c.environment;
        o.traits = TerminalTraits{c.colour};
        pty::Session s(o);
        ASSERT_EQ(s.wait_for_screen(menu, ending_ms), "") << c.name;
        s.type("\x1b");
        const auto end = s.wait_end(ending_ms);
        ASSERT_TRUE(end.has_value()) << c.name;
        EXPECT_EQ(end->code, 1) << c.name;
        const bool truecolor = c.colour == ColourMode::truecolor;
        EXPECT_NE(s.output().find(truecolor ? "8;2;" : "8;5;"), std::string::npos) << c.name;
        EXPECT_EQ(s.output().find(truecolor ? "8;5;" : "8;2;"), std::string::npos) << c.name;
    }
}

// An earlier program left a scroll region set (an interrupted progress bar), or the terminal
// reports no size at all (a serial line, 0x0, here on a terminal of 24 rows): the main screen
// lands where it belongs, nothing scrolled.
TEST(KnownStart, AScrollRegionLeftSetAndAnUnknownSizeMoveNothing) {
    const Screen menu = main_menu();
    struct Case {
        const char* name;
        int rows;
        bool size_unknown;
        const char* before;  // what the shell prints before vsf starts
    };
    for (const Case& c : {Case{"scroll region 1-24", 25, false, "\\033[1;24r"},
                          Case{"scroll region 3-20", 25, false, "\\033[3;20r"},
                          Case{"0x0 on 24 rows", 24, true, ""}}) {
        pty::Options o;
        o.rows = c.rows;
        o.size_unknown = c.size_unknown;
        if (*c.before != '\0') {
            o.wrapper = {"sh", "-c", std::string("printf '") + c.before + "'; exec \"$0\""};
        }
        pty::Session s(o);
        EXPECT_EQ(s.wait_for_screen(menu, ending_ms, c.rows < 25 ? 24 : 25), "") << c.name;
        s.type("\x1b");
        const auto end = s.wait_end(ending_ms);
        ASSERT_TRUE(end.has_value()) << c.name;
        EXPECT_EQ(end->code, 1) << c.name;
    }
}

}  // namespace
}  // namespace vsf
