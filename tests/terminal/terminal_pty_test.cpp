// The real console end to end: the built vsf in an 80x25 pseudo-terminal, its output read back
// by libvterm and compared cell by cell with the headless console's screen for the same keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/headless/headless_console.h"
#include "tests/support/pty_session.h"
#include "tests/support/runs.h"

namespace vsf {
namespace {

using headless::extended;
using headless::HeadlessConsole;
using headless::ScriptedKey;
using pty::ShownCell;

// An upper limit in milliseconds for the waits for the main menu and for the program's end.
// Waiting for the menu takes in the whole intro, so a limit near 2400 would fail on a slow
// machine.
constexpr int ending_ms = 10000;  // the intro takes 2.4 s of real time

// Builds the expected side of a comparison: a fresh console gets all its keys in order before the
// presenter runs, so the result is the state those keys lead to. An empty list leaves the
// presenter at the main menu, which main_menu_screen() uses.
headless::RunResult headless_run(const std::vector<ScriptedKey>& keys) {
    HeadlessConsole c;
    for (const ScriptedKey& k : keys) c.add_key(k);
    return test::run_presenter(c);
}

// A std::string and not a literal, so that it can be joined with +: esc + "[D" is the Left key and
// esc + "x" is Alt-X as a terminal sends it.
const std::string esc = "\x1b";

// One way to quit, written twice: as the bytes typed into the pseudo-terminal and as the scripted
// keys for the headless console. Both must stand for the same presses, or the test compares the
// screens of two different runs.
struct QuitPath {
    const char* name;
    std::vector<std::string> typed;
    std::vector<ScriptedKey> keys;
    // googletest finds this by argument-dependent lookup and prints the name with a failing case;
    // without it the report would show the struct's raw bytes.
    friend void PrintTo(const QuitPath& p, std::ostream* os) { *os << p.name; }
};

class Quit : public testing::TestWithParam<QuitPath> {};

// The headless run is checked first, so that a script that does not quit fails as such and not as
// a screen difference. Then the same presses go to the real program, and its end, its terminal
// settings, its screen and its cursor are compared with that result.
TEST_P(Quit, LeavesTheSignOffAndExitCode1WithTheTerminalAsFound) {
    const QuitPath& path = GetParam();
    const headless::RunResult expected = headless_run(path.keys);
    ASSERT_TRUE(expected.ended);
    ASSERT_EQ(expected.exit_code, 1);

    pty::Session s;
    s.keys(path.typed);
    // The result is an optional, empty when the program is still running at the limit, so it has
    // to be asserted before end-> is used.
    const auto end = s.wait_end(ending_ms);
    ASSERT_TRUE(end.has_value()) << "vsf did not end";
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->code, 1);
    EXPECT_EQ(end->settings_same, 1) << "terminal settings differ after the exit";
    // The process can be gone while its last bytes still wait in the pseudo-terminal; reading on
    // for 50 ms brings them onto the screen before it is compared.
    s.pump(50);
    // The differences come as text, empty for equal screens. Comparing with "" instead of testing
    // a bool puts the differing cells into the failure message.
    EXPECT_EQ(s.differences(expected.state.screen), "");
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_EQ(s.cursor(), expected.state.cursor);
}

// The extended numbers are the PC keyboard's scan codes: 45 for X, 16 for Q, 75 for Left. Each
// string in the typed list is one press, so Left and Enter are two entries, while Alt-X is a
// single entry of two bytes; split in two it could be read as Esc and then x. The last case quits
// after Enter has left the main menu.
INSTANTIATE_TEST_SUITE_P(
    Paths, Quit,
    testing::Values(
        QuitPath{"Esc", {esc}, {headless::key(27)}}, QuitPath{"AltX", {esc + "x"}, {extended(45)}},
        QuitPath{"AltQ", {esc + "q"}, {extended(16)}},
        QuitPath{"LeftThenEnter", {esc + "[D", "\r"}, {extended(75), headless::key(13)}},
        QuitPath{"AboutMenuAltX", {"\r", esc + "x"}, {headless::key(13), extended(45)}}),
    [](const testing::TestParamInfo<QuitPath>& info) { return std::string(info.param.name); });

// The screens the headless console shows for the same keys, typed ahead.
Screen main_menu_screen() {
    const headless::RunResult r = headless_run({});
    return r.state.screen;
}

// Waits until vsf shows its main menu (after the 2.4 s intro).
void reach_main_menu(pty::Session& s, const Screen& menu, int rows = screen_rows) {
    // A failed ASSERT leaves only the function it stands in, here this helper, and the calling
    // test goes on with its next line.
    ASSERT_EQ(s.wait_for_screen(menu, ending_ms, rows), "") << "the main menu did not appear";
}

// In 25 rows the screen as the model has it; in 24, where the model's row 25 is left out, the
// terminal scrolls one row at the end, so that the "C" the model put on row 24 stays above the
// shell's prompt.
TEST(CtrlBreak, ByteThreeAtTheMenuEndsWith255AndTheCaretC) {
    // The break is scripted at 5000, well after the 2.4 s intro, so that it finds the model at the
    // menu, just as the typed byte finds the real program there.
    const headless::RunResult expected = headless_run({headless::ctrl_break(5000)});
    ASSERT_EQ(expected.exit_code, 255);
    // Cursors are column then row, counted from 1. The expected screen for 24 rows is derived
    // below from the model's cursor standing on row 25, so this is made sure of first.
    ASSERT_EQ(expected.state.cursor, (Cursor{1, 25}));
    const Screen menu = main_menu_screen();
    for (const int rows : {25, 24}) {
        pty::Options o;
        o.rows = rows;
        pty::Session s(o);
        reach_main_menu(s, menu, rows);
        s.type("\x03");
        const auto end = s.wait_end(ending_ms);
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->code, 255);
        EXPECT_EQ(end->settings_same, 1);
        s.pump(50);
        Screen shown = expected.state.screen;
        // Scrolls the expected screen by one row: index 0 gets the model's row 2, and index 22
        // gets row 24 with the "C" on it. Row 25 lands at index 23 and is blanked there, since a
        // 24-row terminal never showed it. std::copy may overlap here because the destination
        // starts before the source. Index 24 keeps its old content, which the comparison of 24
        // rows leaves out.
        if (rows == 24) {
            std::copy(shown.begin() + 1, shown.end(), shown.begin());
            shown[23].fill(Cell{' ', 0x07});
        }
        EXPECT_EQ(s.differences(shown, rows), "") << rows << " rows";
        EXPECT_EQ(s.cursor(), (Cursor{1, rows})) << rows << " rows";
        EXPECT_TRUE(s.cursor_visible());
    }
}

