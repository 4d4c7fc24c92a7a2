// The speaker model rendered offline from the presenter's own tone timelines, measured with the
// analyser: durations to the sample, pitches of the divided frequencies, clean edges.
#include "console/sound/square_wave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "console/console.h"
#include "tests/sound/tone_analysis.h"
#include "tools/tone_wav/tone_render.h"

namespace vsf::sound {
namespace {

using analysis::analyse;
using analysis::Sound;

// A tone stamped at sample 0 is expected to cross half its level this many samples later. Onsets
// are corrected by it; lengths need no correction, since both ends shift alike.
constexpr double latency = SquareWave::latency;

std::vector<int16_t> render(std::initializer_list<ToneEvent> events, uint64_t total) {
    const std::vector<ToneEvent> list(events);
    return render_events(list, total);
}

TEST(SquareWave, IntroIsFourTonesOf28800SamplesAtTheDividedFrequencies) {
    const std::vector<int16_t> out = render_timeline(intro_tones());
    const std::vector<Sound> sounds = analyse(out, tone_level);
    ASSERT_EQ(sounds.size(), 1u) << "the four tones follow each other without a gap";
    EXPECT_NEAR(sounds[0].onset, latency, 0.5);
    ASSERT_EQ(sounds[0].tones.size(), 4u);
    const uint16_t requested[] = {400, 600, 800, 1000};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(requested[i]);
        const analysis::Tone& tone = sounds[0].tones[i];
        // 600 ms at 48 samples per ms is 28800.
        EXPECT_NEAR(tone.length(), 28800, 1);
        EXPECT_NEAR(tone.hz, sounding_frequency(requested[i]), 0.05);
    }
    EXPECT_NEAR(sounds[0].offset - sounds[0].onset, 4 * 28800, 1);
}

TEST(SquareWave, ChirpIsFourTonesOf1680SamplesAfter35MsOfSilence) {
    const std::vector<int16_t> out = render_timeline(chirp_tones());
    const std::vector<Sound> sounds = analyse(out, tone_level);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_NEAR(sounds[0].onset - latency, 1680, 1) << "35 ms of silence before the first tone";
    // The measured onset marks only the crossing of half the level, so a faint ripple ahead of it
    // would go unnoticed; this demands exact zeros for the whole 35 ms.
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 1680, [](int16_t s) { return s == 0; }));
    ASSERT_EQ(sounds[0].tones.size(), 4u);
    const uint16_t requested[] = {7000, 5000, 3000, 1000};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(requested[i]);
        const analysis::Tone& tone = sounds[0].tones[i];
        EXPECT_NEAR(tone.length(), 1680, 1);
        // The divided frequency, not the requested one (7018 against 7000, 5013 against 5000).
        EXPECT_NEAR(tone.hz, sounding_frequency(requested[i]), 0.1);
    }
}

TEST(SquareWave, ClickIs240SamplesAt2001Hz) {
    const std::vector<int16_t> out = render_timeline(click_tones());
    const std::vector<Sound> sounds = analyse(out, tone_level);
    ASSERT_EQ(sounds.size(), 1u);
    ASSERT_EQ(sounds[0].tones.size(), 1u);
    EXPECT_NEAR(sounds[0].offset - sounds[0].onset, 240, 1);
    // At about 24 samples per period the click holds only some ten periods, so the pitch is fitted
    // over far fewer edges than in the intro and gets a wider tolerance.
    EXPECT_NEAR(sounds[0].tones[0].hz, 2001, 0.5);
}

TEST(SquareWave, HighestChirpToneHasNoAliasAboveMinus60Db) {
    const uint32_t hz = sounding_frequency(7000);
    ASSERT_EQ(hz, 7018u);
    const std::vector<int16_t> out = render({{0, hz}}, 48000);
    // Measuring from sample 8000 keeps the onset out of the spectrum; the 32768 samples read from
    // there end at 40768, inside the 48000 rendered.
    EXPECT_LT(analysis::worst_alias_db(out, 8000, hz), -60.0);

    // The same measure finds the aliases of a square wave with sharp edges.
    std::vector<int16_t> naive(48000);
    for (std::size_t i = 0; i < naive.size(); ++i) {
        // The integer division counts the half periods passed, and even ones are high. At 7018 Hz
        // a half period is 3.42 samples, so samples 0 to 3 are high and 4 to 6 low; this rounding
        // to whole samples is what makes the aliases.
        naive[i] = (i * 2 * hz / sample_rate) % 2 == 0 ? tone_level : -tone_level;
    }
    EXPECT_GT(analysis::worst_alias_db(naive, 8000, hz), -40.0);
}

TEST(SquareWave, OutputIsTheSameForEveryBlockSize) {
    // A whole credits run: hundreds of clicks and chirps, every kind of change.
    const std::vector<ToneEvent> events = to_events(credits_tones());
    // Must come before events.back(), which needs a non-empty list; it also keeps the comparison
    // from passing on a trivial timeline.
    ASSERT_GT(events.size(), 100u);
    const uint64_t total = events.back().at + 4800;
    const std::vector<int16_t> reference = render_events(events, total, 256);
    // One sample at a time, a size that does not divide the reference's 256, and one larger than
    // it: changes and edges fall at different places within the blocks each time.
    for (std::size_t block : {1, 17, 4096}) {
        SCOPED_TRACE(block);
        EXPECT_TRUE(render_events(events, total, block) == reference);
    }
}

TEST(SquareWave, StaysBelowAQuarterOfFullScaleAndSettlesToExactSilence) {
    const std::vector<ToneEvent> events = to_events(credits_tones());
    const uint64_t total = events.back().at + 4800;
    const std::vector<int16_t> out = render_events(events, total);
    const auto [low, high] = std::minmax_element(out.begin(), out.end());
    EXPECT_LE(*high, 32768 / 4);
    EXPECT_GE(*low, -32768 / 4);
    // After the last tone_off and the edge's ring-out, the output is zero: no offset is left.
    const std::size_t settled = events.back().at + 2 * SquareWave::half_kernel;
    ASSERT_EQ(events.back().hz, 0u);
    EXPECT_TRUE(std::all_of(out.begin() + settled, out.end(), [](int16_t s) { return s == 0; }));
}

TEST(SquareWave, ChangeStampedInThePastTakesEffectAtTheNextSample) {
    SquareWave wave;
    std::vector<int16_t> out(2000);
    // Moves the wave on to sample 500, which puts the stamps 100 and 200 below in the past while
    // 1100 is still to come.
    wave.render(out.data(), 500);
    const ToneEvent late[] = {{100, 1000}, {200, 0}, {1100, 0}};
    struct Source {
        std::span<const ToneEvent> events;
        std::size_t next = 0;
        const ToneEvent* peek() const { return next < events.size() ? &events[next] : nullptr; }
        void pop() { ++next; }
    } source{late};
    // Both late changes land on sample 500, the later one last: the tone never sounds.
    EXPECT_EQ(wave.render(out.data() + 500, 1500, source), 3u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));

    // The wave now stands at sample 2000, but out is refilled from its start, so the onset is
    // again measured from 0. The tone is never turned off: the zeros left in the second half of
    // out end it for the analyser.
    wave.change_now(1000);
    wave.render(out.data(), 1000);
    const std::vector<Sound> sounds = analyse(out, tone_level);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_NEAR(sounds[0].onset, latency, 0.5);
}

}  // namespace
}  // namespace vsf::sound
