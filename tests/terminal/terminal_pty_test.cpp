// The real console end to end: the built vsf in an 80x25 pseudo-terminal, its output read back
// by libvterm and compared cell by cell with the headless console's screen for the same keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/headless_console.h"
#include "tests/support/runs.h"
#include "tests/terminal/pty_session.h"

namespace vsf {
namespace {

using headless::extended;
using headless::HeadlessConsole;
using headless::ScriptedKey;

constexpr int ending_ms = 10000;  // the intro takes 2.4 s of real time

headless::RunResult headless_run(const std::vector<ScriptedKey>& keys) {
    HeadlessConsole c;
    for (const ScriptedKey& k : keys) c.add_key(k);
    return test::run_presenter(c);
}

const std::string esc = "\x1b";

struct QuitPath {
    const char* name;
    std::vector<std::string> typed;
    std::vector<ScriptedKey> keys;
};

class Quit : public testing::TestWithParam<QuitPath> {};

TEST_P(Quit, LeavesTheSignOffAndExitCode1WithTheTerminalAsFound) {
    const QuitPath& path = GetParam();
    const headless::RunResult expected = headless_run(path.keys);
    ASSERT_TRUE(expected.ended);
    ASSERT_EQ(expected.exit_code, 1);

    pty::Session s;
    s.keys(path.typed);
    const auto end = s.wait_end(ending_ms);
    ASSERT_TRUE(end.has_value()) << "vsf did not end";
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->code, 1);
    EXPECT_EQ(end->settings_same, 1) << "terminal settings differ after the exit";
    s.pump(50);
    EXPECT_EQ(s.differences(expected.state.screen), "");
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_EQ(s.cursor(), expected.state.cursor);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Quit,
    testing::Values(
        QuitPath{"Esc", {esc}, {headless::key(27)}}, QuitPath{"AltX", {esc + "x"}, {extended(45)}},
        QuitPath{"AltQ", {esc + "q"}, {extended(16)}},
        QuitPath{"LeftThenEnter", {esc + "[D", "\r"}, {extended(75), headless::key(13)}},
        QuitPath{"AboutMenuAltX", {"\r", esc + "x"}, {headless::key(13), extended(45)}}),
    [](const testing::TestParamInfo<QuitPath>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vsf