// Here the signal comes from outside and no byte is typed, yet the outcome must be that of the
// typed Ctrl-C: the program handles SIGINT and exits with 255 by itself, instead of being killed
// by it.
TEST(CtrlBreak, SigintFromOutsideIsCtrlBreak) {
    const Screen menu = main_menu_screen();
    const headless::RunResult expected = headless_run({headless::ctrl_break(5000)});
    pty::Session s;
    reach_main_menu(s, menu);
    s.signal(SIGINT);
    const auto end = s.wait_end(ending_ms);
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->code, 255);
    EXPECT_EQ(end->settings_same, 1);
    s.pump(50);
    EXPECT_EQ(s.differences(expected.state.screen), "");
}

TEST(Keys, TypedDuringTheIntroAreReadInOrderByTheMainMenu) {
    // Right, Right, Left: item 2 highlighted; typed while the intro's tones play.
    const headless::RunResult expected = headless_run({extended(77), extended(77), extended(75)});
    pty::Session s;
    // 300 ms puts the typing inside the intro, long before the menu reads its first key.
    s.pump(300);
    // Right is sent once in the normal form, "[C", and once in the form of application cursor
    // keys, "OC"; both have to be understood. A lost key would show in the highlight: item 3
    // without the Left, item 1 without one of the Rights.
    s.keys({esc + "[C", esc + "OC", esc + "[D"});
    EXPECT_EQ(s.wait_for_screen(expected.state.screen, ending_ms), "");
    s.keys({esc});
    const auto end = s.wait_end(ending_ms);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, 1);
}

// Whether a row of the screen holds text.
bool shows_text(const Screen& screen, std::string_view text) {
    for (const ScreenRow& row : screen) {
        std::string line;
        for (const Cell cell : row) line += static_cast<char>(cell.glyph);
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

// Reads the terminal a millisecond at a time until it shows screen (rather than at the 20 ms of
// wait_for_screen): the time the bytes that completed it came, or nothing within ms.
std::optional<std::chrono::steady_clock::time_point> shown_at(pty::Session& s, const Screen& screen,
                                                              int ms) {
    using Clock = std::chrono::steady_clock;
    for (const auto until = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < until;) {
        const std::size_t before = s.output().size();
        s.pump(1);
        if (s.output().size() == before) continue;
        const auto came = Clock::now();
        if (s.differences(screen, screen_rows, 0).empty()) return came;
    }
    return std::nullopt;
}

void pump_until(pty::Session& s, std::chrono::steady_clock::time_point at) {
    while (std::chrono::steady_clock::now() < at) s.pump(1);
}

// A lone Esc byte is an Esc only 40 ms after it came; a check that looks without waiting and
// comes within those 40 ms waits for the rest of them, and sees it.
TEST(Keys, AnEscStillBeingToldApartIsSeenByTheCheckThatComesAfterIt) {
    using headless::key;
    using std::chrono::milliseconds;
    const Screen menu = main_menu_screen();
    {
        SCOPED_TRACE("Esc 25 ms before the check after member 1's last letter");
        const std::vector<ScriptedKey> to_credits = {key(13), extended(80), key(13)};
        const Screen about_down = headless_run({key(13), extended(80)}).state.screen;
        HeadlessConsole timed;
        timed.record_frames(true);
        for (const ScriptedKey& k : to_credits) timed.add_key(k);
        test::run_presenter(timed);
        std::size_t first = 0;
        while (first < timed.frames().size() && timed.frames()[first].state.screen != about_down) {
            ++first;
        }
        while (first < timed.frames().size() && timed.frames()[first].state.screen == about_down) {
            ++first;
        }
        ASSERT_LT(first, timed.frames().size());
        // The board stands 4.5 s; member 1's 7 letters take 175 ms each; the check follows.
        const uint32_t check_ms = 200 + 3000 + 300 + 1000 + 7 * 175;
        std::vector<ScriptedKey> ended = to_credits;
        ended.push_back(key(27, timed.frames()[first].at_ms + check_ms - 25));
        const Screen after_member_1 = headless_run(ended).state.screen;

        pty::Session s;
        reach_main_menu(s, menu);
        s.type("\r");
        s.type(esc + "[B");
        ASSERT_EQ(s.wait_for_screen(about_down, ending_ms), "");
        s.pump(100);
        s.type("\r");
        const auto started = shown_at(s, timed.frames()[first].state.screen, 2000);
        ASSERT_TRUE(started.has_value());
        pump_until(s, *started + milliseconds(check_ms - 25));
        s.type(esc);
        // Not after member 2, 7.5 s later.
        EXPECT_EQ(s.wait_for_screen(after_member_1, 2000), "");
    }
    {
        SCOPED_TRACE("Esc 175 ms into the prompt's 200 ms blank phase");
        HeadlessConsole timed;
        timed.record_frames(true);
        timed.script({key(13), key(13)});
        timed.stop_at(20000);
        test::run_presenter(timed);
        const std::vector<headless::Frame>& frames = timed.frames();
        std::size_t blank = 1;
        while (blank < frames.size() && !(shows_text(frames[blank - 1].state.screen, "Press Any") &&
                                          !shows_text(frames[blank].state.screen, "Press Any"))) {
            ++blank;
        }
        ASSERT_LT(blank, frames.size());
        const Screen after_prompt =
            headless_run({key(13), key(13), key(27, frames[blank].at_ms + 175)}).state.screen;

        pty::Session s;
        reach_main_menu(s, menu);
        s.type("\r");
        s.pump(100);
        s.type("\r");
        ASSERT_EQ(s.wait_for_screen(frames[blank - 1].state.screen, ending_ms), "");
        const auto blanked = shown_at(s, frames[blank].state.screen, 2000);
        ASSERT_TRUE(blanked.has_value());
        pump_until(s, *blanked + milliseconds(175));
        s.type(esc);
        // At the end of this blank phase (about 45 ms on), not of the next (1.5 s on).
        EXPECT_EQ(s.wait_for_screen(after_prompt, 800), "");
    }
}

// Ctrl-J's line feed is code 10, which the main menu only clicks at: the Right after it moves
// the highlight on the main screen, where an Enter would have opened the about screen.
TEST(Keys, CtrlJAtTheMainMenuIsNotEnter) {
    const Screen menu = main_menu_screen();
    const headless::RunResult expected = headless_run({headless::key(10), extended(77)});
    pty::Session s;
    reach_main_menu(s, menu);
    s.keys({"\n", esc + "[C"});
    EXPECT_EQ(s.wait_for_screen(expected.state.screen, 3000), "");
    s.keys({esc});
    const auto end = s.wait_end(ending_ms);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, 1);
}

// A lone Esc byte may also be the start of a longer sequence, so a reader has to wait before it
// can take it for the key. With the protocol the key arrives as a complete sequence of its own,
// carrying the code 27, and the doubt is gone.
TEST(Keys, KeyboardProtocolEscNeedsNoWaitAndTheModeIsPoppedAtExit) {
    pty::Options o;
    o.keyboard_protocol = true;
    const Screen menu = main_menu_screen();
    pty::Session s(o);
    reach_main_menu(s, menu);
    // The mode must be requested before the key is sent in its form, so a missing request stops
    // the test here instead of showing up later as an Esc that was not understood.
    ASSERT_NE(s.output().find("\x1b[>1u"), std::string::npos) << "mode not pushed";
    s.type("\x1b[27u");  // Esc as the protocol sends it
    const auto end = s.wait_end(ending_ms);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, 1);
    s.pump(50);
    const std::string& out = s.output();
    EXPECT_GT(out.rfind("\x1b[<u"), out.rfind("\x1b[>1u")) << "mode not popped at exit";
}

