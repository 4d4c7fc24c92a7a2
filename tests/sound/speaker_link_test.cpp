// The presenter's side of the speaker against a simulated device that renders in blocks on its
// own schedule: stamps from the logical clock, resync after idle stretches, silence, and a full
// queue.
#include "console/sound/speaker_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/sound/tone_analysis.h"
#include "tools/tone_wav/tone_render.h"

namespace vsf::sound {
namespace {

using analysis::analyse;

constexpr std::size_t block = 240;

// A device that renders blocks of the link whenever the wall clock is ahead of it, as a sound
// card's callback does, while the test plays the presenter on the same wall clock.
struct Rig {
    SpeakerLink link;
    std::vector<int16_t> out;
    double wall = 0;  // samples of real time since the device started

    void run_device() {
        while (static_cast<double>(out.size()) + block <= wall + block) {
            const std::size_t at = out.size();
            out.resize(at + block);
            link.render(out.data() + at, block);
        }
    }
    // A pause of the presenter: the logical clock moves by exactly ms, the real sleep by ms plus
    // some jitter.
    void pause(uint16_t ms, double jitter_samples) {
        link.advance(ms);
        wall += ms * 48.0 + jitter_samples;
        run_device();
    }
    // A blocking key read of ms, then the resync the backend does after it.
    void idle(uint32_t ms) {
        wall += ms * 48.0;
        run_device();
        link.resync();
    }
    void finish() {
        wall += 4800;
        run_device();
    }
};

TEST(SpeakerLink, TonesLastExactlyTheirPausesWhateverTheSleepsDo) {
    Rig rig;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(0, 48);  // up to 1 ms late per sleep
    rig.run_device();
    rig.link.resync();
    const uint16_t tones[] = {400, 600, 800, 1000};
    for (uint16_t hz : tones) {
        rig.link.set_tone(hz);
        rig.pause(600, jitter(random));
    }
    rig.link.set_tone(0);
    rig.finish();
    EXPECT_EQ(rig.link.late_resyncs(), 0u);
    const auto sounds = analyse(rig.out, tone_level);
    ASSERT_EQ(sounds.size(), 1u);
    ASSERT_EQ(sounds[0].tones.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(sounds[0].tones[i].length(), 28800, 1) << tones[i];
        EXPECT_NEAR(sounds[0].tones[i].hz, tones[i], 0.05);
    }
    // Sound starts no later than the margin after the picture asked for it.
    EXPECT_LE(sounds[0].onset - SquareWave::latency, SpeakerLink::default_margin + block);
}

TEST(SpeakerLink, AfterAKeyWaitTheClickIsStampedAMarginAheadOfTheDevice) {
    Rig rig;
    rig.link.set_tone(2001);
    rig.pause(5, 30);
    rig.link.set_tone(0);
    rig.idle(3000);  // the logical clock fell 3 s behind while the key read blocked
    const uint64_t device = rig.link.rendered();
    EXPECT_EQ(rig.link.logical_clock(), device + SpeakerLink::default_margin);
    rig.link.set_tone(2001);
    rig.pause(5, 30);
    rig.link.set_tone(0);
    rig.finish();
    const auto sounds = analyse(rig.out, tone_level);
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_NEAR(sounds[1].onset - SquareWave::latency,
                static_cast<double>(device + SpeakerLink::default_margin), 0.5);
    EXPECT_NEAR(sounds[1].offset - sounds[1].onset, 240, 1);
    EXPECT_EQ(rig.link.late_resyncs(), 0u);
}

TEST(SpeakerLink, ResyncNeverMovesTheClockBehindAQueuedChange) {
    SpeakerLink link;
    link.advance(100);  // nothing rendered yet: the clock is ahead of the device
    link.set_tone(1000);
    link.resync();
    EXPECT_EQ(link.logical_clock(), 4800u);
}

TEST(SpeakerLink, AChangeBehindTheDeviceMovesTheClockForward) {
    // The presenter fell behind the device (a sleep far too long): the change is stamped a
    // margin ahead of the device rather than played late.
    SpeakerLink link;
    std::vector<int16_t> out(48000);
    link.render(out.data(), 24000);
    link.set_tone(1000);
    EXPECT_EQ(link.late_resyncs(), 1u);
    EXPECT_EQ(link.logical_clock(), 24000 + SpeakerLink::default_margin);
    link.render(out.data() + 24000, 24000);
    const auto sounds = analyse(out, tone_level);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_NEAR(sounds[0].onset - SquareWave::latency, 24000.0 + SpeakerLink::default_margin, 0.5);
}

TEST(SpeakerLink, SilenceCutsASoundingToneWithinTheMargin) {
    // Ctrl-Z during the intro's first tone: the pause has already moved the logical clock
    // 600 ms on, but the tone stops a margin after the device's position.
    Rig rig;
    rig.link.resync();
    rig.link.set_tone(400);
    rig.link.advance(600);
    rig.wall += 4800;
    rig.run_device();
    const uint64_t device = rig.link.rendered();
    rig.link.silence();
    rig.finish();
    EXPECT_TRUE(rig.link.idle());
    const auto sounds = analyse(rig.out, tone_level);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_NEAR(sounds[0].offset - SquareWave::latency,
                static_cast<double>(device + SpeakerLink::default_margin), 1);
}

TEST(SpeakerLink, SilenceLetsTheClickOfTheQuittingKeyPlayOut) {
    Rig rig;
    rig.idle(1000);
    rig.link.set_tone(2001);
    rig.pause(5, 10);
    rig.link.set_tone(0);
    rig.link.silence();  // the exit right after the click
    rig.finish();
    const auto sounds = analyse(rig.out, tone_level);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_NEAR(sounds[0].offset - sounds[0].onset, 240, 1);
}

// A letter's chirp stamped ahead by pauses that the presenter sleeps through in one wait, ending
// in silence at the logical clock: plain silence() lets it all play out (the exit, once the
// pauses are over); silence with ahead_too (a stop 50 ms into them) cuts it where the rendering
// stands.
TEST(SpeakerLink, SilenceAheadTooCutsTheTonesOfPausesNotSleptYet) {
    for (const bool ahead_too : {false, true}) {
        SCOPED_TRACE(ahead_too ? "ahead too" : "plain");
        Rig rig;
        rig.link.resync();
        rig.link.advance(35);
        for (const uint32_t hz : {7018, 5013, 3005, 1000, 0}) {
            rig.link.set_tone(hz);
            if (hz != 0) rig.link.advance(35);
        }
        rig.wall += 50 * 48.0;
        rig.run_device();
        const uint64_t device = rig.link.rendered();
        rig.link.silence(ahead_too);
        rig.wall += 200 * 48.0;  // past the chirp's end
        rig.run_device();
        EXPECT_TRUE(rig.link.idle());
        const auto sounds = analyse(rig.out, tone_level);
        ASSERT_EQ(sounds.size(), 1u);
        if (ahead_too) {
            EXPECT_NEAR(sounds[0].offset - SquareWave::latency, static_cast<double>(device), 1);
        } else {
            EXPECT_EQ(sounds[0].tones.size(), 4u);
        }
    }
}

TEST(SpeakerLink, SilenceWithThePresenterFarAheadDropsWhatIsQueued) {
    // A device running far behind: the presenter's changes are still queued, and silence()
    // stops the sound where the device stands instead of playing them.
    SpeakerLink link;
    std::vector<int16_t> out(9600);
    link.set_tone(1000);
    link.advance(20);
    link.set_tone(3000);  // queued 960 samples later, not rendered yet
    link.render(out.data(), 2 * block);
    link.silence();
    link.render(out.data() + 2 * block, out.size() - 2 * block);
    const auto sounds = analyse(out, tone_level);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_NEAR(sounds[0].offset, 2 * block + SquareWave::latency, 1);
    ASSERT_EQ(sounds[0].tones.size(), 1u);
    EXPECT_NEAR(sounds[0].tones[0].hz, 1000, 1);
    EXPECT_TRUE(link.idle());
}

TEST(SpeakerLink, AFullQueueKeepsTheNewestChange) {
    SpeakerLink link;
    std::vector<int16_t> out(9600);
    // More changes than the queue holds, all at one instant: the last one must sound.
    for (std::size_t i = 0; i < 3 * SpeakerLink::queue_capacity; ++i) {
        link.set_tone(static_cast<uint32_t>(500 + i % 1000));
    }
    link.set_tone(1500);
    link.render(out.data(), 2 * block);  // takes the full queue
    link.advance(1);                     // publishes the kept change
    link.render(out.data() + 2 * block, out.size() - 2 * block);
    const auto sounds = analyse(out, tone_level);
    ASSERT_EQ(sounds.size(), 1u);
    ASSERT_FALSE(sounds[0].tones.empty());
    EXPECT_NEAR(sounds[0].tones.back().hz, 1500, 1);
}

TEST(SpeakerLink, ParksInALongSilenceAndWakesWithTheRenderingMovedOnByTheTimeParked) {
    // The audio thread renders up to a limit the test sets (so that it never passes a change
    // before the test has queued it) and parks when the link says so. Its clock is the samples
    // it has rendered; the test wakes it ten seconds of that clock later.
    constexpr int64_t ns_per_sample = 1000000000 / sample_rate;
    SpeakerLink link;
    std::atomic<uint64_t> limit{0};
    std::atomic<bool> done{false};
    std::vector<int16_t> out;
    out.reserve(200000);
    std::thread device([&] {
        std::array<int16_t, block> buffer{};
        while (!done.load(std::memory_order_acquire)) {
            if (link.ready_to_park()) {
                link.park(static_cast<int64_t>(link.rendered()) * ns_per_sample);
                continue;
            }
            if (link.rendered() + block > limit.load(std::memory_order_acquire)) {
                std::this_thread::yield();
                continue;
            }
            link.render(buffer.data(), block);
            out.insert(out.end(), buffer.begin(), buffer.end());
        }
    });
    const auto wait_for = [](const auto& condition) {
        for (int i = 0; i < 5000 && !condition(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    };

    link.resync();
    link.set_tone(1000);
    link.advance(100);
    link.set_tone(0);
    limit.store(link.logical_clock() + 10 * sample_rate);
    ASSERT_TRUE(wait_for([&] { return link.parked(); })) << "no park after the tone";
    const uint64_t parked_at = link.rendered();
    // The parking time of silence after the tone's end and its ring-out, to the block.
    EXPECT_NEAR(static_cast<double>(parked_at),
                static_cast<double>(SpeakerLink::default_margin + 4800 + SpeakerLink::park_after),
                2.0 * block);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(link.rendered(), parked_at) << "rendered while parked";

    // As the speaker does it: move on, stamp, wake.
    const int64_t later = static_cast<int64_t>(parked_at) * ns_per_sample + 10'000'000'000;
    link.move_on(later);
    EXPECT_TRUE(link.parked());
    EXPECT_EQ(link.rendered(), parked_at + 10 * sample_rate);
    link.resync();
    const uint64_t click_at = link.logical_clock();
    EXPECT_EQ(click_at, parked_at + 10 * sample_rate + SpeakerLink::default_margin);
    link.set_tone(2001);
    link.advance(5);
    link.set_tone(0);
    // The click's ring-out and some silence, short of the next park.
    limit.store(link.logical_clock() + SpeakerLink::park_after / 2);
    link.wake(later + 1'000'000);  // the position moved on stays
    EXPECT_FALSE(link.parked());
    ASSERT_TRUE(wait_for([&] { return link.rendered() + block > limit.load(); }));
    done.store(true, std::memory_order_release);
    link.stop_parking(0);
    device.join();

    EXPECT_EQ(link.late_resyncs(), 0u);
    const auto sounds = analyse(out, tone_level);
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_NEAR(sounds[0].offset - sounds[0].onset, 4800, 1);
    // The click sounds at its stamp, less the ten seconds that were never rendered, and whole.
    EXPECT_NEAR(sounds[1].onset - SquareWave::latency,
                static_cast<double>(click_at - 10 * sample_rate), 0.5);
    EXPECT_NEAR(sounds[1].offset - sounds[1].onset, 240, 1);
}

TEST(SpeakerLink, AudioThreadRendersExactlyWhatThePresenterQueued) {
    // The presenter plays a whole credits run into the link while another thread renders it,
    // held a little behind the logical clock as a device is; the output must be the offline
    // rendering of the same timeline, sample for sample.
    const std::vector<headless::ToneChange> tones = credits_tones();
    SpeakerLink link;
    std::atomic<uint64_t> safe{0};
    std::atomic<bool> done{false};
    std::vector<int16_t> out;
    out.reserve(tones.back().at_ms * 48 + 48000);
    std::thread device([&] {
        std::array<int16_t, block> buffer{};
        for (;;) {
            const bool last = done.load(std::memory_order_acquire);
            const uint64_t limit = safe.load(std::memory_order_acquire);
            while (out.size() + block + 2 * SpeakerLink::default_margin <= limit) {
                link.render(buffer.data(), block);
                out.insert(out.end(), buffer.begin(), buffer.end());
            }
            if (last) break;
            std::this_thread::yield();
        }
    });
    link.resync();  // as at start-up: the clock starts a margin ahead of the device
    const uint64_t start = link.logical_clock();
    uint32_t now = 0;
    for (const headless::ToneChange& change : tones) {
        for (; now < change.at_ms; now += std::min<uint32_t>(change.at_ms - now, 60000)) {
            link.advance(static_cast<uint16_t>(std::min<uint32_t>(change.at_ms - now, 60000)));
            safe.store(link.logical_clock(), std::memory_order_release);
        }
        link.set_tone(change.hz);
    }
    link.advance(1000);
    safe.store(link.logical_clock(), std::memory_order_release);
    done.store(true, std::memory_order_release);
    device.join();

    EXPECT_EQ(link.late_resyncs(), 0u);
    std::vector<ToneEvent> events = to_events(tones);
    for (ToneEvent& e : events) e.at += start;
    ASSERT_GT(out.size(), events.back().at);
    EXPECT_TRUE(render_events(events, out.size(), block) == out);
}

}  // namespace
}  // namespace vsf::sound
