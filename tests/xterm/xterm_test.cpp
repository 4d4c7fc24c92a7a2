// vsf in real terminal emulators under Xvfb: at each screen of a tour, the emulator's grid is
// photographed and every cell's colour sampled, at its centre and on its edge rows, where
// stripes between rows would show; the photograph must match one of the headless console's
// frames from around that moment, for the same keys at the same times. xterm in 256 colours,
// 24-bit colour, a locale without UTF-8 with a Latin-1 font, a window larger than the screen
// and under GNU screen; then xterm, VTE, Konsole, kitty, alacritty and rxvt-unicode each with
// a tour and the sign-off, a solver that leaves modes on, and an eight-colour terminal type
// where bold is not bright; st, and Emacs' ansi-term in xterm.
//
// Set VSF_XTERM_SHOTS to a folder to keep a PNG of every screen photographed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/presenter.h"
#include "console/headless/headless_console.h"
#include "tests/xterm/x_terminal.h"

namespace vsf {
namespace {

using headless::extended;
using headless::key;
using headless::ScriptedKey;

// One thing done in the tour: keys typed at a time, or a photograph compared.
struct Step {
    uint32_t at_ms;
    std::string typed;            // the bytes xterm's keyboard would send; empty: photograph
    std::vector<ScriptedKey> as;  // the same keys for the headless console
    const char* name = "";        // of the photograph
};

std::vector<headless::Frame> headless_frames(const std::vector<Step>& steps, uint32_t until) {
    headless::HeadlessConsole c;
    c.record_frames(true);
    for (const Step& s : steps) {
        for (ScriptedKey k : s.as) {
            k.at_ms = s.at_ms;
            c.add_key(k);
        }
    }
    c.stop_at(until);
    headless::run_headless(c, [] { presenter_main(); });
    return c.frames();
}

std::string shots_folder() {
    const char* dir = std::getenv("VSF_XTERM_SHOTS");
    if (dir == nullptr) return "";
    mkdir(dir, 0755);  // made when missing; its parent must exist
    return dir;
}

// Runs the steps in xterm; each photograph must match a headless frame of its moment (from a
// second before to two after, for the machine's load).
void tour(xterm::XTerminal& term, const std::vector<Step>& steps, const TerminalTraits& traits,
          const std::string& label, int columns = 80, int rows = 25, Cursor origin = {0, 0}) {
    const uint32_t end = steps.back().at_ms + 3000;
    const std::vector<headless::Frame> frames = headless_frames(steps, end);
    ASSERT_FALSE(frames.empty());
    const auto start = std::chrono::steady_clock::now();
    auto now_ms = [&] {
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count());
    };
    for (const Step& s : steps) {
        if (now_ms() < s.at_ms) term.sleep_ms(static_cast<int>(s.at_ms - now_ms()));
        if (!s.typed.empty()) {
            term.type(s.typed);
            continue;
        }
        std::string best = "no frame of that moment";
        for (int attempt = 0; attempt < 3 && !best.empty(); ++attempt) {
            if (attempt > 0) term.sleep_ms(150);  // a photograph taken while xterm drew
            const xterm::Image image = term.screenshot();
            const uint32_t taken = now_ms();
            std::size_t best_count = SIZE_MAX;
            for (const headless::Frame& f : frames) {
                if (f.at_ms + 1000 < s.at_ms || f.at_ms > taken + 2000) continue;
                const std::string d = xterm::compare(image, f.state, traits, columns, rows, origin);
                const std::size_t count = std::count(d.begin(), d.end(), '\n');
                if (d.empty()) {
                    best.clear();
                    break;
                }
                if (count < best_count) {
                    best_count = count;
                    best = "closest frame (" + std::to_string(f.at_ms) + " ms):\n" + d;
                }
            }
        }
        EXPECT_EQ(best, "") << label << ": " << s.name << " at " << s.at_ms << " ms";
        if (!shots_folder().empty()) {
            term.save_png(shots_folder() + "/" + label + "-" + s.name + ".png");
        }
    }
}

// Main screen, about, release information, about again, the credits' members board, then Esc
// out of the credits, the about screen and the main menu.
std::vector<Step> full_tour() {
    return {
        {3400, "", {}, "main"},        {3800, "\r", {key(13)}},          {4600, "", {}, "about"},
        {5000, "\r", {key(13)}},       {6600, "", {}, "release-info"},   {7200, "x", {key('x')}},
        {8000, "", {}, "about-again"}, {8400, "\x1b[B", {extended(80)}}, {8800, "\r", {key(13)}},
        {15600, "", {}, "members"},
    };
}

class XTermColours : public testing::TestWithParam<bool> {};

TEST_P(XTermColours, EveryScreenMatchesTheHeadlessFrames) {
    const std::string missing = xterm::missing_programs();
    if (!missing.empty()) GTEST_SKIP() << missing;
    const bool truecolor = GetParam();
    xterm::Options o;
    if (truecolor) {
        // Debian's xterm shows 24-bit colours exactly only when told to; else it takes the
        // nearest of its 256.
        o.environment = {"COLORTERM=truecolor"};
        o.resources = {"XTerm*directColor: true"};
    }
    xterm::XTerminal term(o);
    ASSERT_EQ(term.error(), "");
    const TerminalTraits traits{truecolor ? ColourMode::truecolor : ColourMode::cube256};
    tour(term, full_tour(), traits, truecolor ? "truecolor" : "256");
    // Out of the credits at the next member's check, then out of the about screen: quit.
    term.type("\x1b");
    term.sleep_ms(3500);
    term.type("\x1b");
    term.sleep_ms(600);
    term.type("\x1b");
    EXPECT_EQ(term.wait_exit(5000), std::optional<int>(1));
}

INSTANTIATE_TEST_SUITE_P(Modes, XTermColours, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "TrueColour" : "Colours256");
                         });

