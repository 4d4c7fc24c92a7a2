// vsf.exe under Wine: the Windows console's screen buffer read back cell by cell, characters and
// attributes, and compared with the headless console's screens for the same keys; every ending
// checked for its exit code and for what it leaves in the user's own buffer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "console/headless/headless_console.h"
#include "console/keys.h"
#include "console/sound/square_wave.h"
#include "tests/sound/tone_analysis.h"
#include "tests/support/runs.h"
#include "tests/windows/wine_session.h"
#include "tools/tone_wav/tone_render.h"

namespace vsf {
namespace {

using headless::extended;
using headless::HeadlessConsole;
using headless::key;
using headless::ScriptedKey;
using wine::Readback;
using wine::Session;

constexpr int intro_wait_ms = 15000;  // the intro's 2.4 s, and Wine's slow first start
constexpr int screen_wait_ms = 5000;
const std::string esc = "\x1b";

headless::RunResult headless_run(const std::vector<ScriptedKey>& keys, uint32_t stop_at = 0) {
    HeadlessConsole c;
    for (const ScriptedKey& k : keys) c.add_key(k);
    if (stop_at != 0) c.stop_at(stop_at);
    return test::run_presenter(c);
}

Screen main_menu() {
    return headless_run({}).state.screen;
}

bool shows(const Readback& r, int row, const std::string& text) {
    return row <= r.rows && r.row_text(row).find(text) != std::string::npos;
}

// What an ending leaves in the user's own buffer, once vsf's is gone: the line on the row above
// the cursor, in its attribute, and the cursor at the start of the next row.
void expect_ending_line(Session& s, const std::string& text, uint8_t attribute) {
    std::optional<Readback> r;
    ASSERT_TRUE(s.wait_until(
        [&](const Readback& shown) {
            r = shown;
            return shown.cursor.row >= 2 && shows(shown, shown.cursor.row - 1, text);
        },
        screen_wait_ms))
        << (r ? r->row_text(1) : std::string("nothing read"));
    EXPECT_EQ(r->cursor.column, 1);
    const int row = r->cursor.row - 1;
    const std::size_t at = r->row_text(row).find(text);
    EXPECT_EQ(at, 0u) << r->row_text(row);
    EXPECT_EQ(r->attribute(1, row), attribute);
    // The user's buffer, not vsf's: nothing of the presenter's screen in it.
    for (int row_below = r->cursor.row; row_below <= r->rows; ++row_below) {
        EXPECT_EQ(r->row_text(row_below).find("CBH Release"), std::string::npos);
    }
}

class WineEnvironment : public testing::Environment {
  public:
    void SetUp() override { wine::set_up_prefix(); }
    void TearDown() override { wine::tear_down_prefix(); }
};
const auto* const environment = testing::AddGlobalTestEnvironment(new WineEnvironment);

TEST(WineScreens, TheIntroCardThenTheMainMenuInTheVgaColourTable) {
    const Screen card = headless_run({}, 1000).state.screen;
    Session s;
    EXPECT_EQ(s.wait_for_screen(card, intro_wait_ms), "");
    EXPECT_EQ(s.wait_for_screen(main_menu(), intro_wait_ms), "");
    const std::optional<Readback> r = s.read();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->columns, 80);
    EXPECT_EQ(r->rows, 25);
    // Parked at (80, 25), the cursor hides.
    EXPECT_FALSE(r->cursor_visible);
    s.keys({esc});
    EXPECT_EQ(s.wait_end(screen_wait_ms), 1);
}

TEST(WineScreens, KeysTypedDuringTheIntroAreReadInOrder) {
    const Screen moved = headless_run({extended(77), extended(77), extended(75)}).state.screen;
    Session s;
    s.keys({esc + "[C", esc + "[C", esc + "[D"});
    EXPECT_EQ(s.wait_for_screen(moved, intro_wait_ms), "");
    s.keys({esc});
    EXPECT_EQ(s.wait_end(screen_wait_ms), 1);
}

TEST(WineScreens, TheAboutMenuAndTheReleaseInformationWithItsPrompt) {
    // Enter typed once the main menu waits, as the test types it.
    const Screen about = headless_run({key(keys::enter, 3000)}).state.screen;
    // The prompt's shown phase, and its blank phase.
    const uint32_t prompt_at = 2400 + 10 + 200 + 100;
    const Screen prompt =
        headless_run({key(keys::enter), key(keys::enter)}, prompt_at).state.screen;
    const Screen blank =
        headless_run({key(keys::enter), key(keys::enter)}, prompt_at + 1300).state.screen;
    ASSERT_NE(prompt, blank);
    Session s;
    EXPECT_EQ(s.wait_for_screen(main_menu(), intro_wait_ms), "");
    s.keys({"\r"});
    EXPECT_EQ(s.wait_for_screen(about, screen_wait_ms), "");
    s.keys({"\r"});
    EXPECT_EQ(s.wait_for_screen(prompt, screen_wait_ms), "");
    EXPECT_EQ(s.wait_for_screen(blank, screen_wait_ms), "");
    EXPECT_EQ(s.wait_for_screen(prompt, screen_wait_ms), "");
    // Any key, read at the end of a blank phase: the about screen again.
    s.keys({"x"});
    EXPECT_EQ(s.wait_for_screen(about, screen_wait_ms), "");
    s.keys({esc + "x"});
    EXPECT_EQ(s.wait_end(screen_wait_ms), 1);
}

TEST(WineScreens, AMembersBoardOfTheCredits) {
    // The first member's handle held on the board: the first frame that stands 2 s or more.
    HeadlessConsole c;
    c.record_frames(true);
    for (const ScriptedKey& k : {key(keys::enter), extended(keys::scan_down), key(keys::enter)}) {
        c.add_key(k);
    }
    c.stop_at(2400 + 20 + 4500 + 12000);
    test::run_presenter(c);
    const std::vector<headless::Frame>& frames = c.frames();
    std::optional<Screen> board;
    for (std::size_t i = 0; i + 1 < frames.size() && !board; ++i) {
        if (frames[i].at_ms > 2400 + 20 + 4500 && frames[i + 1].at_ms - frames[i].at_ms >= 2000) {
            board = frames[i].state.screen;
        }
    }
    ASSERT_TRUE(board.has_value());
    Session s;
    EXPECT_EQ(s.wait_for_screen(main_menu(), intro_wait_ms), "");
    s.keys({"\r", esc + "[B", "\r"}, 300);
    EXPECT_EQ(s.wait_for_screen(*board, 20000), "");
    s.key_record(0x43, 0x2E, 3, 0x0008);  // Ctrl-C
    EXPECT_EQ(s.wait_end(screen_wait_ms), 255);
}

struct QuitPath {
    const char* name;
    std::vector<std::string> typed;
    friend void PrintTo(const QuitPath& p, std::ostream* os) { *os << p.name; }
};

class WineQuit : public testing::TestWithParam<QuitPath> {};

TEST_P(WineQuit, LeavesTheSignOffInTheUsersBufferAndExitCode1) {
    Session s;
    EXPECT_EQ(s.wait_for_screen(main_menu(), intro_wait_ms), "");
    s.keys(GetParam().typed, 300);
    EXPECT_EQ(s.wait_end(screen_wait_ms), 1);
    expect_ending_line(s, "Bye from CBH!", 0x08);
}

INSTANTIATE_TEST_SUITE_P(Paths, WineQuit,
                         testing::Values(QuitPath{"Esc", {esc}}, QuitPath{"AltX", {esc + "x"}},
                                         QuitPath{"AltQ", {esc + "q"}},
                                         QuitPath{"LeftThenEnter", {esc + "[D", "\r"}},
                                         QuitPath{"AboutMenuAltX", {"\r", esc + "x"}}),
                         [](const testing::TestParamInfo<QuitPath>& info) {
                             return std::string(info.param.name);
                         });

// After Ctrl-Break the user's buffer shows the model's last screen: "^C" and a line break
// written at the parked cursor (80, 25) scroll the screen up two rows, the caret at the end of
// row 23, the C at the start of row 24, the cursor at (1, 25).
void expect_caret_c_screen(Session& s) {
    const headless::RunResult ended = headless_run({headless::ctrl_break(3000)});
    ASSERT_TRUE(ended.ended);
    ASSERT_EQ(ended.state.cursor, (Cursor{1, 25}));
    EXPECT_EQ(s.wait_for_screen(ended.state.screen, screen_wait_ms), "");
    const std::optional<Readback> r = s.read();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->character(80, 23), u'^');
    EXPECT_EQ(r->character(1, 24), u'C');
    EXPECT_EQ(r->cursor, (Cursor{1, 25}));
}

