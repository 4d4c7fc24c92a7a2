// The built vsf in other terminals than an 80x25 UTF-8 one with 256 colours: terminals it
// refuses, the Linux console, a locale without UTF-8, windows too small and larger ones, and a
// pause cut by Ctrl-Z. Compared cell by cell with the headless console, as the other pty tests.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "console/headless/headless_console.h"
#include "tests/support/kernel_console.h"
#include "tests/support/pty_session.h"
#include "tests/support/runs.h"

namespace vsf {
namespace {

using headless::extended;
using headless::HeadlessConsole;
using headless::key;
using headless::ScriptedKey;

// Limit in milliseconds for the main menu to appear and for most endings. The intro alone takes
// about 2.4 s, which leaves over 7 s for a slow machine.
constexpr int ending_ms = 10000;

// Gives the expected side of the comparisons: the same presenter runs on a headless console with
// all keys queued before it starts. With no keys the resulting screen is the main menu, and a
// script such as Enter, Enter gives the screen reached after those two keys.
headless::RunResult headless_run(const std::vector<ScriptedKey>& keys) {
    HeadlessConsole c;
    for (const ScriptedKey& k : keys) c.add_key(k);
    return test::run_presenter(c);
}

// The run is cut at 100, while the intro's picture still stands. Without stop_at it would go on to
// the main menu, as headless_run({}) does.
Screen intro_card() {
    HeadlessConsole c;
    c.stop_at(100);
    return test::run_presenter(c).state.screen;
}

// Each glyph is narrowed to one char, so the result is right just for ASCII text such as the
// sign-off line.
std::string text_of(const ScreenRow& row) {
    std::string text;
    for (const Cell& c : row) text += static_cast<char>(c.glyph);
    return text;
}

// Columns and rows count from 1, and first_row is itself included. A space on a coloured
// background does not count as blank, because leftovers of a cleared screen could show that way;
// the foreground is not looked at.
bool blank_from(const pty::Session& s, int columns, int rows, int first_row) {
    for (int r = first_row; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            if (s.cell(c, r).glyph != U' ' || s.cell(c, r).bg != 0) return false;
        }
    }
    return true;
}

TEST(Refused, TermDumbOrEmptyNeedsCursorAddressingAndExits2) {
    for (const char* term : {"TERM=dumb", "TERM="}) {
        pty::Options o;
        o.environment = {term};
        pty::Session s(o);
        // A refusal comes before the intro, so 3 s is enough here where other tests allow
        // ending_ms.
        const auto end = s.wait_end(3000);
        ASSERT_TRUE(end.has_value()) << term;
        EXPECT_TRUE(end->exited);
        EXPECT_EQ(end->code, 2) << term;
        EXPECT_EQ(end->settings_same, 1);
        // Output written just before the exit may still be waiting in the pty, so it is read for a
        // little longer before the text is searched.
        s.pump(50);
        EXPECT_NE(s.output().find("needs a terminal with cursor addressing"), std::string::npos)
            << s.output();
        // A terminal that cannot address the cursor would show escape sequences as rubbish, so the
        // message must come without a single ESC byte.
        EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << term;
    }
}

struct Ending {
    const char* name;
    const char* keys;  // typed at the main menu; empty: SIGTERM
    // Expected exit code; 0 means it is not compared, as SIGTERM ends the process by the signal
    // and not with a code. The small-window test also picks the expected final screen by it: 1 for
    // the sign-off, 255 for ^C, 0 for an empty window.
    int code;
};

TEST(LinuxConsole, ItsSixteenOnTheVgaPaletteAndThePaletteBackAtEveryExit) {
    // The headless screen does not depend on the terminal, so one menu serves all three endings.
    const Screen menu = headless_run({}).state.screen;
    for (const Ending& e :
         {Ending{"quit", "\x1b", 1}, Ending{"Ctrl-C", "\x03", 255}, Ending{"SIGTERM", "", 0}}) {
        pty::Options o;
        o.environment = test::linux_console_environment();
        // Tells the session which colours to expect when it compares cells: the sixteen basic ones
        // in place of the 256-colour palette.
        o.traits.colour = ColourMode::basic16;
        pty::Session s(o);
        ASSERT_EQ(s.wait_for_screen(menu, ending_ms), "") << e.name;
        if (*e.keys != '\0') {
            s.type(e.keys);
        } else {
            s.signal(SIGTERM);
        }
        const auto end = s.wait_end(ending_ms);
        ASSERT_TRUE(end.has_value()) << e.name;
        EXPECT_EQ(end->settings_same, 1) << e.name;
        if (e.code != 0) {
            EXPECT_EQ(end->code, e.code) << e.name;
        }
        s.pump(50);
        const std::string& out = s.output();
        // ESC ] P sets one palette entry on the Linux console. The last one is looked up because
        // the reset has to follow it: a reset sent earlier would be undone by a later set.
        const std::size_t set = out.rfind("\x1b]P");
        ASSERT_NE(set, std::string::npos) << "no palette set";
        // Entry 8 set to the VGA dark grey, 55 55 55 in hex, stands as a sample for the whole
        // palette.
        EXPECT_NE(out.find("\x1b]P8555555", 0), std::string::npos);
        // ESC ] R puts the console's own palette back; the search starts at the last set, so an
        // earlier reset does not satisfy it.
        EXPECT_NE(out.find("\x1b]R", set), std::string::npos) << e.name << ": palette kept";
        // 38;5;n is the sequence that picks a foreground from 256 colours, which the
        // sixteen-colour mode must not send.
        EXPECT_EQ(out.find("38;5;"), std::string::npos) << "a 256-colour number";
    }
}

TEST(NoUtf8, BoxLinesFromTheDecSetNoByteAboveAsciiAndTheSetBackAtExit) {
    const Screen menu = headless_run({}).state.screen;
    const headless::RunResult about = headless_run({key(13)});
    pty::Options o;
    o.environment = {"LC_ALL=C"};
    o.traits.charset = Charset::dec_graphics;
    pty::Session s(o);
    ASSERT_EQ(s.wait_for_screen(menu, ending_ms), "");
    s.keys({"\r"});
    EXPECT_EQ(s.wait_for_screen(about.state.screen, 3000), "");
    s.keys({"\x1b[B", "\x1b[A", "\x1b[A", "\r"});  // back to the main screen by "ABORT"
    ASSERT_EQ(s.wait_for_screen(menu, 3000), "");
    s.keys({"\x1b"});
    const auto end = s.wait_end(ending_ms);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, 1);
    s.pump(50);
    const std::string& out = s.output();
    // Where char is signed, a byte such as 0xE2 becomes a negative int, but bit 7 survives the
    // promotion, so the mask works with either kind of char.
    for (char c : out) ASSERT_EQ(c & 0x80, 0) << "a byte above ASCII";
    // ESC ) 0 loads the DEC line-drawing set into G1. Shift out (0x0e) then selects G1 for the box
    // lines and shift in (0x0f) returns to G0.
    EXPECT_NE(out.find("\x1b)0"), std::string::npos);
    // After the last shift out: G0 shifted in, G0 and G1 ASCII again.
    const std::size_t last_out = out.rfind("\x0e");
    ASSERT_NE(last_out, std::string::npos);
    for (const char* back : {"\x0f", "\x1b(B", "\x1b)B"}) {
        EXPECT_NE(out.find(back, last_out), std::string::npos) << "character set not taken back";
    }
    // What the shell writes now comes out as itself.
    s.scribble("qx");
    EXPECT_EQ(s.row_text(2).substr(0, 2), "qx");
}