TEST(Colours, TruecolorTerminalsGetTheExactPalette) {
    pty::Options o;
    o.truecolor = true;
    const Screen menu = main_menu_screen();
    pty::Session s(o);
    reach_main_menu(s, menu);
    // The 256-colour palette has no such grey: its ramp goes from 78 to 88 and its cube from 0 to
    // 95. Finding 85 in all three channels therefore shows that the exact value was sent and not
    // the nearest palette entry.
    EXPECT_NE(s.output().find("38;2;85;85;85"), std::string::npos);  // dark grey, exactly
    s.keys({esc});
    ASSERT_TRUE(s.wait_end(ending_ms).has_value());
}

// One session goes through three sizes in turn, larger, too small and 80x24, so each repaint
// starts from what the size before it left behind.
TEST(Size, ResizesRepaintWhereverTheScreenFits) {
    const Screen menu = main_menu_screen();
    pty::Session s;
    reach_main_menu(s, menu);

    // Larger: the screen centred, everything around it black.
    s.resize(100, 30);
    // Half of what is left over, rounded down: (100 - 80) / 2 = 10 columns and (30 - 25) / 2 = 2
    // rows. The origin counts the cells before the screen, which thus covers columns 11 to 90 and
    // rows 3 to 27.
    EXPECT_EQ(s.origin(), (Cursor{10, 2}));
    auto black_outside = [&] {
        for (int r = 1; r <= 30; ++r) {
            for (int c = 1; c <= 100; ++c) {
                // Cells of the centred screen are skipped, as differences() compares those; the
                // remaining border must be blank on black.
                if (r > 2 && r <= 27 && c > 10 && c <= 90) continue;
                if (s.cell(c, r).bg != 0 || s.cell(c, r).glyph != U' ') return false;
            }
        }
        return true;
    };
    // Both conditions are tested together on each try: a repaint arrives in pieces, and the screen
    // may be right while the border still has old cells in it.
    EXPECT_TRUE(s.wait_until([&] { return s.differences(menu).empty() && black_outside(); }, 3000))
        << s.differences(menu);

    // Too small: a centred notice of the size needed.
    s.resize(60, 20);
    // The row of the notice is left open, so every row of the small window is searched; the text
    // has to stand whole on one of them.
    EXPECT_TRUE(s.wait_until(
        [&] {
            for (int r = 1; r <= 20; ++r) {
                if (s.row_text(r).find("80 columns by 24 rows") != std::string::npos) return true;
            }
            return false;
        },
        3000));

    // 80x24: rows 1 to 24, row 25 left out; the menu still answers.
    s.resize(80, 24);
    EXPECT_EQ(s.wait_for_screen(menu, 3000, 24), "");
    // The highlight moved by one Right is a screen other than the menu, so reaching it shows that
    // keys are still read after the resizes and that later changes are drawn at the new place.
    const headless::RunResult moved = headless_run({extended(77)});
    s.keys({esc + "[C"});
    EXPECT_EQ(s.wait_for_screen(moved.state.screen, 3000, 24), "");
    s.keys({esc});
    const auto end = s.wait_end(ending_ms);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, 1);
    EXPECT_EQ(end->settings_same, 1);
}