TEST(WineCtrlC, AtTheMainMenuEndsWith255AndTheCaretCScroll) {
    Session s;
    EXPECT_EQ(s.wait_for_screen(main_menu(), intro_wait_ms), "");
    // The byte 3 on the terminal is Wine's own Ctrl-C event; the record is the key itself.
    ASSERT_TRUE(s.key_record(0x43, 0x2E, 3, 0x0008));
    EXPECT_EQ(s.wait_end(screen_wait_ms), 255);
    expect_caret_c_screen(s);
}

TEST(WineCtrlC, TheTerminalsCtrlCEventEndsWith255AndTheCaretCScroll) {
    Session s;
    EXPECT_EQ(s.wait_for_screen(main_menu(), intro_wait_ms), "");
    s.keys({"\x03"});
    EXPECT_EQ(s.wait_end(screen_wait_ms), 255);
    expect_caret_c_screen(s);
}

TEST(WineSize, ASmallWindowShowsTheNoticeAndTheScreenComesBack) {
    Session s;
    const Screen menu = main_menu();
    EXPECT_EQ(s.wait_for_screen(menu, intro_wait_ms), "");
    ASSERT_TRUE(s.resize(60, 20));
    EXPECT_TRUE(s.wait_until(
        [](const Readback& r) {
            for (int row = 1; row <= r.rows; ++row) {
                if (shows(r, row, "80 columns by 24 rows")) return true;
            }
            return false;
        },
        screen_wait_ms));
    // Keys still act in the small window.
    s.keys({esc + "[C"});
    const Screen moved = headless_run({extended(77)}).state.screen;
    // 80x24: rows 1 to 24, row 25 left out.
    ASSERT_TRUE(s.resize(80, 24));
    EXPECT_EQ(s.wait_for_screen(moved, screen_wait_ms, 24), "");
    ASSERT_TRUE(s.resize(80, 25));
    EXPECT_EQ(s.wait_for_screen(moved, screen_wait_ms), "");
    s.keys({esc});
    EXPECT_EQ(s.wait_end(screen_wait_ms), 1);
}