TEST(XTerm, NoUtf8LocaleWithALatin1FontShowsTheFallbackInPlace) {
    const std::string missing = xterm::missing_programs();
    if (!missing.empty()) GTEST_SKIP() << missing;
    xterm::Options o;
    o.environment = {"LC_ALL=C"};
    o.font = "-misc-fixed-medium-r-normal--20-200-75-75-c-100-iso8859-1";
    xterm::XTerminal term(o);
    ASSERT_EQ(term.error(), "");
    const TerminalTraits traits{ColourMode::cube256, true, Charset::dec_graphics};
    std::vector<Step> steps = full_tour();
    steps.resize(8);  // main, about, release information, about again
    steps.push_back({8400, "\x1b", {key(27)}});
    steps.push_back({9400, "", {}, "main-again"});
    steps.push_back({9800, "\x1b", {key(27)}});
    steps.push_back({10800, "", {}, "sign-off"});
    tour(term, steps, traits, "latin1");
    EXPECT_EQ(term.wait_exit(5000), std::optional<int>(1));
}

TEST(XTerm, ALargerWindowShowsTheScreenCentredAndTheSignOffAtTheTopLeft) {
    const std::string missing = xterm::missing_programs();
    if (!missing.empty()) GTEST_SKIP() << missing;
    xterm::Options o;
    o.columns = 100;
    o.rows = 31;
    xterm::XTerminal term(o);
    ASSERT_EQ(term.error(), "");
    const TerminalTraits traits{};
    tour(term, {{3400, "", {}, "main"}, {3800, "\r", {key(13)}}, {4600, "", {}, "about"}}, traits,
         "large", 100, 31, Cursor{10, 3});
    // Black around the screen.
    const xterm::Image around = term.screenshot();
    ASSERT_GT(around.width, 0);
    const int cw = around.width / 100, ch = around.height / 31;
    for (int r = 0; r < 31; ++r) {
        for (int c = 0; c < 100; ++c) {
            if (r >= 3 && r < 28 && c >= 10 && c < 90) continue;
            ASSERT_EQ(around.at(c * cw + cw / 2, r * ch + ch / 2), 0u) << c + 1 << "," << r + 1;
        }
    }
    term.type("\x1b");
    term.sleep_ms(300);
    term.type("\x1b");
    ASSERT_EQ(term.wait_exit(5000), std::optional<int>(1));
    term.sleep_ms(200);
    headless::HeadlessConsole c;
    c.add_key(key(27));
    const headless::RunResult quit = headless::run_headless(c, [] { presenter_main(); });
    EXPECT_EQ(xterm::compare(term.screenshot(), quit.state, traits, 100, 31), "");
    if (!shots_folder().empty()) term.save_png(shots_folder() + "/large-sign-off.png");
}