TEST(Size, AResizeDuringAPauseRepaintsAtOnce) {
    HeadlessConsole c;
    c.stop_at(100);  // the intro card, during its first tone
    const Screen card = test::run_presenter(c).state.screen;
    pty::Session s;
    ASSERT_EQ(s.wait_for_screen(card, 3000), "");
    s.scribble("\x1b[H\x1b[2J");  // something wipes the terminal
    // 90x26 still holds the whole screen, so the card and not the notice is due. The program
    // cannot know of the wipe, so sending only the cells it believes changed would not bring the
    // card back; it takes a full repaint.
    s.resize(90, 26);
    EXPECT_EQ(s.wait_for_screen(card, 1000), "");  // well within the intro's 2.4 s
}

// The window has 24 rows from the start, so the first drawing has to leave row 25 out, without any
// resize to tell the program so.
TEST(Size, StartsIn80x24WithoutRow25) {
    pty::Options o;
    o.rows = 24;
    const Screen menu = main_menu_screen();
    pty::Session s(o);
    reach_main_menu(s, menu, 24);
    s.keys({esc});
    const auto end = s.wait_end(ending_ms);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, 1);
}

// A file that does not exist gives an empty string, not an error. The tests of failed starts rely
// on this: an empty solver.log there means that no solver ran.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void copy_program(const char* from, const std::string& to, mode_t mode) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    // Closed before the mode is set and before anyone runs it: Linux refuses to execute a file
    // that is still open for writing, and the last buffered bytes reach the file only now.
    out.close();
    // The umask would take bits away from a mode given at creation; chmod sets exactly the one
    // asked for.
    chmod(to.c_str(), mode);
}

bool shows(const pty::Session& s, int row, const std::string& text) {
    return s.row_text(row).find(text) != std::string::npos;
}

TEST(Solver, GetsTheTerminalAsFoundAndTheMainScreenComesBack) {
    const Screen menu = main_menu_screen();
    // The main menu drawn anew after the run, item 1 highlighted.
    const headless::RunResult after = headless_run({extended(77), headless::key(13)});
    ASSERT_EQ(after.state.cursor, (Cursor{80, 25}));
    pty::Options o;
    o.environment = {"VSF_TEST_MARK=passed on"};
    pty::Session s(o);
    // The directory comes from the session, so the copy can only follow its construction. It has
    // to be complete before Enter starts item 2; waiting for the menu after it keeps that order.
    copy_program(VSF_FIXTURE_SOLVER, s.directory() + "/WALKTHRU.COM", 0755);
    reach_main_menu(s, menu);
    s.keys({esc + "[C", "\r"});
    // From here until "done" is typed the solver owns the terminal, and everything checked in
    // between is what it was given.
    ASSERT_TRUE(s.wait_until([&] { return shows(s, 1, "SOLVER READY"); }, 5000)) << s.row_text(1);

    // A cleared yellow-on-black screen, the cursor visible after the solver's text.
    EXPECT_EQ(s.cell(1, 1).fg, s.colour(14));
    EXPECT_EQ(s.cell(1, 1).bg, 0u);
    // Row 1 holds the solver's text; the other 24 rows must be blank on black, so nothing of the
    // menu is left behind. ASSERT stops at the first wrong cell instead of reporting up to 1920 of
    // them.
    for (int r = 2; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            ASSERT_EQ(s.cell(c, r).glyph, U' ') << c << "," << r;
            ASSERT_EQ(s.cell(c, r).bg, 0u) << c << "," << r;
        }
    }
    EXPECT_TRUE(s.cursor_visible());
    // "SOLVER READY" has 12 characters, so a cursor that started at the top left now stands in
    // column 13.
    EXPECT_EQ(s.cursor(), (Cursor{13, 1}));

    const std::string log = read_file(s.directory() + "/solver.log");
    // One argument only, the name itself, and that with "./" in front: the program is started from
    // the current directory.
    EXPECT_NE(log.find("argc 1\nargv ./WALKTHRU.COM\n"), std::string::npos) << log;
    EXPECT_NE(log.find("env VSF_TEST_MARK=passed on\n"), std::string::npos) << log;
    // The line settings of an ordinary shell session: input by lines, echo, signals from keys,
    // output processing, and Enter turned into a newline.
    EXPECT_NE(log.find("icanon 1\necho 1\nisig 1\nopost 1\nicrnl 1\n"), std::string::npos) << log;
    // A caught signal falls back to its default when a new program is executed, but an ignored one
    // stays ignored, so a solver could inherit that from the presenter. The mask of blocked
    // signals is inherited too, hence the "blocked 0" after the loop.
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH}) {
        EXPECT_NE(log.find("signal " + std::to_string(sig) + " default\n"), std::string::npos)
            << sig << "\n"
            << log;
    }
    EXPECT_NE(log.find("blocked 0\n"), std::string::npos) << log;
    // The match runs from "fd 0" through to "ready" without a gap: one more open descriptor would
    // put its own line before "ready" and break it.
    EXPECT_NE(log.find("fd 0\nfd 1\nfd 2\nready\n"), std::string::npos) << "descriptors leaked:\n"
                                                                        << log;
    const std::string stty = read_file(s.directory() + "/stty.log");
    // stty writes a setting that is off with a "-" in front, so the leading space here finds only
    // one that is on.
    EXPECT_NE(stty.find(" icanon"), std::string::npos) << stty;
    EXPECT_EQ(stty.find("-icanon"), std::string::npos) << stty;

    // The solver's terminal turns the carriage return into a newline, which completes the line it
    // is waiting for.
    s.type("done\r");
    EXPECT_EQ(s.wait_for_screen(after.state.screen, 5000), "");
    s.keys({esc});
    const auto end = s.wait_end(ending_ms);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, 1);
    EXPECT_EQ(end->settings_same, 1);
}