TEST(WineSolver, TheSampleSolverShowsItsPagesAndTheMainScreenComesBackExactly) {
    const Screen menu = main_menu();
    Session s(VSF_WALKTHRU_COM);
    EXPECT_EQ(s.wait_for_screen(menu, intro_wait_ms), "");
    s.keys({esc + "[C", "\r"});
    std::optional<Readback> page;
    ASSERT_TRUE(s.wait_until(
        [&](const Readback& r) {
            page = r;
            return shows(r, 1, "LANTERNS UNDER FROST") && shows(r, 25, "Page 1 of 4");
        },
        screen_wait_ms));
    // In the presenter's pen, yellow on black.
    EXPECT_EQ(page->attribute(2, 1), 0x0E);
    s.keys({" "});
    ASSERT_TRUE(s.wait_until([](const Readback& r) { return shows(r, 25, "Page 2 of 4"); },
                             screen_wait_ms));
    s.keys({esc});
    // The main screen again, with " CBH SOLVE " still highlighted.
    const Screen after = headless_run({extended(77), key(keys::enter)}).state.screen;
    EXPECT_EQ(s.wait_for_screen(after, screen_wait_ms), "");
    // Keys are read again after the solver.
    s.keys({esc + "[C"});
    const Screen moved = headless_run({extended(77), key(keys::enter), extended(77)}).state.screen;
    EXPECT_EQ(s.wait_for_screen(moved, screen_wait_ms), "");
    s.keys({esc});
    EXPECT_EQ(s.wait_end(screen_wait_ms), 1);
}

TEST(WineSolver, CtrlCEndsTheSolverAndThePresenterLivesOn) {
    Session s(VSF_WALKTHRU_COM);
    EXPECT_EQ(s.wait_for_screen(main_menu(), intro_wait_ms), "");
    s.keys({esc + "[C", "\r"});
    ASSERT_TRUE(s.wait_until([](const Readback& r) { return shows(r, 25, "Page 1 of 4"); },
                             screen_wait_ms));
    s.keys({"\x03"});
    const Screen after = headless_run({extended(77), key(keys::enter)}).state.screen;
    EXPECT_EQ(s.wait_for_screen(after, screen_wait_ms), "");
    EXPECT_FALSE(s.wait_end(0).has_value());
    s.keys({esc});
    EXPECT_EQ(s.wait_end(screen_wait_ms), 1);
}

