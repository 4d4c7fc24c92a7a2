// The speaker model: the timer's square wave, rendered at 48 kHz with band-limited edges.
//
// Tone changes are stamped in whole samples. Each change takes effect at exactly its sample, so
// a tone of n milliseconds is exactly 48 * n samples whatever the audio block size, and the
// output depends only on the changes, never on how the rendering is cut into blocks. As on the
// timer, reprogramming restarts the wave at the start of its high half; silence is level zero.
//
// Every edge is a windowed-sinc step: the output is the ideal square wave, low-passed below the
// Nyquist frequency and then sampled, delayed by `latency` samples. No memory is allocated.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>

namespace vsf::sound {

inline constexpr uint32_t sample_rate = 48000;
inline constexpr uint32_t samples_per_ms = sample_rate / 1000;

// The level of the wave's high half; the low half is its negative. The band-limited edges
// overshoot by up to 27% (the 7 kHz chirp tone keeps little beyond its fundamental and third
// harmonic), so the peaks stay below 7700, under a quarter of full scale (8192).
inline constexpr int32_t tone_level = 6000;

// One change of the speaker: from sample `at` on it sounds hz (0: silent).
struct ToneEvent {
    uint64_t at = 0;
    uint32_t hz = 0;
    friend constexpr bool operator==(ToneEvent, ToneEvent) = default;
};

// A source of tone changes in stamp order: peek() gives the oldest (nullptr when none), pop()
// removes it. The renderer takes a change once its stamp is due.
template <typename S>
concept ToneSource = requires(S& s) {
    { s.peek() } -> std::same_as<const ToneEvent*>;
    s.pop();
};

// No changes at all.
struct NoTones {
    const ToneEvent* peek() const { return nullptr; }
    void pop() {}
};

class SquareWave {
  public:
    // Half the length of an edge's step, in samples; the output lags the ideal wave by as much.
    static constexpr int half_kernel = 32;
    static constexpr uint64_t latency = half_kernel;

    SquareWave();

    // Renders the next frames samples, taking the changes from source as they fall due. A change
    // stamped before the next sample (it came late) takes effect at the next sample. Returns how
    // many changes were taken.
    template <ToneSource Source>
    std::size_t render(int16_t* out, std::size_t frames, Source& source);
    std::size_t render(int16_t* out, std::size_t frames) {
        NoTones none;
        return render(out, frames, none);
    }

    // Sets the tone from the next sample on, as a change stamped then.
    void change_now(uint32_t hz);
    // Samples rendered so far: the stamp of the next sample.
    uint64_t position() const { return next_; }
    // Silent, and nothing of an earlier edge left to play out.
    bool quiet() const { return level_ == 0 && hz_ == 0 && next_ >= settled_at_; }
    // The tone sounding at the input side (0 when silent).
    uint32_t hz() const { return hz_; }

  private:
    static constexpr int kernel_length = 2 * half_kernel;
    static constexpr std::size_t ring_size = 128;  // a power of two above kernel_length
    static_assert(ring_size > kernel_length);

    void apply(uint32_t hz);
    void step(uint64_t first, double phase, int32_t delta);
    void schedule_edge();
    int16_t emit();

    uint64_t next_ = 0;  // stamp of the next output sample
    // The tone: started at start_ with frequency hz_; edge number edge_ is next, at
    // start_ + edge_ * 24000 / hz_ samples, which falls due at sample edge_due_.
    uint32_t hz_ = 0;
    uint64_t start_ = 0;
    uint64_t edge_ = 0;
    uint64_t edge_due_ = 0;
    double edge_phase_ = 0;  // edge_due_ minus the edge's exact time, in [0, 1)
    int32_t level_ = 0;      // level of the ideal wave after the last edge
    int32_t settled_ = 0;    // sum of the steps that have fully played out
    uint64_t settled_at_ = 0;
    std::array<float, ring_size> ring_{};           // the steps still ringing, by output sample
    std::array<int32_t, ring_size> settle_ring_{};  // steps that complete at that sample
};

template <ToneSource Source>
std::size_t SquareWave::render(int16_t* out, std::size_t frames, Source& source) {
    std::size_t taken = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        // Everything with a time up to this sample: an edge strictly before it first, then a
        // change at it (which restarts the wave, so it replaces an edge at the same time).
        for (;;) {
            const bool edge_due =
                hz_ != 0 && edge_due_ <= next_ && (edge_phase_ > 0 || edge_due_ < next_);
            if (edge_due) {
                level_ = -level_;
                step(edge_due_, edge_phase_, 2 * level_);
                ++edge_;
                schedule_edge();
                continue;
            }
            const ToneEvent* event = source.peek();
            if (event != nullptr && event->at <= next_) {
                apply(event->hz);
                source.pop();
                ++taken;
                continue;
            }
            if (hz_ != 0 && edge_due_ == next_) {
                level_ = -level_;
                step(edge_due_, 0.0, 2 * level_);
                ++edge_;
                schedule_edge();
                continue;
            }
            break;
        }
        out[i] = emit();
    }
    return taken;
}

}  // namespace vsf::sound
