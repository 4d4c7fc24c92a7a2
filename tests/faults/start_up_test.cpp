// Start-up where it can die before it speaks: a small stack (ulimit -s 64), for the presenter's
// thread and for the audio thread alike, and a standard error that nobody reads when vsf has
// to refuse a run without a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/sound/square_wave.h"
#include "tests/faults/fault_runs.h"
#include "tests/sound/tone_analysis.h"

#if defined(__SANITIZE_ADDRESS__)
#define VSF_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VSF_ASAN 1
#endif
#endif

namespace vsf::faults {
namespace {

long file_size(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::vector<int16_t> read_samples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

TEST(StartUp, On64KBOfStackShowsTheMainScreenPlaysItsTonesAndQuits) {
#if VSF_ASAN
    GTEST_SKIP() << "AddressSanitizer's instrumented frames need far more than 64 KB of stack";
#endif
    // The sound goes to SDL's disk driver, so the audio thread (which gets the same 64 KB) really
    // renders: the intro's four tones, then, once the callback has parked in the main menu's
    // silence, the click of the Esc that quits.
    const std::string directory = pty::make_directory();
    const std::string sound = directory + "/sound.raw";
    pty::Options o;
    o.directory = directory;
    o.stack_kib = 64;
    o.environment = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound,
                     // 22 ms a 20 ms block: the device stays behind the presenter however busy
                     // the machine is.
                     "SDL_DISKAUDIODELAY=22"};
    pty::Session s(o);
    ASSERT_EQ(s.wait_for_screen(headless_screen({}), 10000), "") << "no main menu";

    // The file stops growing once the callback parks, two seconds into the silence.
    long size = -1;
    int still_ms = 0;
    for (int waited = 0; waited < 10000 && still_ms < 400; waited += 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const long now = file_size(sound);
        still_ms = now == size && now > 0 ? still_ms + 50 : 0;
        size = now;
    }
    EXPECT_GE(still_ms, 400) << "the audio callback did not park in the silence";

    s.keys({"\x1b"});
    const auto end = s.wait_end(5000);
    const std::vector<int16_t> samples = read_samples(sound);
    pty::remove_directory(directory);
    ASSERT_TRUE(end.has_value()) << "vsf did not end";
    EXPECT_TRUE(end->exited) << "signal " << end->signal;
    EXPECT_EQ(end->code, 1);
    EXPECT_EQ(end->settings_same, 1);

    const auto sounds = sound::analysis::analyse(samples, sound::tone_level);
    ASSERT_EQ(sounds.size(), 2u) << "the intro, then Esc's click";
    ASSERT_EQ(sounds[0].tones.size(), 4u);
    for (const auto& tone : sounds[0].tones) EXPECT_NEAR(tone.length(), 28800, 1);
    EXPECT_NEAR(sounds[1].offset - sounds[1].onset, 240, 1);
    EXPECT_NEAR(sounds[1].tones.at(0).hz, 2001, 0.5);
}

TEST(StartUp, RefusalWithStandardErrorUnreadExitsWith2) {
    // Standard output is not a terminal, so vsf refuses; its message goes to a pipe whose reader
    // is gone. The write fails, and vsf still ends with its code instead of by SIGPIPE.
    pty::Options o;
    o.stdout_to_pipe = true;
    o.stderr_unread = true;
    pty::Session s(o);
    const auto end = s.wait_end(3000);
    ASSERT_TRUE(end.has_value()) << "vsf did not end";
    EXPECT_EQ(end->signal, 0);
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->code, 2);
    EXPECT_EQ(s.side_output(), "");
}

}  // namespace
}  // namespace vsf::faults