TEST(WineSolver, AKeyTypedWhileTheSolverRunsIsTheMenus) {
    // A solver that reads nothing: the key stays queued for the menu, as on DOS.
    Session s(VSF_TEST_SOLVER, {"VSF_TEST_SOLVER=sleep"});
    EXPECT_EQ(s.wait_for_screen(main_menu(), intro_wait_ms), "");
    s.keys({esc + "[C", "\r"}, 300);
    s.keys({esc + "[C"});
    const Screen moved = headless_run({extended(77), key(keys::enter), extended(77)}).state.screen;
    EXPECT_EQ(s.wait_for_screen(moved, screen_wait_ms), "");
    s.keys({esc});
    EXPECT_EQ(s.wait_end(screen_wait_ms), 1);
}

TEST(WineSolver, NoSolverInTheFolderAndTheMainScreenComesBack) {
    Session s;
    EXPECT_EQ(s.wait_for_screen(main_menu(), intro_wait_ms), "");
    s.keys({esc + "[C", "\r"});
    const Screen after = headless_run({extended(77), key(keys::enter)}).state.screen;
    EXPECT_EQ(s.wait_for_screen(after, screen_wait_ms), "");
    s.keys({esc});
    EXPECT_EQ(s.wait_end(screen_wait_ms), 1);
}