// A locale of one byte a character, compiled into a folder of the test's own (LOCPATH), as
// Debian's locales package would: false when its sources are not installed.
bool make_locale(const std::string& folder, const std::string& name, const char* input,
                 const char* charmap) {
    // The slash in the output path makes localedef write a plain directory there, where LOCPATH
    // finds it, and not add to the system's locale archive. With -c it writes the locale even
    // after warnings.
    const std::string command = "localedef -c -i " + std::string(input) + " -f " + charmap + " " +
                                folder + "/" + name + " >/dev/null 2>&1";
    // localedef can return non-zero for mere warnings, so its status is not used: -1 means that no
    // shell could be started, and otherwise the presence of LC_CTYPE decides.
    return std::system(command.c_str()) != -1 &&
           std::ifstream(folder + "/" + name + "/LC_CTYPE").good();
}

// "Press Any Key" takes any key: one that code page 437 has in the locale's own character set
// (é in ISO-8859-1, sent as one byte), and one it lacks (a Cyrillic letter in KOI8-R, the euro
// sign and an emoji in UTF-8).
struct LocaleKey {
    const char* name;
    const char* locale;
    const char* input;    // the locale's source, for localedef; null: one of the C library
    const char* charmap;  // its character set
    const char* typed;
    // The same key as the headless console gets it: é is byte 0xe9 in ISO-8859-1 but 130 in code
    // page 437, and a character which that page lacks is given as extended(0).
    ScriptedKey as;
    // Makes googletest print the case's name in its messages; without it the struct would be
    // dumped as raw bytes.
    friend void PrintTo(const LocaleKey& k, std::ostream* os) { *os << k.name; }
};