// In a larger window the solver starts on the whole window cleared: nothing of the centred main
// screen stays beside or below the 80x25 at the top left that the solver writes in.
TEST(XTerm, ALargerWindowIsClearedWholeForTheSolver) {
    const std::string missing = xterm::missing_programs();
    if (!missing.empty()) GTEST_SKIP() << missing;
    xterm::Options o;
    o.columns = 100;
    o.rows = 31;
    o.environment = {"FAULT_SOLVER_MODE=pause", "FAULT_SOLVER_MS=3000"};
    xterm::XTerminal term(o);
    ASSERT_EQ(term.error(), "");
    {
        std::ifstream in(VSF_FAULT_SOLVER, std::ios::binary);
        std::ofstream out(term.directory() + "/WALKTHRU.COM", std::ios::binary);
        out << in.rdbuf();
    }
    chmod((term.directory() + "/WALKTHRU.COM").c_str(), 0755);
    const TerminalTraits traits{};
    tour(term, {{3400, "", {}, "main"}}, traits, "large-solver", 100, 31, Cursor{10, 3});
    term.type("\x1b[C");
    term.sleep_ms(300);
    term.type("\r");
    term.sleep_ms(1000);
    const xterm::Image shot = term.screenshot();
    ASSERT_GT(shot.width, 0);
    if (!shots_folder().empty()) term.save_png(shots_folder() + "/large-solver.png");
    // Below the solver's mark and its cursor on row 1, every cell black.
    const int cw = shot.width / 100, ch = shot.height / 31;
    int lit = 0;
    std::string first;
    for (int r = 1; r < 31; ++r) {
        for (int c = 0; c < 100; ++c) {
            if (shot.at(c * cw + cw / 2, r * ch + ch / 2) == 0u) continue;
            if (lit++ == 0) first = std::to_string(c + 1) + "," + std::to_string(r + 1);
        }
    }
    EXPECT_EQ(lit, 0) << "cells not black, the first at " << first;
    ASSERT_EQ(term.wait_exit(100), std::nullopt);
    term.sleep_ms(3000);  // the solver ends; the main screen comes back
    term.type("\x1b");
    EXPECT_EQ(term.wait_exit(5000), std::optional<int>(1));
}

