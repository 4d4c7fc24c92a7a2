// vsf under tmux and GNU screen, each running in the pty and read back through libvterm: the
// screens must come out as the headless console's, and a tour of every screen must add nothing
// to tmux's scrollback. Each test runs its own tmux server (its own socket) or screen session.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/headless/headless_console.h"
#include "tests/support/pty_session.h"
#include "tests/support/runs.h"

namespace vsf {
namespace {

using headless::extended;
using headless::HeadlessConsole;
using headless::key;
using headless::ScriptedKey;

constexpr int screen_ms = 10000;

Screen headless_screen(const std::vector<ScriptedKey>& keys) {
    HeadlessConsole c;
    for (const ScriptedKey& k : keys) c.add_key(k);
    return test::run_presenter(c).state.screen;
}

bool installed(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string capture(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
        pclose(p);
    }
    return out;
}

// A tmux server of the test's own, on a socket in its directory, configured as a user would
// for full-screen programs: no status line, a short escape time.
// vsf runs under a shell in the pane, as a user starts it. When the pane's own process ends,
// tmux throws away whatever of its output it has not yet read, so on a busy machine a vsf
// that was the pane's process would lose its sign-off to tmux, not to anything of its own.
struct Tmux {
    std::string socket;
    std::string config;
    explicit Tmux(const std::string& directory)
        : socket(directory + "/tmux.sock"), config(directory + "/tmux.conf") {
        std::ofstream(config)
            << "set -g status off\nset -sg escape-time 10\n"
               "set -g default-terminal tmux-256color\nset -g history-limit 5000\n"
               "set -g remain-on-exit on\n";
    }
    ~Tmux() { std::system(("tmux -S " + socket + " kill-server >/dev/null 2>&1").c_str()); }
    // In a UTF-8 locale of its own, as the pty sessions have: a server started here gives its
    // panes the environment of this command, and vsf the locale the comparisons mean.
    std::string run(const std::string& args) const {
        return capture("env -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 tmux -S " + socket + " " + args +
                       " 2>/dev/null");
    }
};

// The screens of a tour, through the multiplexer, with the keys typed into its pty.
// GNU screen puts the terminal back as it found it when vsf ends, so the sign-off shows only
// under tmux.
void tour_through(pty::Session& s, const char* name, bool sign_off) {
    const Screen menu = headless_screen({});
    EXPECT_EQ(s.wait_for_screen(menu, screen_ms), "") << name << ": main screen";
    s.keys({"\r"});
    EXPECT_EQ(s.wait_for_screen(headless_screen({key(13)}), 3000), "") << name << ": about";
    s.keys({"\r"});
    EXPECT_EQ(s.wait_for_screen(headless_screen({key(13), key(13)}), 3000), "")
        << name << ": release information";
    s.keys({"x"});
    EXPECT_EQ(s.wait_for_screen(headless_screen({key(13), key(13), key('x')}), 3000), "")
        << name << ": about again";
    s.keys({"\x1b"});
    EXPECT_EQ(s.wait_for_screen(menu, 3000), "") << name << ": main screen again";
    s.keys({"\x1b"});
    if (sign_off) {
        EXPECT_EQ(s.wait_for_screen(headless_screen({key(27)}), 3000), "") << name << ": sign-off";
    }
}

TEST(Multiplexers, TmuxShowsEveryScreenAsTheHeadlessConsole) {
    if (!installed("tmux")) GTEST_SKIP() << "tmux is not installed (Debian package tmux)";
    const std::string dir = pty::make_directory();
    {
        Tmux tmux(dir);
        pty::Options o;
        const std::string shell = "\"$0\"; sleep 2";  // vsf's path comes as $0
        o.wrapper = {"tmux",        "-S", tmux.socket, "-f", tmux.config,
                     "new-session", "sh", "-c",        shell};
        pty::Session s(o);
        tour_through(s, "tmux", true);
    }
    pty::remove_directory(dir);
}

// tmux sends Ctrl-J as a line feed, which the main menu only clicks at, and its keypad Enter
// as a line feed too unless the keypad is in application mode, as vsf sets it: that one is
// Enter and opens the about screen.
TEST(Multiplexers, TmuxKeypadEnterIsEnterAndCtrlJIsNot) {
    if (!installed("tmux")) GTEST_SKIP() << "tmux is not installed (Debian package tmux)";
    const std::string dir = pty::make_directory();
    {
        Tmux tmux(dir);
        pty::Options o;
        o.wrapper = {"tmux", "-S", tmux.socket,      "-f", tmux.config, "new-session",
                     "sh",   "-c", "\"$0\"; sleep 2"};
        pty::Session s(o);
        ASSERT_EQ(s.wait_for_screen(headless_screen({}), screen_ms), "");
        s.keys({"\n", "\x1bOM"});  // the outer terminal's keypad Enter, as its terminfo has it
        EXPECT_EQ(s.wait_for_screen(headless_screen({key(10), key(13)}), 3000), "");
    }
    pty::remove_directory(dir);
}

struct ScreenSetup {
    const char* name;
    const char* screenrc;  // beyond the test's own settings
    std::vector<std::string> environment;
    friend void PrintTo(const ScreenSetup& p, std::ostream* os) { *os << p.name; }
};

class GnuScreen : public testing::TestWithParam<ScreenSetup> {};

// GNU screen as users run it: known by STY whatever TERM its configuration sets and inside
// tmux too (its rows are erased in screen's own background, which would show bands across the
// grey panels), and without 24-bit colour, which screen drops whole, even where the terminal it
// was started in announced it in COLORTERM.
TEST_P(GnuScreen, ShowsEveryScreenAsTheHeadlessConsole) {
    if (!installed("screen")) GTEST_SKIP() << "GNU screen is not installed (Debian package screen)";
    const ScreenSetup& setup = GetParam();
    const std::string dir = pty::make_directory();
    {
        const std::string config = dir + "/screenrc";
        std::ofstream(config) << "startup_message off\nmaptimeout 10\n" << setup.screenrc;
        mkdir((dir + "/sockets").c_str(), 0700);
        pty::Options o;
        o.environment = {"SCREENDIR=" + dir + "/sockets"};
        o.environment.insert(o.environment.end(), setup.environment.begin(),
                             setup.environment.end());
        o.wrapper = {"screen", "-q", "-c", config, "-S", "vsf-test"};
        pty::Session s(o);
        tour_through(s, setup.name, false);
    }
    pty::remove_directory(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Setups, GnuScreen,
    testing::Values(ScreenSetup{"AsInstalled", "", {}},
                    ScreenSetup{"WithColortermInherited", "", {"COLORTERM=truecolor"}},
                    ScreenSetup{"SettingTermXterm256color", "term xterm-256color\n", {}},
                    ScreenSetup{"InsideTmux", "", {"TMUX=/tmp/tmux-0/default,1,0"}}),
    [](const testing::TestParamInfo<ScreenSetup>& info) { return std::string(info.param.name); });

// The whole tour in a detached tmux session, its keys sent by tmux itself: the history (what
// has scrolled off into tmux's scrollback) is as long after it, the quit included, as before.
TEST(Multiplexers, ATourOfEveryScreenAddsNothingToTmuxsScrollback) {
    if (!installed("tmux")) GTEST_SKIP() << "tmux is not installed (Debian package tmux)";
    const std::string dir = pty::make_directory();
    {
        Tmux tmux(dir);
        // Something in the scrollback already, as in a shell that has been used.
        ASSERT_EQ(
            tmux.run("-f " + tmux.config +
                     " new-session -d -x 80 -y 25 'seq 1 40; sleep 0.3; " VSF_BINARY "; sleep 30'"),
            "");
        auto history = [&] { return std::atoi(tmux.run("display -p '#{history_size}'").c_str()); };
        auto shows = [&](const char* text, int ms) {
            for (int waited = 0; waited < ms; waited += 50) {
                if (tmux.run("capture-pane -p").find(text) != std::string::npos) return true;
                usleep(50'000);
            }
            return false;
        };
        ASSERT_TRUE(shows("ABOUT CBH", screen_ms)) << tmux.run("capture-pane -p");
        const int before = history();
        EXPECT_GE(before, 15) << "the shell's lines did not scroll off";
        auto send = [&](const char* keys, const char* then, int ms = 4000) {
            tmux.run(std::string("send-keys ") + keys);
            EXPECT_TRUE(shows(then, ms)) << keys << "\n" << tmux.run("capture-pane -p");
        };
        send("Enter", "SOLV INFO");           // about
        send("Enter", "Release Notes");       // release information
        send("x", "SOLV INFO");               // about again
        send("Down Enter", "MEMBERS", 8000);  // the credits
        EXPECT_TRUE(shows("Z a r n", 8000));  // member 1 typed in
        send("Escape", "SOLV INFO", 8000);    // cut short at a member's check: about
        send("Escape", "ABOUT CBH");          // the main screen
        send("Escape", "Bye from CBH");       // the quit, the sign-off left
        EXPECT_EQ(history(), before) << "screens went into the scrollback";
        std::printf("tmux history: %d lines before the tour, %d after\n", before, history());
    }
    pty::remove_directory(dir);
}

}  // namespace
}  // namespace vsf