class Locales : public testing::TestWithParam<LocaleKey> {};

TEST_P(Locales, AnyKeyProceedsAtTheKeyPromptInTheLocalesCharacterSet) {
    const LocaleKey& c = GetParam();
    const std::string folder = pty::make_directory();
    if (c.input != nullptr) {
        ASSERT_TRUE(make_locale(folder, c.locale, c.input, c.charmap))
            << "localedef cannot make " << c.locale << " (Debian's locales package is needed)";
    }
    // Two Enters lead to the key prompt. The second run adds the key under test, so its screen is
    // what must follow the prompt.
    const Screen prompt = headless_run({key(13), key(13)}).state.screen;
    const Screen after = headless_run({key(13), key(13), c.as}).state.screen;
    pty::Options o;
    o.environment = {"LOCPATH=" + folder, std::string("LC_ALL=") + c.locale};
    // The compiled locales are single-byte ones, so box lines are expected from the DEC set; the
    // C.UTF-8 cases keep the session's default character set.
    if (c.input != nullptr) o.traits.charset = Charset::dec_graphics;
    pty::Session s(o);
    ASSERT_EQ(s.wait_for_screen(headless_run({}).state.screen, ending_ms), "");
    s.keys({"\r"});
    // Gives the first Enter time to take effect before the second is sent.
    s.pump(300);
    s.keys({"\r"});
    ASSERT_EQ(s.wait_for_screen(prompt, 5000), "") << "no key prompt";
    s.type(c.typed);
    EXPECT_EQ(s.wait_for_screen(after, 5000), "") << "the key did not proceed";
    s.keys({"\x1b"});
    // The two Escs are sent apart, since ESC also begins longer sequences and a byte right behind
    // it could be read as part of one. The first leaves the current screen and the second quits
    // from the menu with code 1.
    s.pump(300);
    s.keys({"\x1b"});
    const auto end = s.wait_end(ending_ms);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, 1);
    pty::remove_directory(folder);
}

// The last argument names the tests after the cases, so a name must be unique and made of letters
// and digits, as googletest requires.
INSTANTIATE_TEST_SUITE_P(
    Keys, Locales,
    testing::Values(
        LocaleKey{"Latin1EAcute", "fr_FR.ISO-8859-1", "fr_FR", "ISO-8859-1", "\xe9", key(130)},
        LocaleKey{"Koi8rCyrillic", "ru_RU.KOI8-R", "ru_RU", "KOI8-R", "\xd6", extended(0)},
        LocaleKey{"Utf8Euro", "C.UTF-8", nullptr, nullptr, "\xe2\x82\xac", extended(0)},
        LocaleKey{"Utf8Emoji", "C.UTF-8", nullptr, nullptr, "\xf0\x9f\x98\x80", extended(0)}),
    [](const testing::TestParamInfo<LocaleKey>& info) { return std::string(info.param.name); });

// A locale that is named but not installed (as in a container without it): the C library
// falls back to ASCII, and the name decides whether the glyphs go out as UTF-8.
TEST(NoUtf8, ALocaleNotInstalledIsTakenByItsName) {
    const Screen menu = headless_run({}).state.screen;
    struct Case {
        const char* variable;
        Charset charset;
    };
    // The cases cover both spellings, UTF-8 and utf8, and two variables that can name the locale.
    for (const Case& c :
         {Case{"LANG=xx_XX.UTF-8", Charset::utf8}, Case{"LC_CTYPE=xx_XX.utf8", Charset::utf8},
          Case{"LANG=xx_XX.ISO-8859-1", Charset::dec_graphics}}) {
        pty::Options o;
        o.environment = {c.variable};
        o.traits.charset = c.charset;
        pty::Session s(o);
        ASSERT_EQ(s.wait_for_screen(menu, ending_ms), "") << c.variable;
        s.keys({"\x1b"});
        const auto end = s.wait_end(ending_ms);
        ASSERT_TRUE(end.has_value()) << c.variable;
        EXPECT_EQ(end->code, 1) << c.variable;
        // The screens look alike with either set, so the raw output is searched as well: the
        // line-drawing set must be loaded in the ISO-8859-1 case and in neither UTF-8 case.
        const bool dec = s.output().find("\x1b)0") != std::string::npos;
        EXPECT_EQ(dec, c.charset == Charset::dec_graphics) << c.variable;
    }
}

