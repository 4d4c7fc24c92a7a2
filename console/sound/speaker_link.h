// The link between the presenter's thread and the audio callback.
//
// The presenter stamps each tone change on a logical clock that pauses advance by exactly their
// length and pushes it into a lock-free single-producer, single-consumer queue; the audio
// callback takes the changes as the rendering reaches their stamps. After an idle stretch the
// logical clock is brought back to the rendering position plus a small margin. All presenter
// side calls come from the presenter's one thread. Fixed storage only: nothing is allocated
// once the link exists.
//
// In a long silence the audio thread may park: it blocks in the callback, so that the device
// asks for nothing and the thread costs nothing, until the presenter's next set_tone or resync
// wakes it. The samples the device did not ask for meanwhile count as rendered silence: on
// waking, the rendering moves on to where it would stand had it run all along (from the time
// parked, on the caller's clock), so changes stamped after waking keep their places.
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
    // How far ahead of the rendering position new changes are stamped after an idle stretch,
    // where no blocks are noted: one and a half blocks of 240 frames (7.5 ms). With blocks
    // noted, the device's side gives a margin of its own, ahead of the device's clock.
    static constexpr uint64_t default_margin = 360;

    explicit SpeakerLink(uint64_t margin = default_margin) : margin_(margin) {}
    SpeakerLink(const SpeakerLink&) = delete;
    SpeakerLink& operator=(const SpeakerLink&) = delete;

    // Presenter side (one thread).
    // The time of the presenter's calls that follow (ns on the clock that note_block() gets):
    // with blocks noted, where a change can still be placed is read from the device's clock at
    // that time, not from the rendering position, which moves a whole block at a time.
    void set_time(int64_t now_ns) { now_ns_ = now_ns; }
    void set_tone(uint32_t hz);
    void advance(uint16_t ms);
    void resync();
    // Silent from the presenter's now on: a sounding tone stops where a change stamped now
    // would land (no later than the margin ahead of the rendering), what was due before that
    // still plays (the click before an exit), and nothing queued after it sounds. ahead_too:
    // the logical clock runs ahead of the present (pauses not slept yet), so that changes
    // stamped past the margin are cut as well, even when the speaker is off at the logical now.
    void silence(bool ahead_too = false);
    uint64_t logical_clock() const { return logical_; }
    // Changes stamped behind the rendering position, which moved the logical clock forward.
    uint64_t late_resyncs() const { return late_resyncs_; }

    // Audio side (one thread): renders the next frames. Returns how many changes took effect.
    std::size_t render(int16_t* out, std::size_t frames);
    // Audio side, before render(): a block of frames is asked for at now_ns. From then on the
    // device's clock is taken to run from the block's end at the sample rate; a change stamped
    // at or past it is rendered in a later block at its exact sample, and as the clock runs
    // smoothly, a change stamped after an idle stretch lies the same time ahead of its call
    // wherever in the device's period the call falls.
    void note_block(std::size_t frames, int64_t now_ns);
    // Audio side: the stamp of the last change render() took.
    uint64_t last_taken_at() const { return last_taken_at_; }
    // Rendering position: samples rendered so far, the parked time included. Safe from either
    // side.
    uint64_t rendered() const {
        const uint64_t skip = skip_to_.load(std::memory_order_acquire);
        const uint64_t done = rendered_.load(std::memory_order_acquire);
        return skip > done ? skip : done;
    }
    // The rendering is silent and nothing is left to play out.
    bool quiet() const { return quiet_.load(std::memory_order_acquire); }
    // Quiet, with no change queued: nothing more will sound until the next set_tone. Presenter
    // side.
    bool idle() const {
        return !has_pending_ && quiet() &&
               read_.load(std::memory_order_acquire) == write_.load(std::memory_order_relaxed);
    }

    // Parking. How long the rendering must have been quiet, with nothing queued, before the
    // audio thread may park: 200 ms, longer than the gaps between the chirps of one handle and
    // between keys typed one after another, so that those keep the device running; a key wait,
    // a hold of the credits or the gap between two members soon costs nothing.
    static constexpr uint64_t park_after = sample_rate / 5;
    // Audio side: the rendering has been quiet for park_after samples with nothing queued.
    bool ready_to_park() const;
    // Audio side: parks (when still ready to) at now_ns on the caller's clock, and returns once
    // woken; returns whether it parked.
    bool park(int64_t now_ns);
    // Presenter side, while the audio thread is parked (else nothing): moves the rendering
    // position on to where it would stand at now_ns (the same clock) had the device gone on, so
    // that the changes stamped next keep their places. The thread stays parked.
    void move_on(int64_t now_ns);
    // Presenter side: wakes a parked audio thread, the rendering moved on to now_ns unless
    // move_on did so since it parked. The speaker's set_tone and resync move on first, stamp,
    // and then wake, so that the first block after the park finds the change queued.
    void wake(int64_t now_ns);
    // Presenter side: wakes the audio thread for good, before the device closes.
    void stop_parking(int64_t now_ns);
    bool parked() const { return parked_.load(std::memory_order_seq_cst) != 0; }
    // Times the audio thread parked. Safe from either side.
    uint64_t parks() const { return parks_.load(std::memory_order_relaxed); }

  private:
    // The consumer's view of the queue, as the renderer's tone source.
    struct Reader {
        SpeakerLink& link;
        const ToneEvent* peek() const;
        void pop();
    };

    uint64_t moved_on(int64_t now_ns) const;
    // Where a change can be placed now: the rendering position, or the device's clock where
    // blocks are noted.
    uint64_t device() const;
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
    // Parking: the flag the audio thread waits on (1 while parked), where and when it parked,
    // and where the presenter's wake put the rendering.
    alignas(64) std::atomic<int> parked_{0};
    std::atomic<bool> no_parking_{false};
    std::atomic<uint64_t> park_position_{0};
    std::atomic<int64_t> park_ns_{0};
    std::atomic<uint64_t> skip_to_{0};
    std::atomic<uint64_t> parks_{0};
    // The block last asked for: its end and when (a sequence count, odd while it changes).
    alignas(64) std::atomic<uint64_t> block_sequence_{0};
    std::atomic<uint64_t> block_end_{0};
    std::atomic<int64_t> block_ns_{0};

    // Presenter only.
    uint64_t logical_ = 0;
    uint64_t last_stamp_ = 0;
    uint32_t last_hz_ = 0;
    ToneEvent pending_{};  // a change the full queue could not take yet
    bool has_pending_ = false;
    uint64_t late_resyncs_ = 0;
    int64_t now_ns_ = 0;

    // Callback only.
    SquareWave wave_;
    uint64_t dropped_to_ = 0;
    uint64_t quiet_for_ = 0;  // samples rendered quiet since the last sound or wake
    uint64_t last_taken_at_ = 0;
};

}  // namespace vsf::sound
