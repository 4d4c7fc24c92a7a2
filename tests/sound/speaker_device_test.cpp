// The speaker through SDL's audio drivers: the intro played in real time into the disk
// driver's file and measured there, silence() on a sounding tone, and a missing device or the
// ALSA library that stay silent on standard error.
#include "console/sound/speaker_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#if VSF_SOUND_ALSA
#include <alsa/asoundlib.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/sound/square_wave.h"
#include "console/speaker.h"
#include "screens/screens.h"
#include "tests/sound/tone_analysis.h"

namespace vsf {
namespace {

#ifndef VSF_SOUND_SDL
#define REQUIRE_SDL() GTEST_SKIP() << "built without SDL2: the speaker is silent"
#else
#define REQUIRE_SDL() (void)0
#endif

// The console as the terminal backend drives the speaker: tone changes go to set_tone, pauses
// advance the logical clock and then really sleep, to a deadline so sleeps do not add up.
class SpeakerBackend final : public ConsoleBackend {
  public:
    void start(ConsoleState&) override { deadline_ = std::chrono::steady_clock::now(); }
    bool write_ok() override { return true; }
    void present(const ConsoleState&) override {}
    void pause(uint16_t ms) override {
        sound::advance(ms);
        deadline_ += std::chrono::milliseconds(ms);
        std::this_thread::sleep_until(deadline_);
    }
    bool key_available() override { return false; }
    void wait_for_key_or_break() override {}
    KeyEvent take_key() override { return {}; }
    bool break_pending() override { return false; }
    void drop_keys() override {}
    void sound(uint32_t hz) override { sound::set_tone(hz); }
    void swap_vectors() override {}
    void run_program(std::string_view, std::string_view, const ConsoleState&) override {}
    [[noreturn]] void exit_process(int, const ConsoleState&) override { std::abort(); }

  private:
    std::chrono::steady_clock::time_point deadline_;
};

// Collects what is written to standard error while it lives.
class CaptureStderr {
  public:
    CaptureStderr() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        dup2(fileno(file_), STDERR_FILENO);
    }
    std::string finish() {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        std::string text;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
        std::fclose(file_);
        return text;
    }