// xterm under GNU screen whose configuration sets TERM to xterm-256color, as many do: vsf knows
// it by STY, so that rows erased in screen's own background leave no bands on the grey panels.
TEST(XTerm, UnderGnuScreenThatSetsItsOwnTerm) {
    const std::string missing = xterm::missing_programs();
    if (!missing.empty()) GTEST_SKIP() << missing;
    if (std::system("command -v screen >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "GNU screen is not installed (Debian package screen)";
    }
    char folder[] = "/tmp/vsf-screen-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    // autodetach off: the session ends with the xterm rather than detaching and keeping vsf on.
    std::ofstream(dir + "/screenrc")
        << "startup_message off\nmaptimeout 10\nterm xterm-256color\nautodetach off\n";
    mkdir((dir + "/sockets").c_str(), 0700);
    xterm::Options o;
    o.environment = {"SCREENDIR=" + dir + "/sockets", "COLORTERM=truecolor"};
    o.wrapper = {"screen", "-q", "-c", dir + "/screenrc", "-S", "vsf-xterm"};
    {
        xterm::XTerminal term(o);
        ASSERT_EQ(term.error(), "");
        std::vector<Step> steps = full_tour();
        steps.resize(7);  // main, about, release information
        tour(term, steps, TerminalTraits{}, "screen");
    }
    std::system(("rm -rf " + dir).c_str());
}

// The user's own settings as a shell theme and a cursor setting leave them: a colour set at run
// time by OSC 4 and a steady bar cursor. A plain quit keeps both; after a solver that changed
// both, vsf puts back what xterm reported at start-up. xterm itself is asked afterwards.
TEST(XTerm, TheUsersColourAndCursorStayThroughAQuitAndComeBackAfterASolver) {
    const std::string missing = xterm::missing_programs();
    if (!missing.empty()) GTEST_SKIP() << missing;
    for (const bool solver : {false, true}) {
        char folder[] = "/tmp/vsf-found-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        const std::string dir = folder;
        // The solver leaves both changed, as a program may.
        std::ofstream(dir + "/WALKTHRU.COM")
            << "printf '\\033]4;1;rgb:ff/00/00\\007\\033[2 q'; : >ran\n";
        chmod((dir + "/WALKTHRU.COM").c_str(), 0755);
        // Set before vsf, asked after it (vsf's path comes last), the answers into "found".
        std::ofstream(dir + "/run.sh")
            << "cd '" << dir << "'\n"
            << "printf '\\033]4;1;rgb:12/34/56\\007\\033[6 q'\n"
            << "\"$1\"; code=$?\n"
            << "stty raw -echo min 0 time 10\n"
            << "printf '\\033]4;1;?\\007'; dd bs=512 count=1 2>/dev/null >found.part\n"
            << "printf '\\033P$q q\\033\\\\'; dd bs=512 count=1 2>/dev/null >>found.part\n"
            << "mv found.part found; exit $code\n";
        xterm::Options o;
        o.wrapper = {"sh", dir + "/run.sh"};
        {
            xterm::XTerminal term(o);
            ASSERT_EQ(term.error(), "");
            term.sleep_ms(3500);  // the intro, then the main menu
            if (solver) {
                term.type("\x1b[C\r");  // CBH SOLVE
                term.sleep_ms(1500);
            }
            term.type("\x1b");
            EXPECT_EQ(term.wait_exit(8000), std::optional<int>(1)) << "solver " << solver;
        }
        EXPECT_EQ(access((dir + "/ran").c_str(), F_OK) == 0, solver) << "the solver's run";
        std::ifstream in(dir + "/found");
        const std::string found((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        EXPECT_NE(found.find("4;1;rgb:1212/3434/5656"), std::string::npos)
            << "solver " << solver
            << ": the colour not as set: " << found.substr(found.find(']') + 1);
        EXPECT_NE(found.find("1$r6 q"), std::string::npos)
            << "solver " << solver << ": the cursor not a steady bar";
        std::system(("rm -rf " + dir).c_str());
    }
}

// The desktop terminals people run, each in a configuration of its own, as installed otherwise:
// DejaVu Sans Mono, a black background.
class Desktop : public testing::TestWithParam<xterm::Emulator> {
  protected:
    void SetUp() override {
        const std::string missing = xterm::missing_programs(GetParam());
        if (!missing.empty()) GTEST_SKIP() << missing;
    }
    // What each announces: 24-bit colour, except rxvt-unicode, which vsf gives 256 colours.
    xterm::Options options() const {
        xterm::Options o;
        o.emulator = GetParam();
        if (GetParam() == xterm::Emulator::urxvt) {
            o.environment = {"TERM=rxvt-unicode-256color"};
        } else {
            o.environment = {"TERM=xterm-256color", "COLORTERM=truecolor"};
            if (GetParam() == xterm::Emulator::xterm) o.resources = {"XTerm*directColor: true"};
        }
        return o;
    }
    TerminalTraits traits() const {
        return {GetParam() == xterm::Emulator::urxvt ? ColourMode::cube256 : ColourMode::truecolor};
    }
    std::string label(const char* what) const {
        return std::string(xterm::name(GetParam())) + "-" + what;
    }
};

// The screens and the sign-off the quit leaves.
std::vector<Step> short_tour_and_quit() {
    std::vector<Step> steps = full_tour();
    steps.resize(8);  // main, about, release information, about again
    steps.push_back({8400, "\x1b", {key(27)}});
    steps.push_back({9400, "", {}, "main-again"});
    steps.push_back({9800, "\x1b", {key(27)}});
    steps.push_back({10800, "", {}, "sign-off"});
    return steps;
}

// st (Debian's stterm) with its own TERM, whose entry declares neither autowrap off nor 24-bit
// colour: the 256 colours, and the window's last cell written once its answer to the device
// attributes proves autowrap can be turned off. Its palette and bold are built in, so it has
// no eight-colour case.
TEST(St, EveryScreenAndTheSignOffMatchTheHeadlessFrames) {
    const std::string missing = xterm::missing_programs(xterm::Emulator::st);
    if (!missing.empty()) GTEST_SKIP() << missing;
    xterm::Options o;
    o.emulator = xterm::Emulator::st;
    o.environment = {"TERM=st-256color", "COLORTERM="};
    xterm::XTerminal term(o);
    ASSERT_EQ(term.error(), "");
    tour(term, short_tour_and_quit(), TerminalTraits{ColourMode::cube256}, "st-tour");
    EXPECT_EQ(term.wait_exit(5000), std::optional<int>(1));
}

// Emacs' terminal (M-x ansi-term, TERM=eterm-color) in Emacs on xterm: no ECH, no CHA, no
// erase in the background, autowrap that stays on, and DECSWL shown as text, so every cell is
// written and the window's last cell pushed in by ICH. Emacs draws the sixteen colours with
// faces of its own: the test sets them to xterm's sixteen, and xterm's to the VGA colours, as
// the eight-colour cases do. Emacs' window is one column narrower than its frame (it keeps the
// last for its continuation mark), its terminal one line shorter than the window, and its echo
// area lies below, so xterm has 81x27 cells for vsf's 80x25; no menu bar, no mode line. Emacs
// outlives vsf, so the tour ends before the quit.
TEST(EmacsTerm, EveryScreenMatchesTheHeadlessFrames) {
    const std::string missing = xterm::missing_programs();
    if (!missing.empty()) GTEST_SKIP() << missing;
    if (std::system("command -v emacs >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "Emacs is not installed (Debian package emacs-nox)";
    }
    char folder[] = "/tmp/vsf-emacs-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    {
        std::ofstream init(dir + "/term.el");
        init << "(require 'term)\n"
                "(menu-bar-mode -1)\n"
                "(setq-default mode-line-format nil)\n"
                "(setq-default cursor-type nil)\n"
                // No queries to xterm, whose answers would come after the keys.
                "(setq xterm-extra-capabilities nil)\n";
        const char* names[] = {"black", "red",     "green", "yellow",
                               "blue",  "magenta", "cyan",  "white"};
        for (int bright = 0; bright < 2; ++bright) {
            for (const char* n : names) {
                const std::string colour = std::string(bright ? "bright" : "") + n;
                init << "(set-face-attribute 'term-color-" << (bright ? "bright-" : "") << n
                     << " nil :foreground \"" << colour << "\" :background \"" << colour << "\")\n";
            }
        }
        // Once Emacs has set up its terminal.
        init << "(add-hook 'window-setup-hook (lambda ()\n"
                "  (ansi-term (getenv \"VSF_PROGRAM\"))\n"
                "  (delete-other-windows)\n"
                "  (internal-show-cursor nil nil)))\n";
    }
    std::ofstream(dir + "/run.sh")
        << "VSF_PROGRAM=\"$1\" exec emacs -nw -Q -l " << dir << "/term.el\n";
    xterm::Options o;
    o.columns = 81;
    o.rows = 27;
    o.environment = {"TERM=xterm-256color", "COLORTERM="};
    o.vga_palette = true;
    o.wrapper = {"sh", dir + "/run.sh"};
    {
        xterm::XTerminal term(o);
        ASSERT_EQ(term.error(), "");
        std::vector<Step> steps = full_tour();
        steps.resize(8);  // main, about, release information, about again
        tour(term, steps, TerminalTraits{ColourMode::basic16}, "emacs-tour", 81, 27);
    }
    std::system(("rm -rf " + dir).c_str());
}

TEST_P(Desktop, EveryScreenAndTheSignOffMatchTheHeadlessFrames) {
    xterm::XTerminal term(options());
    ASSERT_EQ(term.error(), "");
    tour(term, short_tour_and_quit(), traits(), label("tour"));
    EXPECT_EQ(term.wait_exit(5000), std::optional<int>(1));
}

// A solver that leaves the modes that do harm on: rows of double width and height, newline
// mode, the keyboard locked, modifyOtherKeys, reverse video, a colour redefined, mouse
// tracking, a bar cursor. The main screen comes back whole, and so does the sign-off.
TEST_P(Desktop, ASolverThatLeavesModesOnChangesNothingAfterIt) {
    xterm::Options o = options();
    o.environment.insert(o.environment.end(),
                         {"FAULT_SOLVER_MODE=modes",
                          "FAULT_SOLVER_LEAVE=double newline lock other-keys reverse palette "
                          "mouse shape origin"});
    xterm::XTerminal term(o);
    ASSERT_EQ(term.error(), "");
    {
        std::ifstream in(VSF_FAULT_SOLVER, std::ios::binary);
        std::ofstream out(term.directory() + "/WALKTHRU.COM", std::ios::binary);
        out << in.rdbuf();
    }
    chmod((term.directory() + "/WALKTHRU.COM").c_str(), 0755);
    tour(term,
         {{3400, "", {}, "main"},
          {3800, "\x1b[C", {extended(77)}},
          {4000, "\r", {key(13)}},
          {5500, "", {}, "after-solver"},
          {5800, "\x1b", {key(27)}},
          {6800, "", {}, "sign-off"}},
         traits(), label("modes"));
    EXPECT_EQ(term.wait_exit(5000), std::optional<int>(1));
}

// TERM naming eight colours (xterm-color here; vt220, ansi, *-8color alike), where bold is not
// drawn bright (VTE's default, kitty, alacritty; set so in the others that can): the bright
// half comes as SGR 90-97, so that dark grey, the shadows and the sign-off do not turn black.
TEST_P(Desktop, AnEightColourTypeWhereBoldIsNotBrightLosesNothing) {
    xterm::Options o = options();
    o.environment = {"TERM=xterm-color", "COLORTERM="};
    o.vga_palette = true;
    o.bold_is_bright = false;
    xterm::XTerminal term(o);
    ASSERT_EQ(term.error(), "");
    tour(term, short_tour_and_quit(), TerminalTraits{ColourMode::basic16}, label("8color"));
    EXPECT_EQ(term.wait_exit(5000), std::optional<int>(1));
}

INSTANTIATE_TEST_SUITE_P(Terminals, Desktop,
                         testing::Values(xterm::Emulator::xterm, xterm::Emulator::vte,
                                         xterm::Emulator::konsole, xterm::Emulator::kitty,
                                         xterm::Emulator::alacritty, xterm::Emulator::urxvt),
                         [](const testing::TestParamInfo<xterm::Emulator>& info) {
                             return std::string(xterm::name(info.param));
                         });

}  // namespace
}  // namespace vsf