// The Linux console's own palette and G1 while the solver runs, the VGA palette again after it,
// and at the exit G1 as the console starts, after the resets that designate it ASCII.
TEST(Solver, OnTheLinuxConsoleGetsItsOwnPaletteAndTheVgaOneComesBackAfter) {
    const Screen menu = main_menu_screen();
    const headless::RunResult after = headless_run({extended(77), headless::key(13)});
    pty::Options o;
    o.environment = {"TERM=linux"};
    o.traits.colour = ColourMode::basic16;
    // No G1 designated ASCII after the last graphics one, or none at all.
    auto g1_as_found = [](const std::string& out) {
        // Judged by the last position of each sequence: ")B" and later ")0" passes, ")0" and later
        // ")B" fails, and no ")B" at all passes. The graphics one is compared with npos first,
        // because npos is the largest value and would otherwise count as later than anything.
        const std::size_t ascii = out.rfind("\x1b)B");
        return ascii == std::string::npos ||
               (out.rfind("\x1b)0") != std::string::npos && out.rfind("\x1b)0") > ascii);
    };
    pty::Session s(o);
    copy_program(VSF_FIXTURE_SOLVER, s.directory() + "/WALKTHRU.COM", 0755);
    reach_main_menu(s, menu);
    s.keys({esc + "[C", "\r"});
    ASSERT_TRUE(s.wait_until([&] { return shows(s, 1, "SOLVER READY"); }, 5000)) << s.row_text(1);
    // Splits the output at the solver's first text: what lies before it prepared the terminal,
    // what lies after it includes the return to the menu. Output is only added at the end, so the
    // position still holds further down.
    const std::size_t ready = s.output().find("SOLVER READY");
    ASSERT_NE(ready, std::string::npos);
    {
        const std::string before = s.output().substr(0, ready);
        // "]P" sets one palette entry and "]R" resets the whole palette. Searching for the reset
        // from the last set onwards shows that no entry was changed again before the solver
        // started.
        const std::size_t set = before.rfind("\x1b]P");
        ASSERT_NE(set, std::string::npos) << "no palette set";
        EXPECT_NE(before.find("\x1b]R", set), std::string::npos)
            << "the solver ran on the VGA palette";
        EXPECT_TRUE(g1_as_found(before)) << "G1 not as the console has it";
    }
    s.type("done\r");
    EXPECT_EQ(s.wait_for_screen(after.state.screen, 5000), "");
    // Searched from the solver's text onwards, as the sets made at the start would satisfy a
    // search of the whole output.
    EXPECT_NE(s.output().find("\x1b]P", ready), std::string::npos) << "palette not set again";
    s.keys({esc});
    const auto end = s.wait_end(ending_ms);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, 1);
    s.pump(50);
    const std::string& out = s.output();
    // By now the palette has been set and reset more than once, around the solver and at the exit,
    // so only the last of each tells how the terminal was left.
    EXPECT_GT(out.rfind("\x1b]R"), out.rfind("\x1b]P")) << "palette kept at the exit";
    EXPECT_NE(out.rfind("\x1b)B"), std::string::npos) << "no resets at the exit";
    EXPECT_TRUE(g1_as_found(out)) << "G1 left ASCII at the exit";
    // The console would show these emulators' resets as text ("q", "04").
    EXPECT_EQ(out.find(" q"), std::string::npos) << "a cursor shape sequence sent";
    EXPECT_EQ(out.find("\x1b]104"), std::string::npos) << "a palette reset of emulators sent";
    EXPECT_NE(out.rfind("\x1b[?0c"), std::string::npos) << "the console's cursor not put back";
}

TEST(Solver, CtrlCReachesOnlyTheSolver) {
    const Screen menu = main_menu_screen();
    pty::Session s;
    copy_program(VSF_FIXTURE_SOLVER, s.directory() + "/WALKTHRU.COM", 0755);
    reach_main_menu(s, menu);
    s.keys({esc + "[C", "\r"});
    ASSERT_TRUE(s.wait_until([&] { return shows(s, 1, "SOLVER READY"); }, 5000));
    // The solver runs with key signals on, so the terminal turns this byte into SIGINT. At the
    // menu the same byte ends vsf with 255.
    s.type("\x03");  // the solver dies of it; the presenter carries on
    EXPECT_EQ(s.wait_for_screen(menu, 5000), "");
    // The menu alone could be the last picture of a program about to end; still running after
    // another 100 ms, the presenter has outlived the signal.
    EXPECT_FALSE(s.wait_end(100).has_value());
    s.keys({esc});
    const auto end = s.wait_end(ending_ms);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, 1);
}

TEST(Solver, TheSampleSolverShowsItsPagesAndEndsOnAKey) {
    const Screen menu = main_menu_screen();
    pty::Session s;
    copy_program(VSF_WALKTHRU, s.directory() + "/WALKTHRU.COM", 0755);
    reach_main_menu(s, menu);
    s.keys({esc + "[C", "\r"});
    ASSERT_TRUE(s.wait_until([&] { return shows(s, 1, "LANTERNS UNDER FROST"); }, 5000));
    EXPECT_TRUE(shows(s, 25, "Page 1 of 4"));
    s.keys({" "});
    ASSERT_TRUE(s.wait_until([&] { return shows(s, 25, "Page 2 of 4"); }, 3000));
    // This Esc ends the solver and the one after the menu is back quits vsf. Waiting for the menu
    // in between keeps the second from reaching the solver.
    s.keys({esc}, 300);
    EXPECT_EQ(s.wait_for_screen(menu, 5000), "");
    s.keys({esc});
    ASSERT_TRUE(s.wait_end(ending_ms).has_value());
}