  private:
    std::FILE* file_;
    int saved_;
};

TEST(SpeakerDevice, IntroThroughTheDiskDriverHasItsFourTones) {
    REQUIRE_SDL();
    const std::string path =
        ::testing::TempDir() + "vsf_intro." + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    // 22 ms for each 20 ms block: the device runs behind the presenter, as a sound card whose
    // buffer the presenter fills ahead, so that a busy machine delaying the test's thread does
    // not make it stamp a change behind the device.
    setenv("SDL_DISKAUDIODELAY", "22", 1);
    ASSERT_TRUE(sound::open());
    unsetenv("SDL_DISKAUDIODELAY");
    EXPECT_STREQ(sound::device_report().driver, "disk");
    SpeakerBackend backend;
    console_startup(backend);
    sound::resync();
    show_intro();
    // Let the device render the last tone and its tail into the file (about half a second).
    const uint64_t end = sound::logical_clock() + 4800;
    for (int waited = 0; waited < 300 && sound::device_report().rendered < end; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const sound::DeviceReport report = sound::device_report();
    sound::close();
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(report.late_resyncs, 0u);
    EXPECT_GE(report.rendered, end);

    const std::vector<int16_t> samples = sound::analysis::read_raw(path);
    const auto sounds = sound::analysis::analyse(samples, sound::tone_level);
    ASSERT_EQ(sounds.size(), 1u);
    ASSERT_EQ(sounds[0].tones.size(), 4u);
    const uint16_t requested[] = {400, 600, 800, 1000};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(requested[i]);
        EXPECT_NEAR(sounds[0].tones[i].length(), 28800, 1);
        EXPECT_NEAR(sounds[0].tones[i].hz, sounding_frequency(requested[i]), 0.05);
    }
}

TEST(SpeakerDevice, SilenceHasTheToneRenderedOutBeforeItReturns) {
    REQUIRE_SDL();
    // What suspend, the solver's run and exit rely on: once silence() has returned, the device
    // has nothing of the tone left to play, though the tone was never switched off.
    const std::string path =
        ::testing::TempDir() + "vsf_silence." + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    ASSERT_TRUE(sound::open());
    sound::resync();
    sound::set_tone(1000);
    sound::advance(600);  // a pause, cut short by a suspend
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    sound::silence();
    const uint64_t silent_from = sound::device_report().rendered;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    sound::close();
    unsetenv("SDL_AUDIODRIVER");

    const std::vector<int16_t> samples = sound::analysis::read_raw(path);
    ASSERT_GT(samples.size(), silent_from);
    const auto sounds = sound::analysis::analyse(samples, sound::tone_level);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_GT(sounds[0].offset - sounds[0].onset, 40 * 48) << "the tone sounded until silence()";
    EXPECT_TRUE(std::all_of(samples.begin() + static_cast<std::ptrdiff_t>(silent_from),
                            samples.end(), [](int16_t v) { return v == 0; }));
}

TEST(SpeakerDevice, ParksInALongSilenceWakesForTheNextToneAndClosesWhileParked) {
    REQUIRE_SDL();
    const std::string path = ::testing::TempDir() + "vsf_park.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    ASSERT_TRUE(sound::open());
    unsetenv("SDL_AUDIODRIVER");
    const auto wait_parked = [] {
        for (int waited = 0; waited < 500 && !sound::device_report().parked; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return sound::device_report().parked;
    };
    ASSERT_TRUE(wait_parked()) << "no park in the silence after open()";
    const sound::DeviceReport parked = sound::device_report();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(sound::device_report().callbacks, parked.callbacks) << "the device went on";

    sound::resync();
    sound::set_tone(1000);
    sound::advance(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sound::set_tone(0);
    ASSERT_TRUE(wait_parked()) << "no park after the tone";
    EXPECT_EQ(sound::device_report().parks, 2u);
    EXPECT_EQ(sound::device_report().late_resyncs, 0u);
    sound::close();  // returns although the callback is parked

    const std::vector<int16_t> samples = sound::analysis::read_raw(path);
    const auto sounds = sound::analysis::analyse(samples, sound::tone_level);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_NEAR(sounds[0].offset - sounds[0].onset, 4800, 1);
    EXPECT_NEAR(sounds[0].tones.at(0).hz, 1000, 0.5);
}

TEST(SpeakerDevice, ADeviceOpeningBehindThePresenterJoinsWithTheToneAskedFor) {
    REQUIRE_SDL();
    // start() returns before the device is up: the tone asked for at once sounds from when the
    // device joins (or from its stamp, when the device was quicker) until the silence.
    const std::string path = ::testing::TempDir() + "vsf_join." + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    sound::start();
    sound::set_tone(1000);
    for (int i = 0; i < 20; ++i) {
        sound::advance(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sound::silence();
    const sound::DeviceReport report = sound::device_report();
    sound::close();
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(report.open);

    const std::vector<int16_t> samples = sound::analysis::read_raw(path);
    const auto sounds = sound::analysis::analyse(samples, sound::tone_level);
    ASSERT_EQ(sounds.size(), 1u);
    ASSERT_EQ(sounds[0].tones.size(), 1u);
    EXPECT_NEAR(sounds[0].tones[0].hz, sounding_frequency(1000), 0.05);
    EXPECT_GT(sounds[0].tones[0].length(), 50 * 48) << "the tone sounded until the silence";
}

TEST(SpeakerDevice, WithoutADeviceOpenFailsSilentlyAndCallsDoNothing) {
    REQUIRE_SDL();
    // ALSA without a sound card: the ALSA library reports the missing card on standard error.
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    CaptureStderr capture;
    const bool opened = sound::open();
    const std::string printed = capture.finish();
    unsetenv("SDL_AUDIODRIVER");
    if (opened) {
        sound::close();
        GTEST_SKIP() << "this machine has an ALSA sound card";
    }
    EXPECT_EQ(printed, "");
    const uint64_t clock = sound::logical_clock();
    sound::set_tone(1000);
    sound::advance(600);
    sound::resync();
    sound::silence();
    sound::close();
    EXPECT_FALSE(sound::device_report().open);
    EXPECT_EQ(sound::logical_clock(), clock);
}

#if VSF_SOUND_ALSA
TEST(SpeakerDevice, AlsaStaysQuietAfterOpen) {
    // ALSA's later reports (an underrun recovered after Ctrl-Z, a device gone) would land on the
    // display long after open() has put standard error back.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(sound::open());
    CaptureStderr capture;
    snd_pcm_t* pcm = nullptr;
    const int failed = snd_pcm_open(&pcm, "no_such_device", SND_PCM_STREAM_PLAYBACK, 0);
    const std::string printed = capture.finish();
    if (failed == 0) snd_pcm_close(pcm);
    sound::close();
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_NE(failed, 0);
    EXPECT_EQ(printed, "");
}
#endif

}  // namespace
}  // namespace vsf