TEST(SmallWindow, TimeStandsStillUntilTheWindowIsBigEnough) {
    const Screen card = intro_card();
    const Screen menu = headless_run({}).state.screen;
    pty::Options o;
    o.columns = 60;
    o.rows = 20;
    pty::Session s(o);
    s.pump(3000);  // longer than the intro's 2.4 s
    s.resize(80, 25);
    EXPECT_EQ(s.wait_for_screen(card, 1000), "") << "the intro went on in the small window";
    // The clock starts once the intro's card is seen, so a little of the 2.4 s may already be
    // gone; the bound of 2000 below leaves 400 ms for that. Had the tones run on in the small
    // window, the menu would follow almost at once.
    const auto grown = std::chrono::steady_clock::now();
    ASSERT_EQ(s.wait_for_screen(menu, ending_ms), "");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - grown)
                        .count();
    EXPECT_GT(ms, 2000) << "the intro's tones did not wait for the window";
}

TEST(SmallWindow, KeysActMeanwhileAndTheirScreenShowsWhenItGrows) {
    const Screen menu = headless_run({}).state.screen;
    const headless::RunResult about = headless_run({key(13)});
    pty::Session s;
    ASSERT_EQ(s.wait_for_screen(menu, ending_ms), "");
    s.resize(60, 20);
    s.pump(200);
    s.keys({"\r"});
    // Lets the Enter be handled while the window is still 60x20; growing it sooner would not show
    // that keys act behind the notice.
    s.pump(300);
    s.resize(80, 25);
    EXPECT_EQ(s.wait_for_screen(about.state.screen, 3000), "");
}

TEST(SmallWindow, EveryEndingLeavesNoNotice) {
    const Screen menu = headless_run({}).state.screen;
    // The first 13 characters of the top row after Esc at the menu, taken from the headless run so
    // that the wording is not repeated here.
    const std::string sign_off = text_of(headless_run({key(27)}).state.screen[0]).substr(0, 13);
    for (const Ending& e : {Ending{"quit", "\x1b", 1}, Ending{"AltX", "\x1bx", 1},
                            Ending{"Ctrl-C", "\x03", 255}, Ending{"SIGTERM", "", 0}}) {
        pty::Session s;
        ASSERT_EQ(s.wait_for_screen(menu, ending_ms), "") << e.name;
        s.resize(60, 20);
        // The ending must come while the notice is up, otherwise there would be nothing to clear
        // away. Its row is not fixed, so all 20 are searched.
        ASSERT_TRUE(s.wait_until(
            [&] {
                for (int r = 1; r <= 20; ++r) {
                    if (s.row_text(r).find("80 columns") != std::string::npos) return true;
                }
                return false;
            },
            3000))
            << e.name << ": no notice";
        if (*e.keys != '\0') {
            // Alt-X is ESC and x sent together as one entry; split into two, the ESC could act as
            // a key of its own and quit first.
            s.keys({e.keys});
        } else {
            s.signal(SIGTERM);
        }
        const auto end = s.wait_end(ending_ms);
        ASSERT_TRUE(end.has_value()) << e.name;
        if (e.code != 0) {
            EXPECT_EQ(end->code, e.code) << e.name;
        }
        EXPECT_EQ(end->settings_same, 1);
        s.pump(50);
        const std::string first = s.row_text(1);
        if (e.code == 1) {
            EXPECT_EQ(first.substr(0, 13), sign_off) << e.name;
            // Nothing may follow the sign-off on its row, such as a remainder of the notice.
            EXPECT_EQ(first.find_first_not_of(' ', 13), std::string::npos) << first;
            EXPECT_EQ(s.cell(1, 1).fg, s.colour(8));
            EXPECT_EQ(s.cursor(), (Cursor{1, 2})) << e.name;
        } else if (e.code == 255) {
            EXPECT_EQ(first.substr(0, 3), "^C ") << e.name;
            EXPECT_EQ(s.cursor(), (Cursor{1, 2})) << e.name;
        } else {
            // A signal leaves no text at all, so the check starts at row 1 and the cursor is home;
            // the other endings keep row 1 for their line.
            EXPECT_TRUE(blank_from(s, 60, 20, 1)) << e.name;
            EXPECT_EQ(s.cursor(), (Cursor{1, 1})) << e.name;
        }
        EXPECT_TRUE(blank_from(s, 60, 20, 2)) << e.name << ": something stays below";
        EXPECT_TRUE(s.cursor_visible());
    }
}