// The content has three states. {} is a string_view with null data, so no file is written; "" has
// a valid pointer and length 0, so the fixture solver is copied; anything else is written as it
// stands. The mode matters only in the last two.
struct StartFailure {
    const char* name;
    std::string_view content;  // no data: no file; empty: the fixture solver
    mode_t mode;
    bool on_path_only;
    friend void PrintTo(const StartFailure& p, std::ostream* os) { *os << p.name; }
};

class SolverStart : public testing::TestWithParam<StartFailure> {};

TEST_P(SolverStart, FailsQuietlyAndTheMainScreenComesBack) {
    const StartFailure& f = GetParam();
    const Screen menu = main_menu_screen();
    // Made for every case, also where nothing is put into it, so that the checks and the removal
    // at the end need no condition.
    const std::string elsewhere = pty::make_directory();
    pty::Options o;
    if (f.on_path_only) {
        // The folder comes first in PATH and its copy could be executed, so a start that searched
        // PATH would find and run it; the test demands that this does not happen.
        o.environment = {"PATH=" + elsewhere + ":/usr/bin:/bin"};
        copy_program(VSF_FIXTURE_SOLVER, elsewhere + "/WALKTHRU.COM", 0755);
    }
    pty::Session s(o);
    if (f.content.data() != nullptr) {
        const std::string file = s.directory() + "/WALKTHRU.COM";
        if (f.content.empty()) {
            copy_program(VSF_FIXTURE_SOLVER, file, f.mode);
        } else {
            // The temporary stream is destroyed at the end of this statement, which closes the
            // file before its mode is set.
            std::ofstream(file, std::ios::binary) << f.content;
            chmod(file.c_str(), f.mode);
        }
    }
    reach_main_menu(s, menu);
    s.keys({esc + "[C", "\r"});
    // The menu is already on the screen when Enter is typed, so waiting for it at once could
    // succeed before the start was even tried. The 300 ms give the attempt time to happen.
    s.pump(300);
    EXPECT_EQ(s.wait_for_screen(menu, 3000), "");
    EXPECT_EQ(read_file(s.directory() + "/solver.log"), "");
    EXPECT_EQ(read_file(elsewhere + "/solver.log"), "");
    s.keys({esc});
    const auto end = s.wait_end(ending_ms);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, 1);
    EXPECT_EQ(end->settings_same, 1);
    pty::remove_directory(elsewhere);
}

// The length 29 is given because the content has null bytes in it, and a view made from the
// pointer alone would end at the first. Its last line is a trap: a shell that ran the file would
// create solver.log, which must stay absent. The last case has no file in the current directory
// and a working solver in the PATH folder.
INSTANTIATE_TEST_SUITE_P(
    Failures, SolverStart,
    testing::Values(StartFailure{"Missing", {}, 0, false},
                    StartFailure{"NotExecutable", "", 0644, false},
                    // A program of another system (a DOS one here): no shell is tried on it.
                    StartFailure{"NotAProgramOfThisSystem",
                                 std::string_view("\xb4\x09\xba\x0b\x01\xcd\x21\xcd\x20\0\0"
                                                  "echo > solver.log\n",
                                                  29),
                                 0755, false},
                    StartFailure{"OnlyOnTheSearchPath", {}, 0, true}),
    [](const testing::TestParamInfo<StartFailure>& info) { return std::string(info.param.name); });

struct NameInCase {
    const char* name;
    std::vector<std::string> files;  // copies of the fixture solver in the current directory
    const char* runs;                // nullptr: none runs
    friend void PrintTo(const NameInCase& p, std::ostream* os) { *os << p.name; }
};

class SolverName : public testing::TestWithParam<NameInCase> {};

// The exact WALKTHRU.COM first, else the one entry of the current directory in another case;
// two such and no exact one run none, as a missing solver.
TEST_P(SolverName, IsFoundInAnyCaseUnlessTwoAnswerIt) {
    const NameInCase& p = GetParam();
    const Screen menu = main_menu_screen();
    pty::Session s;
    for (const std::string& f : p.files) {
        copy_program(VSF_FIXTURE_SOLVER, s.directory() + "/" + f, 0755);
    }
    reach_main_menu(s, menu);
    s.keys({esc + "[C", "\r"});
    if (p.runs != nullptr) {
        ASSERT_TRUE(s.wait_until([&] { return shows(s, 1, "SOLVER READY"); }, 5000))
            << s.row_text(1);
        const std::string log = read_file(s.directory() + "/solver.log");
        EXPECT_NE(log.find(std::string("argv ./") + p.runs + "\n"), std::string::npos) << log;
        s.type("done\r");
        const headless::RunResult after = headless_run({extended(77), headless::key(13)});
        EXPECT_EQ(s.wait_for_screen(after.state.screen, 5000), "");
    } else {
        s.pump(300);
        EXPECT_EQ(s.wait_for_screen(menu, 3000), "");
        EXPECT_EQ(read_file(s.directory() + "/solver.log"), "");
    }
    s.keys({esc});
    const auto end = s.wait_end(ending_ms);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SolverName,
    testing::Values(NameInCase{"LowerCase", {"walkthru.com"}, "walkthru.com"},
                    NameInCase{"ExactBesideOtherCases",
                               {"walkthru.com", "WALKTHRU.COM", "Walkthru.Com"},
                               "WALKTHRU.COM"},
                    NameInCase{"TwoCasesAndNoExact", {"walkthru.com", "Walkthru.Com"}, nullptr}),
    [](const testing::TestParamInfo<NameInCase>& info) { return std::string(info.param.name); });

