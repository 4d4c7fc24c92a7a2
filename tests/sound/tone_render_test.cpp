// Offline rendering of whole presenter runs and the WAV files of the tone_wav tool.
#include "tools/tone_wav/tone_render.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/sound/tone_analysis.h"

namespace vsf::sound {
namespace {

TEST(ToneRender, CreditsRunIsTheIntroThenClicksAndChirps) {
    const std::vector<headless::ToneChange> tones = credits_tones();
    const auto chirps = std::count_if(tones.begin(), tones.end(),
                                      [](const headless::ToneChange& t) { return t.hz == 7018; });
    ASSERT_GT(chirps, 0);
    const std::vector<int16_t> out = render_timeline(tones);
    const std::vector<analysis::Sound> sounds = analysis::analyse(out, tone_level);
    // The intro; the clicks of Enter, of Down (two codes read back to back, so two clicks with
    // no gap: 10 ms) and of Enter; then one chirp per letter typed in.
    ASSERT_EQ(sounds.size(), static_cast<std::size_t>(1 + 3 + chirps));
    EXPECT_EQ(sounds[0].tones.size(), 4u);
    for (std::size_t i = 1; i < sounds.size(); ++i) {
        SCOPED_TRACE(i);
        const analysis::Sound& s = sounds[i];
        if (i <= 3) {
            EXPECT_NEAR(s.offset - s.onset, i == 2 ? 480 : 240, 1);
            ASSERT_FALSE(s.tones.empty());
            // The second click of a pair restarts the wave, which shifts a fitted run slightly.
            for (const analysis::Tone& t : s.tones) EXPECT_NEAR(t.hz, 2001, 1.0);
        } else {
            ASSERT_EQ(s.tones.size(), 4u);
            for (const analysis::Tone& t : s.tones) EXPECT_NEAR(t.length(), 1680, 1);
        }
    }
}

TEST(ToneRender, WavFileHoldsTheRenderedSamples) {
    const std::vector<int16_t> samples = render_timeline(click_tones());
    const std::string path = ::testing::TempDir() + "click." + std::to_string(getpid()) + ".wav";
    ASSERT_TRUE(write_wav(path, samples));
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::remove(path.c_str());
    ASSERT_EQ(bytes.size(), 44 + 2 * samples.size());
    auto u32 = [&](std::size_t at) {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
    };
    auto u16 = [&](std::size_t at) {
        return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
    };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(u32(4), bytes.size() - 8);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1);  // PCM
    EXPECT_EQ(u16(22), 1);  // mono
    EXPECT_EQ(u32(24), 48000u);
    EXPECT_EQ(u16(34), 16);  // bits per sample
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    EXPECT_EQ(u32(40), 2 * samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(static_cast<int16_t>(u16(44 + 2 * i)), samples[i]) << i;
    }
}

TEST(ToneRender, TimelineTextIsReadOrRejected) {
    std::istringstream good("# the click\n0 2001\n\n  5 0\r\n");
    const auto tones = read_timeline(good);
    ASSERT_TRUE(tones.has_value());
    EXPECT_EQ(*tones, (std::vector<headless::ToneChange>{{0, 2001}, {5, 0}}));
    for (const char* bad : {"0\n", "0 2001 x\n", "-5 100\n", "abc 1\n", "1 99999999999\n"}) {
        std::istringstream in(bad);
        EXPECT_FALSE(read_timeline(in).has_value()) << bad;
    }
}

}  // namespace
}  // namespace vsf::sound
