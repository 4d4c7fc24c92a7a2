// The link between the presenter's thread and the audio callback.
//
// The presenter stamps each tone change on a logical clock that pauses advance by exactly their
// length and pushes it into a lock-free single-producer, single-consumer queue; the audio
// callback takes the changes as the rendering reaches their stamps. After an idle stretch the
// logical clock is brought back to the rendering position plus a small margin. All presenter
// side calls come from the presenter's one thread. Fixed storage only: nothing is allocated
// once the link exists.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "console/sound/square_wave.h"

namespace vsf::sound {

class SpeakerLink {
  public:
    static constexpr std::size_t queue_capacity = 1024;  // a power of two
    // How far ahead of the rendering position new changes are stamped after an idle stretch:
    // one and a half blocks of 240 frames (7.5 ms).
    static constexpr uint64_t default_margin = 360;

    explicit SpeakerLink(uint64_t margin = default_margin) : margin_(margin) {}
    SpeakerLink(const SpeakerLink&) = delete;
    SpeakerLink& operator=(const SpeakerLink&) = delete;

    // Presenter side (one thread).
    void set_tone(uint32_t hz);
    void advance(uint16_t ms);
    void resync();
    // Silent from the presenter's now on: a sounding tone stops where a change stamped now
    // would land (no later than the margin ahead of the rendering), what was due before that
    // still plays (the click before an exit), and nothing queued after it sounds.
    void silence();
    uint64_t logical_clock() const { return logical_; }
    // Changes stamped behind the rendering position, which moved the logical clock forward.
    uint64_t late_resyncs() const { return late_resyncs_; }

    // Audio side (one thread): renders the next frames. Returns how many changes took effect.
    std::size_t render(int16_t* out, std::size_t frames);
    // Rendering position: samples rendered so far. Safe from either side.
    uint64_t rendered() const { return rendered_.load(std::memory_order_acquire); }
    // The rendering is silent and nothing is left to play out.
    bool quiet() const { return quiet_.load(std::memory_order_acquire); }
    // Quiet, with no change queued: nothing more will sound until the next set_tone. Presenter
    // side.
    bool idle() const {
        return !has_pending_ && quiet() &&
               read_.load(std::memory_order_acquire) == write_.load(std::memory_order_relaxed);
    }

  private:
    // The consumer's view of the queue, as the renderer's tone source.
    struct Reader {
        SpeakerLink& link;
        const ToneEvent* peek() const;
        void pop();
    };

    bool publish(ToneEvent event);
    void publish_pending();
    void catch_up(uint32_t hz);

    uint64_t margin_;
    std::array<ToneEvent, queue_capacity> slots_{};
    alignas(64) std::atomic<uint64_t> write_{0};        // written by the presenter
    alignas(64) std::atomic<uint64_t> read_{0};         // written by the callback
    alignas(64) std::atomic<uint64_t> drop_before_{0};  // silence() on a full queue: skip to it
    std::atomic<uint64_t> rendered_{0};
    std::atomic<bool> quiet_{true};

    // Presenter only.
    uint64_t logical_ = 0;
    uint64_t last_stamp_ = 0;
    uint32_t last_hz_ = 0;
    ToneEvent pending_{};  // a change the full queue could not take yet
    bool has_pending_ = false;
    uint64_t late_resyncs_ = 0;

    // Callback only.
    SquareWave wave_;
    uint64_t dropped_to_ = 0;
};

}  // namespace vsf::sound
