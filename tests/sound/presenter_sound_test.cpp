// The whole program on a pseudo-terminal with SDL's disk driver as its sound card: the intro's
// four tones as the real terminal backend plays them, then Esc's click and the exit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <compare>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/sound/square_wave.h"
#include "tests/sound/tone_analysis.h"

namespace vsf {
namespace {

using Clock = std::chrono::steady_clock;

// Reads and drops what the program shows, for at most ms; true once pred holds.
template <typename Pred>
bool drain_until(int master, int ms, Pred pred) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    std::array<char, 4096> buffer{};
    while (Clock::now() < end) {
        if (pred()) return true;
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) > 0 && read(master, buffer.data(), buffer.size()) <= 0) {
            usleep(10000);  // the program has closed the terminal: wait for it to end
        }
    }
    return pred();
}

off_t file_size(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// What a run of the whole program wrote to SDL's disk driver: the intro, then Esc typed in the
// main menu's key wait.
struct IntroRun {
    bool intro_done = false;
    bool ended = false;
    int status = -1;
    std::string path;
};

// delay: SDL_DISKAUDIODELAY, the milliseconds the driver waits between blocks (nullptr: its own,
// a block's 20 ms, so that the device keeps real time).
IntroRun run_intro_then_esc(const char* name, const char* delay) {
    IntroRun run;
    run.path = ::testing::TempDir() + name + "." + std::to_string(getpid()) + ".raw";
    const std::string& path = run.path;
    std::remove(path.c_str());
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) return run;
    if (child == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);  // the terminal of the other tests, whatever the shell's
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
        if (delay != nullptr) setenv("SDL_DISKAUDIODELAY", delay, 1);
        execl(VSF_BINARY, VSF_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    // The intro's 2400 ms and 100 ms of the main menu's key wait (short of the 200 ms of
    // silence after which the device parks), in the device's time: the Esc then comes while
    // the presenter waits, as a key does.
    const off_t intro_bytes = (115200 + 4800) * 2;
    run.intro_done = drain_until(master, 8000, [&] { return file_size(path) >= intro_bytes; });
    const char esc = 27;
    EXPECT_EQ(write(master, &esc, 1), 1);
    run.ended =
        drain_until(master, 5000, [&] { return waitpid(child, &run.status, WNOHANG) == child; });
    if (!run.ended) {
        kill(child, SIGKILL);
        waitpid(child, &run.status, 0);
    }
    close(master);
    return run;
}

TEST(PresenterSound, IntroTonesAndEscClickThroughTheTerminalBackend) {
#ifndef VSF_SOUND_SDL
    GTEST_SKIP() << "built without SDL2: the speaker is silent";
#endif
    // 22 ms a 20 ms block: the device stays behind the presenter whatever the load.
    const IntroRun run = run_intro_then_esc("vsf_presenter", "22");
    const std::string& path = run.path;
    const int status = run.status;
    ASSERT_TRUE(run.intro_done) << "the sound file did not grow to the intro's length";
    ASSERT_TRUE(run.ended) << "the program did not end after Esc";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);

    const std::vector<int16_t> samples = sound::analysis::read_raw(path);
    const auto sounds = sound::analysis::analyse(samples, sound::tone_level);
    ASSERT_EQ(sounds.size(), 2u) << "the intro, then Esc's click";
    ASSERT_EQ(sounds[0].tones.size(), 4u);
    const uint16_t requested[] = {400, 600, 800, 1000};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(requested[i]);
        EXPECT_NEAR(sounds[0].tones[i].length(), 28800, 1);
        EXPECT_NEAR(sounds[0].tones[i].hz, sounding_frequency(requested[i]), 0.05);
    }
    // The click of Esc plays out before the exit silences the speaker, and the file ends in
    // silence.
    EXPECT_NEAR(sounds[1].offset - sounds[1].onset, 240, 1);
    EXPECT_NEAR(sounds[1].tones.at(0).hz, 2001, 0.5);
    EXPECT_LT(sounds[1].offset, static_cast<double>(samples.size()));
}

// A device that keeps real time and comes up while the first tone is asked for: that tone lasts
// its 600 ms like the other three, not the block longer by which the device's clock runs ahead
// of its rendering.
TEST(PresenterSound, TheFirstToneIsExactOnADeviceThatKeepsRealTime) {
#ifndef VSF_SOUND_SDL
    GTEST_SKIP() << "built without SDL2: the speaker is silent";
#endif
    const IntroRun run = run_intro_then_esc("vsf_real_time", nullptr);
    ASSERT_TRUE(run.intro_done) << "the sound file did not grow to the intro's length";
    ASSERT_TRUE(run.ended) << "the program did not end after Esc";
    const auto sounds =
        sound::analysis::analyse(sound::analysis::read_raw(run.path), sound::tone_level);
    ASSERT_GE(sounds.size(), 1u);
    ASSERT_EQ(sounds[0].tones.size(), 4u);
    for (const auto& tone : sounds[0].tones) EXPECT_NEAR(tone.length(), 28800, 1) << tone.hz;
}

// Started in a window too small for the screen, the presenter holds its time: the speaker stays
// silent, and once the window is big enough the intro's four tones sound in full.
TEST(PresenterSound, SilentInASmallWindowThenTheWholeIntro) {
#ifndef VSF_SOUND_SDL
    GTEST_SKIP() << "built without SDL2: the speaker is silent";
#endif
    const std::string path =
        ::testing::TempDir() + "vsf_small_window." + std::to_string(getpid()) + ".raw";
    std::remove(path.c_str());
    winsize size{};
    size.ws_row = 20;
    size.ws_col = 60;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);  // the terminal of the other tests, whatever the shell's
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "22", 1);
        execl(VSF_BINARY, VSF_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    // Two seconds small: not a sample of sound, though the intro would be nearly over.
    drain_until(master, 2000, [] { return false; });
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(master, TIOCSWINSZ, &size);
    const off_t small_bytes = file_size(path);
    const bool intro_done = drain_until(
        master, 8000, [&] { return file_size(path) >= small_bytes + (115200 + 4800) * 2; });
    const char esc = 27;
    EXPECT_EQ(write(master, &esc, 1), 1);
    int status = -1;
    const bool ended =
        drain_until(master, 5000, [&] { return waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    close(master);
    ASSERT_TRUE(intro_done) << "the sound file did not grow by the intro's length";
    ASSERT_TRUE(ended);

    const std::vector<int16_t> samples = sound::analysis::read_raw(path);
    const auto sounds = sound::analysis::analyse(samples, sound::tone_level);
    ASSERT_GE(sounds.size(), 1u);
    // Nothing sounded while the window was small.
    EXPECT_GE(sounds[0].onset, static_cast<double>(small_bytes / 2) - 480);
    ASSERT_EQ(sounds[0].tones.size(), 4u);
    for (const auto& tone : sounds[0].tones) EXPECT_NEAR(tone.length(), 28800, 1);
}

}  // namespace
}  // namespace vsf
