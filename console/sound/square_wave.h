// The speaker model: the timer's square wave, rendered at 48 kHz with band-limited edges.
//
// Tone changes are stamped in whole samples. Each change takes effect at exactly its sample, so
// a tone of n milliseconds is exactly 48 * n samples whatever the audio block size, and the
// output depends only on the changes, never on how the rendering is cut into blocks. As on the
// timer, reprogramming restarts the wave at the start of its high half; silence is level zero.
//
// Every edge is a windowed-sinc step: the output is the ideal square wave, low-passed below the
// Nyquist frequency and then sampled, delayed by `latency` samples. No memory is allocated, and
// nothing large lives on the stack: the step's table is built once into static storage.
//
// The cost follows what happens: an edge adds its 64-sample step in one pass over a table row,
// the samples between edges and changes come out in one run, and where nothing rings (silence,
// or a level held) they are a plain fill.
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
    // Moves on by samples of silence without rendering them, as if render() had produced them
    // (zeros): for a device that stopped asking for samples in a long silence. Only while
    // quiet(); otherwise it does nothing.
    void skip(uint64_t samples);
    // Samples rendered so far: the stamp of the next sample.
    uint64_t position() const { return next_; }
    // Silent, and nothing of an earlier edge left to play out.
    bool quiet() const { return level_ == 0 && hz_ == 0 && next_ >= settled_at_; }
    // The tone sounding at the input side (0 when silent).
    uint32_t hz() const { return hz_; }

  private:
    static constexpr int kernel_length = 2 * half_kernel;
    // The steps still ringing are kept in a window of samples from window_start_ on. A step
    // always starts at the next sample, and the window slides up to it once it lies more than
    // slide_at samples in, so a step's kernel_length samples and its settling always fit.
    static constexpr std::size_t window_size = 256;
    static constexpr std::size_t slide_at = window_size - 2 * kernel_length;
    static_assert(slide_at + kernel_length < window_size);

    void apply(uint32_t hz);
    void edge(double phase);
    void step(double phase, int32_t delta);
    void schedule_edge();
    std::size_t slide();
    void emit(int16_t* out, std::size_t n);
    void prefetch_edges(std::size_t frames) const;

    uint64_t next_ = 0;  // stamp of the next output sample
    // The tone: started at start_ with frequency hz_; edge number edge_ is next, at
    // start_ + edge_ * 24000 / hz_ samples (edge_whole_ + edge_rest_ / hz_ after the start),
    // which falls due at sample edge_due_.
    uint32_t hz_ = 0;
    uint64_t start_ = 0;
    uint64_t edge_ = 0;
    uint64_t edge_whole_ = 0;
    uint32_t edge_rest_ = 0;
    uint64_t half_whole_ = 0;  // 24000 / hz_: a half period, whole samples and the rest
    uint32_t half_rest_ = 0;
    uint64_t edge_due_ = 0;
    double edge_phase_ = 0;  // edge_due_ minus the edge's exact time, in [0, 1)
    int32_t level_ = 0;      // level of the ideal wave after the last edge
    int32_t settled_ = 0;    // sum of the steps that have fully played out
    uint64_t settled_at_ = 0;
    uint64_t window_start_ = 0;
    std::array<float, window_size> ringing_{};     // the steps' ringing, by output sample
    std::array<int32_t, window_size> settling_{};  // steps that complete after that sample
};

template <ToneSource Source>
std::size_t SquareWave::render(int16_t* out, std::size_t frames, Source& source) {
    std::size_t taken = 0;
    std::size_t done = 0;
    prefetch_edges(frames);
    while (done < frames) {
        // Everything with a time up to the next sample: an edge strictly before it first, then
        // a change at it (which restarts the wave, so it replaces an edge at the same time).
        for (;;) {
            const bool edge_due =
                hz_ != 0 && edge_due_ <= next_ && (edge_phase_ > 0 || edge_due_ < next_);
            if (edge_due) {
                edge(edge_phase_);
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
                edge(0.0);
                continue;
            }
            break;
        }
        // Nothing happens before the next edge or the next change: the samples up to there in
        // one run.
        uint64_t until = next_ + (frames - done);
        if (hz_ != 0 && edge_due_ < until) until = edge_due_;
        const ToneEvent* event = source.peek();
        if (event != nullptr && event->at < until) until = event->at;
        const auto run = static_cast<std::size_t>(until - next_);
        emit(out + done, run);
        done += run;
    }
    return taken;
}

}  // namespace vsf::sound