// In a window larger than the screen the solver's blank screen and the sign-off's black one
// cover all of it, as the screens do: nothing of the centred main screen stays, nothing is in
// the terminal's own colours (a themed background here).
TEST(Size, TheSolversScreenAndTheSignOffCoverALargerWindow) {
    constexpr int columns = 120, rows = 40;
    pty::Options o;
    o.columns = columns;
    o.rows = rows;
    o.default_background = 0x203040;
    pty::Session s(o);
    copy_program(VSF_FIXTURE_SOLVER, s.directory() + "/WALKTHRU.COM", 0755);
    // Cells other than the first row's first columns that are not a blank on black.
    auto stray = [&](int skip_columns) {
        std::string found;
        int count = 0;
        for (int r = 1; r <= rows; ++r) {
            for (int c = r == 1 ? skip_columns + 1 : 1; c <= columns; ++c) {
                if (s.cell(c, r).glyph == U' ' && s.cell(c, r).bg == 0) continue;
                if (++count == 1) found = std::to_string(c) + "," + std::to_string(r);
            }
        }
        return count == 0 ? "" : std::to_string(count) + " cells, the first at " + found;
    };
    const Screen menu = main_menu_screen();
    reach_main_menu(s, menu);
    s.keys({esc + "[C", "\r"});
    ASSERT_TRUE(s.wait_until([&] { return shows(s, 1, "SOLVER READY"); }, 5000)) << s.row_text(1);
    EXPECT_EQ(stray(12), "") << "when the solver starts";
    EXPECT_EQ(s.cell(columns, rows).fg, s.colour(14));

    s.type("done\r");
    const headless::RunResult after = headless_run({extended(77), headless::key(13)});
    EXPECT_EQ(s.wait_for_screen(after.state.screen, 5000), "");
    s.keys({esc});
    const auto end = s.wait_end(ending_ms);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, 1);
    s.pump(50);
    const headless::RunResult quit = headless_run({headless::key(27)});
    std::string banner;
    for (const Cell cell : quit.state.screen[0]) {
        banner += static_cast<char>(cell.glyph);
    }
    EXPECT_EQ(s.row_text(1).substr(0, 13), banner.substr(0, 13));
    EXPECT_EQ(stray(13), "") << "after the sign-off";
    EXPECT_EQ(s.cursor(), (Cursor{1, 2}));
}

// A script without a "#!" line is not a program the system starts by itself: it is run with
// /bin/sh, as a shell runs it, from the current directory still.
TEST(Solver, AScriptWithoutAnInterpreterLineRunsWithTheShell) {
    const Screen menu = main_menu_screen();
    pty::Session s;
    const std::string file = s.directory() + "/WALKTHRU.COM";
    // The script writes its log before it prints, so the log is complete once the text shows. The
    // read at the end keeps it running until Enter; without it the menu could be back before the
    // test saw the text.
    std::ofstream(file) << "echo \"ran $0 $#\" > solver.log\nprintf 'SCRIPT READY'\nread line\n";
    chmod(file.c_str(), 0755);
    reach_main_menu(s, menu);
    s.keys({esc + "[C", "\r"});
    ASSERT_TRUE(s.wait_until([&] { return shows(s, 1, "SCRIPT READY"); }, 5000)) << s.row_text(1);
    // $0 is the path the shell was given and $# counts the arguments after it: the script's path
    // as started, and none.
    EXPECT_EQ(read_file(s.directory() + "/solver.log"), "ran ./WALKTHRU.COM 0\n");
    s.type("\r");
    const headless::RunResult after = headless_run({extended(77), headless::key(13)});
    EXPECT_EQ(s.wait_for_screen(after.state.screen, 5000), "");
    s.keys({esc});
    const auto end = s.wait_end(ending_ms);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, 1);
}

TEST(Failure, AHangUpAtTheMenuIsRuntimeError105) {
    const Screen menu = main_menu_screen();
    pty::Session s;
    reach_main_menu(s, menu);
    s.hang_up();
    // Neither the screen nor the settings are compared here, as the terminal itself is gone; what
    // counts is that the program ends by itself with 105.
    const auto end = s.wait_end(5000);
    ASSERT_TRUE(end.has_value()) << "vsf hangs after the hang-up";
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->code, 105);
}

TEST(Failure, AHangUpDuringAPauseIsRuntimeError105) {
    HeadlessConsole c;
    c.stop_at(100);
    const Screen card = test::run_presenter(c).state.screen;
    pty::Session s;
    ASSERT_EQ(s.wait_for_screen(card, 3000), "");
    s.hang_up();  // during the intro's tones; the next write fails
    // Longer than the rest of the intro, since the lost terminal may be noticed only when a tone
    // is over and the next output is tried.
    const auto end = s.wait_end(6000);
    ASSERT_TRUE(end.has_value()) << "vsf hangs after the hang-up";
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->code, 105);
}

struct Killing {
    const char* name;
    int sig;
    bool exits;  // with code 105 (a hang-up), else killed by the signal
    friend void PrintTo(const Killing& p, std::ostream* os) { *os << p.name; }
};

class Signals : public testing::TestWithParam<Killing> {};