TEST(WineSound, TheIntrosFourTonesThroughSdlAreToneWavsTones) {
    // SDL's disk driver as the sound card: 48 kHz mono 16-bit, as the speaker asks for it, at
    // the device's own pace. (SDL_DISKAUDIODELAY is left out: SDL's Windows build reads it into
    // the buffer that holds the file's name.)
    const std::string capture = "intro.raw";
    Session s("", {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + capture});
    const std::string path = s.directory() + "/" + capture;
    auto size = [&path] {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
    };
    // The intro over and the main menu waiting; then the file holds the intro once the device
    // has caught up, or has stopped growing (the callback parks in a long silence).
    EXPECT_EQ(s.wait_for_screen(main_menu(), intro_wait_ms), "");
    const off_t intro_bytes = 115200 * 2;
    off_t last = -1;
    const int64_t end = wine::now_ms() + screen_wait_ms;
    while (wine::now_ms() < end && (size() < intro_bytes || size() != last)) {
        last = size();
        usleep(300'000);
    }
    ASSERT_GE(size(), intro_bytes) << "the sound file does not hold the intro";
    s.keys({esc});
    EXPECT_EQ(s.wait_end(screen_wait_ms), 1);

    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    const auto sounds = sound::analysis::analyse(samples, sound::tone_level);
    ASSERT_EQ(sounds.size(), 2u) << "the intro, then Esc's click";
    ASSERT_EQ(sounds[0].tones.size(), 4u);
    // The four tones as tone_wav renders them: the same pitches, each as long within a device
    // block and a margin. (On an idle machine they match to the sample; the speaker stamps a
    // change that comes behind the device's clock at that clock, so a presenter that Wine's
    // waits hold up past the 2 ms margin leaves a tone that much longer than its 28,800
    // samples.)
    const std::vector<int16_t> expected = sound::render_timeline(sound::intro_tones(), 0);
    const auto wanted = sound::analysis::analyse(expected, sound::tone_level);
    ASSERT_EQ(wanted.size(), 1u);
    ASSERT_EQ(wanted[0].tones.size(), 4u);
    for (std::size_t t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(sounds[0].tones[t].hz, wanted[0].tones[t].hz, 0.05);
        EXPECT_NEAR(sounds[0].tones[t].length(), wanted[0].tones[t].length(), 360 + 240);
    }
    EXPECT_NEAR(sounds[1].tones.at(0).hz, 2001, 0.5);  // Esc's click
}

// The starts and the solvers of the field: what shells, launchers and solvers do to vsf.

TEST(WineSolver, WhatTheSolverLeavesRunningEndsWithItAndTheKeysAreThePresenters) {
    // The solver starts a copy of itself that would read the console's input for 60 s.
    Session s(VSF_TEST_SOLVER, {"VSF_TEST_SOLVER=leave-reader"});
    EXPECT_EQ(s.wait_for_screen(main_menu(), intro_wait_ms), "");
    s.keys({esc + "[C", "\r"});
    const Screen after = headless_run({extended(77), key(keys::enter)}).state.screen;
    EXPECT_EQ(s.wait_for_screen(after, screen_wait_ms), "");
    // Every key reaches the presenter: two rights round to "  QUIT TO DOS  ", then one back.
    s.keys({esc + "[C", esc + "[C", esc + "[D"}, 300);
    const Screen moved =
        headless_run({extended(77), key(keys::enter), extended(77), extended(77), extended(75)})
            .state.screen;
    EXPECT_EQ(s.wait_for_screen(moved, screen_wait_ms), "");
    s.keys({esc});
    EXPECT_EQ(s.wait_end(screen_wait_ms), 1);
}

TEST(WineSolver, StartsFromAFolderWhosePathWithItPassesMaxPath) {
    // Z:\tmp\vsf-wine-XXXXXX\runN and two folders of 110: 250 characters, 263 with
    // "\WALKTHRU.COM".
    Session s(VSF_WALKTHRU_COM, {}, {{}, std::string(110, 'a') + "/" + std::string(110, 'b')});
    ASSERT_GE(s.directory().size() + 2 + 13, 260u);
    EXPECT_EQ(s.wait_for_screen(main_menu(), intro_wait_ms), "");
    s.keys({esc + "[C", "\r"});
    EXPECT_TRUE(s.wait_until([](const Readback& r) { return shows(r, 25, "Page 1 of 4"); },
                             screen_wait_ms));
    s.keys({esc});
    const Screen after = headless_run({extended(77), key(keys::enter)}).state.screen;
    EXPECT_EQ(s.wait_for_screen(after, screen_wait_ms), "");
    s.keys({esc});
    EXPECT_EQ(s.wait_end(screen_wait_ms), 1);
}

TEST(WineSolver, CtrlCEndsTheSolverWhenVsfWasStartedWithCtrlCIgnored) {
    Session s(VSF_WALKTHRU_COM, {}, {{"--ignore-ctrl-c"}, ""});
    EXPECT_EQ(s.wait_for_screen(main_menu(), intro_wait_ms), "");
    s.keys({esc + "[C", "\r"});
    ASSERT_TRUE(s.wait_until([](const Readback& r) { return shows(r, 25, "Page 1 of 4"); },
                             screen_wait_ms));
    // The console's own Ctrl-C event, to vsf's process group: Wine makes a process started with
    // Ctrl-C ignored the leader of a group of its own, which neither the terminal's byte 3 nor
    // an event to the whole console reaches (conhost gives it to every process).
    ASSERT_EQ(s.probe("ctrl-c " + std::to_string(s.windows_pid())), "ok");
    const Screen after = headless_run({extended(77), key(keys::enter)}).state.screen;
    EXPECT_EQ(s.wait_for_screen(after, screen_wait_ms), "");
    s.keys({esc});
    EXPECT_EQ(s.wait_end(screen_wait_ms), 1);
}

TEST(WineSolver, TheConsolesTitleComesBackAfterTheSolverAndAtTheEnd) {
    Session s(VSF_TEST_SOLVER, {"VSF_TEST_SOLVER=title"});
    EXPECT_EQ(s.wait_for_screen(main_menu(), intro_wait_ms), "");
    const std::string title = s.probe("title");
    ASSERT_EQ(title.rfind("title ", 0), 0u);
    s.keys({esc + "[C", "\r"});
    const Screen after = headless_run({extended(77), key(keys::enter)}).state.screen;
    EXPECT_EQ(s.wait_for_screen(after, screen_wait_ms), "");
    EXPECT_EQ(s.probe("title"), title);
    s.keys({esc});
    EXPECT_EQ(s.wait_end(screen_wait_ms), 1);
    EXPECT_EQ(s.probe("title"), title);
}

TEST(WineKeys, CtrlAltWithACharacterIsThatCharacterNotAnAltKey) {
    Session s;
    EXPECT_EQ(s.wait_for_screen(main_menu(), intro_wait_ms), "");
    // Ctrl+Alt+Q as a German layout gives it: "@", which the main menu ignores; Alt-Q would quit.
    ASSERT_TRUE(s.key_record('Q', 0x10, '@', 0x0002 | 0x0008));
    s.keys({esc + "[C"});
    const Screen moved = headless_run({key('@'), extended(77)}).state.screen;
    EXPECT_EQ(s.wait_for_screen(moved, screen_wait_ms), "");
    EXPECT_FALSE(s.wait_end(0).has_value());
    s.keys({esc});
    EXPECT_EQ(s.wait_end(screen_wait_ms), 1);
}

TEST(WineKeys, ACharacterOutsideCodePage437EndsPressAnyKey) {
    const Screen about = headless_run({key(keys::enter, 3000)}).state.screen;
    const Screen prompt =
        headless_run({key(keys::enter), key(keys::enter)}, 2400 + 10 + 200 + 100).state.screen;
    Session s;
    EXPECT_EQ(s.wait_for_screen(main_menu(), intro_wait_ms), "");
    s.keys({"\r"});
    EXPECT_EQ(s.wait_for_screen(about, screen_wait_ms), "");
    s.keys({"\r"});
    EXPECT_EQ(s.wait_for_screen(prompt, screen_wait_ms), "");
    // AltGr+E on a German layout: the euro sign, which code page 437 lacks: the key (0, 0).
    ASSERT_TRUE(s.key_record('E', 0x12, 0x20AC, 0x0001 | 0x0008));
    EXPECT_EQ(s.wait_for_screen(about, screen_wait_ms), "");
    s.keys({esc + "x"});
    EXPECT_EQ(s.wait_end(screen_wait_ms), 1);
}

TEST(WineStart, AConsoleWithNoWindowEndsWith2AndSaysWhy) {
    Session s("", {}, {{"--no-window", "--stderr-to", "stderr.txt"}, ""});
    EXPECT_EQ(s.wait_end(intro_wait_ms), 2);
    std::ifstream in(s.directory() + "/stderr.txt");
    const std::string said((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(said.rfind("vsf: needs a console", 0), 0u) << said;
}

TEST(WineQuitScreen, TheSignOffIsOnTheTopRowOfAClearedWindow) {
    // The user's console holds a line before vsf starts: it goes up out of the window.
    Session s("", {}, {{"--say", "C:\\> earlier output"}, ""});
    EXPECT_EQ(s.wait_for_screen(main_menu(), intro_wait_ms), "");
    s.keys({esc});
    EXPECT_EQ(s.wait_end(screen_wait_ms), 1);
    std::optional<Readback> r;
    ASSERT_TRUE(s.wait_until(
        [&](const Readback& shown) {
            r = shown;
            return shows(shown, 1, "Bye from CBH!");
        },
        screen_wait_ms))
        << (r ? r->row_text(1) + "\n" + r->row_text(2) : std::string("nothing read"));
    EXPECT_EQ(r->row_text(1).find("Bye from CBH!"), 0u);
    EXPECT_EQ(r->attribute(1, 1), 0x08);
    EXPECT_EQ(r->cursor, (Cursor{1, 2}));
    for (int row = 2; row <= r->rows; ++row) {
        EXPECT_EQ(r->row_text(row).find_first_not_of(' '), std::string::npos) << row;
    }
}

// The release's files, as unpacked from the zip.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(WineRelease, ProgramsCarryNoBuildTimeAndTextFilesEndLinesWithCrLf) {
    for (const char* name : {"vsf.exe", "WALKTHRU.COM"}) {
        SCOPED_TRACE(name);
        const std::string pe = file_bytes(std::string(VSF_ZIP_DIR) + "/" + name);
        ASSERT_GT(pe.size(), 0x40u);
        uint32_t header = 0, stamp = 1;
        std::memcpy(&header, pe.data() + 0x3C, 4);
        ASSERT_LT(header + 12u, pe.size());
        ASSERT_EQ(pe.substr(header, 4), std::string("PE\0\0", 4));
        std::memcpy(&stamp, pe.data() + header + 8, 4);  // the file header's TimeDateStamp
        EXPECT_EQ(stamp, 0u);
    }
    for (const char* name : {"README.txt", "LICENSE.txt"}) {
        SCOPED_TRACE(name);
        const std::string text = file_bytes(std::string(VSF_ZIP_DIR) + "/" + name);
        ASSERT_FALSE(text.empty());
        std::size_t lines = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\n') continue;
            ++lines;
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "line " << lines;
        }
        EXPECT_GT(lines, 0u);
    }
    EXPECT_NE(file_bytes(std::string(VSF_ZIP_DIR) + "/README.txt").find(".\\vsf"),
              std::string::npos);
}

TEST(WineRelease, VsfExeHasItsVersionItsIconAndAManifestForLongPaths) {
    Session s;
    EXPECT_EQ(s.wait_for_screen(main_menu(), intro_wait_ms), "");
    std::string path = std::string("Z:") + VSF_ZIP_DIR + "/vsf.exe";
    for (char& c : path) c = c == '/' ? '\\' : c;
    // Product, version, a manifest that says longPathAware, and the icon groups.
    EXPECT_EQ(s.probe("resources " + path), "resources VSF 2.0 1 1");
    s.keys({esc});
    EXPECT_EQ(s.wait_end(screen_wait_ms), 1);
}

}  // namespace
}  // namespace vsf