TEST(LargeWindow, CentredAndTheSignOffAtTheTopLeft) {
    const Screen menu = headless_run({}).state.screen;
    const headless::RunResult quit = headless_run({key(27)});
    pty::Options o;
    o.columns = 120;
    o.rows = 40;
    pty::Session s(o);
    // The 80x25 screen is centred: (120 - 80) / 2 = 20 columns and (40 - 25) / 2 = 7 rows, rounded
    // down, lie before it.
    EXPECT_EQ(s.origin(), (Cursor{20, 7}));
    ASSERT_EQ(s.wait_for_screen(menu, ending_ms), "");
    s.keys({"\x1b"});
    const auto end = s.wait_end(ending_ms);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, 1);
    s.pump(50);
    EXPECT_EQ(s.differences(quit.state.screen), "");  // at the top left now
    EXPECT_TRUE(blank_from(s, 120, 40, 2));
    // Row 1 holds the sign-off, so blank_from starts at row 2, and the part of row 1 to the right
    // of the 80 columns is checked here.
    for (int c = 81; c <= 120; ++c) ASSERT_EQ(s.cell(c, 1).glyph, U' ');
    EXPECT_EQ(s.cursor(), (Cursor{1, 2}));
}

TEST(LargeWindow, ASignalLeavesTheCursorOnTheRowBelowTheScreen) {
    const Screen menu = headless_run({}).state.screen;
    pty::Options o;
    o.columns = 100;
    o.rows = 31;
    pty::Session s(o);
    ASSERT_EQ(s.wait_for_screen(menu, ending_ms), "");
    s.signal(SIGTERM);
    const auto end = s.wait_end(5000);
    ASSERT_TRUE(end.has_value());
    // The process must die of the signal itself, so that its parent sees SIGTERM and not an
    // ordinary exit code.
    EXPECT_EQ(end->signal, SIGTERM);
    s.pump(50);
    // The screen stays where it was (rows 4 to 28), the cursor at the start of row 29.
    EXPECT_EQ(s.cursor(), (Cursor{1, 29}));
    EXPECT_TRUE(s.cursor_visible());
    // With (31 - 25) / 2 = 3 rows above the screen, window row 13 is the screen's row 10, which
    // holds the title.
    EXPECT_NE(s.row_text(13).find("LANTERNS UNDER THE FROST"), std::string::npos);
}

TEST(Suspend, APauseCutByCtrlZLastsItsRemainingTimeAfterwards) {
    const Screen menu = headless_run({}).state.screen;
    pty::Options o;
    // With 1 s of the intro gone, a stop of 1.5 s reaches past its 2.4 s. A pause measured against
    // a fixed end time would then be over on waking, while one that keeps its remainder still has
    // about 1.4 s to go.
    o.stop_hold_ms = 1500;
    pty::Session s(o);
    const auto started = std::chrono::steady_clock::now();
    s.pump(1000);  // into the intro's 2.4 s of tones
    s.type("\x1a");
    // Makes sure the process really stopped; if Ctrl-Z were ignored, the menu would still come and
    // just the timing would differ.
    ASSERT_TRUE(s.wait_until([&] { return !s.stops().empty(); }, 3000)) << "vsf did not stop";
    ASSERT_EQ(s.wait_for_screen(menu, ending_ms), "");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    // 2.4 s of intro and 1.5 s stopped; without the stop counted out it would be 2.4 s.
    EXPECT_GT(ms, 3700);
    s.keys({"\x1b"});
    ASSERT_TRUE(s.wait_end(ending_ms).has_value());
}

}  // namespace
}  // namespace vsf