// For a signal that kills, two things must hold together: the terminal is put back first, and the
// process still dies of that very signal, so that its parent sees the true cause. SIGHUP is the
// exception and ends in a normal exit.
TEST_P(Signals, LeaveTheTerminalAsFoundAndTheScreenAsDrawn) {
    const Killing& k = GetParam();
    const Screen menu = main_menu_screen();
    pty::Session s;
    reach_main_menu(s, menu);
    s.signal(k.sig);
    const auto end = s.wait_end(5000);
    ASSERT_TRUE(end.has_value());
    if (k.exits) {
        EXPECT_TRUE(end->exited);
        EXPECT_EQ(end->code, 105);
    } else {
        EXPECT_FALSE(end->exited);
        EXPECT_EQ(end->signal, k.sig);
        s.pump(50);
        // The shell's report goes on a fresh line at column 1: the main screen fills every
        // row, so it moved up one.
        Screen moved{};
        // Index 0 gets the menu's row 2 and index 23 its row 25; the last row is then blank, and
        // the cursor stands at its start.
        for (int r = 0; r + 1 < screen_rows; ++r) moved[r] = menu[r + 1];
        moved[screen_rows - 1].fill(Cell{' ', 0x00});
        EXPECT_EQ(s.differences(moved), "");
        EXPECT_EQ(s.cursor(), (Cursor{1, 25}));
    }
    // Checked for SIGHUP too: it is sent here as a mere signal while the terminal lives on, unlike
    // in the hang-up tests above.
    EXPECT_EQ(end->settings_same, 1);
    EXPECT_TRUE(s.cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Signals,
    testing::Values(Killing{"SIGTERM", SIGTERM, false}, Killing{"SIGQUIT", SIGQUIT, false},
                    Killing{"SIGSEGV", SIGSEGV, false}, Killing{"SIGABRT", SIGABRT, false},
                    Killing{"SIGUSR1", SIGUSR1, false}, Killing{"SIGALRM", SIGALRM, false},
                    Killing{"SIGXCPU", SIGXCPU, false}, Killing{"SIGHUP", SIGHUP, true}),
    [](const testing::TestParamInfo<Killing>& info) { return std::string(info.param.name); });

struct Stop {
    const char* name;
    bool ctrl_z;   // else SIGTSTP from outside
    bool wrapped;  // run by a script without exec, in the same process group: sh -c 'vsf; ...'
    friend void PrintTo(const Stop& p, std::ostream* os) { *os << p.name; }
};

class Suspend : public testing::TestWithParam<Stop> {};

// A stop is the whole foreground job's, as full-screen programs stop: a wrapper that waits for
// vsf in the same group (a script, time, make) stops with it, so that its shell takes over, and
// its fg brings both back.
TEST_P(Suspend, RestoresTheTerminalAndRepaintsOnResume) {
    const Stop& stop = GetParam();
    const Screen menu = main_menu_screen();
    pty::Options o;
    // After -c and its command the shell takes the next argument as $0, which is how the program's
    // path gets into it. The echo behind it makes the shell stay and wait instead of handing its
    // own process over to vsf.
    if (stop.wrapped) o.wrapper = {"/bin/sh", "-c", "\"$0\"; echo END"};
    pty::Session s(o);
    reach_main_menu(s, menu);
    if (stop.ctrl_z) {
        s.type("\x1a");
    } else {
        s.signal(SIGTSTP);
    }
    // Each stop leaves one entry, which says whether the settings were as found at that time; the
    // list must have one before [0] is read.
    ASSERT_TRUE(s.wait_until([&] { return !s.stops().empty(); }, 3000)) << "the job did not stop";
    EXPECT_EQ(s.stops()[0], 1) << "terminal settings not restored while stopped";
    // Plays the shell that takes over: it wipes the screen and writes its own lines, so the menu
    // can match again only after a full repaint. No call here resumes the job; the session does
    // that by itself.
    s.scribble("\x1b[0m\x1b[H\x1b[2J$ jobs\r\n[1]+  Stopped  vsf\r\n");
    EXPECT_EQ(s.wait_for_screen(menu, 3000), "") << "not repainted after the resume";
    const headless::RunResult moved = headless_run({extended(77)});
    s.keys({esc + "[C"});
    EXPECT_EQ(s.wait_for_screen(moved.state.screen, 3000), "");
    s.keys({esc});
    const auto end = s.wait_end(ending_ms);
    ASSERT_TRUE(end.has_value());
    // With the wrapper the code is the shell's, and that is the code of its last command, the
    // echo, hence 0 although vsf ended with 1.
    EXPECT_EQ(end->code, stop.wrapped ? 0 : 1);
    EXPECT_EQ(end->settings_same, 1);
    if (stop.wrapped) {
        s.pump(50);
        EXPECT_NE(s.output().find("END"), std::string::npos) << "the wrapper did not go on";
    }
}

INSTANTIATE_TEST_SUITE_P(By, Suspend,
                         testing::Values(Stop{"CtrlZ", true, false}, Stop{"Sigtstp", false, false},
                                         Stop{"CtrlZUnderAWrapper", true, true}),
                         [](const testing::TestParamInfo<Stop>& info) {
                             return std::string(info.param.name);
                         });

TEST(NotATerminal, OutputToAPipeGetsOneLineOnStandardErrorAndNoSequences) {
    pty::Options o;
    o.stdout_to_pipe = true;
    pty::Session s(o);
    const auto end = s.wait_end(2000);
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->exited);
    EXPECT_NE(end->code, 0);
    s.pump(50);
    const std::string& said = s.side_output();
    EXPECT_NE(said.find("interactive terminal"), std::string::npos) << said;
    // The first newline is also the last character, so the message is one line and that line is
    // ended.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "not one line: " << said;
    EXPECT_EQ(said.find('\x1b'), std::string::npos);
    // The message goes to standard error, and the terminal receives nothing at all.
    EXPECT_EQ(s.output(), "");
    EXPECT_EQ(end->settings_same, 1);
}

TEST(NotATerminal, InputFromAFileIsRefusedAlike) {
    pty::Options o;
    o.stdin_null = true;
    pty::Session s(o);
    const auto end = s.wait_end(2000);
    ASSERT_TRUE(end.has_value());
    EXPECT_NE(end->code, 0);
    s.pump(50);
    // Standard output is the terminal here, so the message is looked for in the session's output
    // and not in the side output as above.
    EXPECT_NE(s.output().find("interactive terminal"), std::string::npos) << s.output();
    EXPECT_EQ(s.output().find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace vsf
