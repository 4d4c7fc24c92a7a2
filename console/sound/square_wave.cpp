#include "console/sound/square_wave.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(_MSC_VER) && !defined(__clang__) && (defined(_M_X64) || defined(_M_IX86))
#include <xmmintrin.h>
#endif

namespace vsf::sound {
namespace {

// A hint that the cache line at p is read soon; nothing where the compiler gives no such hint.
inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
    _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
#else
    static_cast<void>(p);
#endif
}

// The step response of a Kaiser-windowed sinc low-pass, tabulated at `steps` points per sample
// over [-half_kernel, half_kernel]; linear interpolation between them is good to about -100 dB.
// Cut-off 0.44 of the sample rate (21.1 kHz), with a window that holds the stop band below
// -80 dB from about 23 kHz on. Built once, on first use (about 1.5 ms).
constexpr int steps = 256;
constexpr int kernel_length = 2 * SquareWave::half_kernel;
constexpr int table_points = kernel_length * steps + 1;
constexpr int middle = table_points / 2;
constexpr double cutoff = 0.44;
constexpr double beta = 8.0;

double bessel_i0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 64; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

double impulse(double x) {
    const double half = SquareWave::half_kernel;
    const double r = x / half;
    if (r <= -1.0 || r >= 1.0) return 0.0;
    const double window = bessel_i0(beta * std::sqrt(1.0 - r * r)) / bessel_i0(beta);
    const double arg = 2.0 * cutoff * x;
    const double sinc =
        arg == 0.0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
    return 2.0 * cutoff * sinc * window;
}

// The table by sub-sample offset: row w holds the step response at j + w / steps -
// half_kernel for the kernel_length taps j, so that an edge reads two neighbouring rows from
// end to end. Row `steps` repeats row 0 one tap on.
struct StepTable {
    std::array<std::array<float, kernel_length>, steps + 1> row;

    // Point i of the response, at i / steps - half_kernel.
    void set(int i, float v) {
        const int j = i / steps;
        const int w = i % steps;
        if (j < kernel_length) row[w][j] = v;
        if (w == 0 && j > 0) row[steps][j - 1] = v;
    }
};

StepTable table;
// The running integral while the table is built: static, as it is 64 KB.
std::array<double, middle + 1> integral;

const StepTable& build_table() {
    // Simpson's rule over pairs of table intervals on the first half (the impulse is even, so
    // the second half mirrors it), then scaled to end at exactly 1: an edge crosses half height
    // at its own time.
    const double dx = 1.0 / steps;
    integral[0] = 0.0;
    double previous = impulse(-SquareWave::half_kernel);
    for (int i = 1; i <= middle; ++i) {
        const double a = -SquareWave::half_kernel + (i - 1) * dx;
        const double next = impulse(a + dx);
        integral[i] = integral[i - 1] + dx / 6.0 * (previous + 4.0 * impulse(a + dx / 2) + next);
        previous = next;
    }
    const double total = 2.0 * integral[middle];
    for (int i = 0; i <= middle; ++i) {
        table.set(i, static_cast<float>(integral[i] / total));
        table.set(table_points - 1 - i, static_cast<float>(1.0 - integral[i] / total));
    }
    return table;
}

const StepTable& step_table() {
    static const StepTable& built = build_table();
    return built;
}

// As std::lround, then held to the 16-bit range. value + 0.5 is exact in double for every
// float below 2^24, so truncating it rounds halves away from zero.
int16_t to_sample(float value) {
    const double v = value;
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    return static_cast<int16_t>(static_cast<int32_t>(v + (v < 0 ? -0.5 : 0.5)));
}

// ring[j] += height * (low[j] + (high[j] - low[j]) * frac) for the kernel_length taps: the
// table's two rows interpolated, as one pass the compiler turns into vector operations.
void add_step(float* __restrict ring, const float* __restrict low, const float* __restrict high,
              float height, float frac) {
    for (int j = 0; j < kernel_length; ++j) {
        ring[j] += height * (low[j] + (high[j] - low[j]) * frac);
    }
}

}  // namespace

SquareWave::SquareWave() {
    step_table();
}

void SquareWave::change_now(uint32_t hz) {
    apply(hz);
}

void SquareWave::skip(uint64_t samples) {
    if (quiet()) next_ += samples;
}

void SquareWave::apply(uint32_t hz) {
    // The change lands on the next sample: reprogramming the timer starts the high half at once,
    // and silence is level zero.
    const int32_t target = hz == 0 ? 0 : tone_level;
    if (target != level_) step(0.0, target - level_);
    level_ = target;
    hz_ = hz;
    if (hz != 0) {
        start_ = next_;
        edge_ = 1;
        half_whole_ = (sample_rate / 2) / hz;
        half_rest_ = (sample_rate / 2) % hz;
        edge_whole_ = half_whole_;
        edge_rest_ = half_rest_;
        schedule_edge();
    }
}

void SquareWave::edge(double phase) {
    level_ = -level_;
    step(phase, 2 * level_);
    ++edge_;
    // Edge k lies at start + k * 24000 / hz samples: half periods of the tone, exactly.
    edge_whole_ += half_whole_;
    edge_rest_ += half_rest_;
    if (edge_rest_ >= hz_) {
        edge_rest_ -= hz_;
        ++edge_whole_;
    }
    schedule_edge();
}

void SquareWave::schedule_edge() {
    if (edge_rest_ == 0) {
        edge_due_ = start_ + edge_whole_;
        edge_phase_ = 0.0;
    } else {
        edge_due_ = start_ + edge_whole_ + 1;
        edge_phase_ = static_cast<double>(hz_ - edge_rest_) / hz_;
    }
}

std::size_t SquareWave::slide() {
    std::size_t offset = next_ - window_start_;
    if (offset <= slide_at) return offset;
    // What rings from the next sample on moves to the window's start; the rest is zero. Past
    // the window's end nothing rings at all.
    if (offset < window_size) {
        const std::size_t live = window_size - offset;
        std::memmove(ringing_.data(), ringing_.data() + offset, live * sizeof(float));
        std::memmove(settling_.data(), settling_.data() + offset, live * sizeof(int32_t));
        std::fill(ringing_.begin() + static_cast<std::ptrdiff_t>(live), ringing_.end(), 0.0f);
        std::fill(settling_.begin() + static_cast<std::ptrdiff_t>(live), settling_.end(), 0);
    } else {
        ringing_.fill(0.0f);
        settling_.fill(0);
    }
    window_start_ = next_;
    return 0;
}

void SquareWave::prefetch_edges(std::size_t frames) const {
    // The table rows of the edges due in the next frames samples, asked for all at once: the
    // audio callback finds them out of the caches after its sleep, and waiting for each edge's
    // rows in turn would cost more than the edges themselves. A change meanwhile makes some of
    // them useless, and nothing else.
    if (hz_ == 0) return;
    const StepTable& t = step_table();
    uint64_t whole = edge_whole_;
    uint32_t rest = edge_rest_;
    for (;;) {
        const uint64_t due = start_ + whole + (rest != 0 ? 1 : 0);
        if (due >= next_ + frames) break;
        const auto row = rest == 0 ? 0 : static_cast<int>(uint64_t{hz_ - rest} * steps / hz_);
        const char* first = reinterpret_cast<const char*>(t.row[row].data());
        for (std::size_t at = 0; at < 2 * sizeof t.row[0]; at += 64) {
            prefetch(first + at);
        }
        whole += half_whole_;
        rest += half_rest_;
        if (rest >= hz_) {
            rest -= hz_;
            ++whole;
        }
    }
}

void SquareWave::step(double phase, int32_t delta) {
    // A step at time next_ - phase shows from the next sample on, as the table's response
    // shifted by the latency; from kernel_length samples later it has settled at its full
    // height.
    const std::size_t offset = slide();
    const StepTable& t = step_table();
    const double pos = phase * steps;
    const int whole = static_cast<int>(pos);
    const float frac = static_cast<float>(pos - whole);
    const float height = static_cast<float>(delta);
    add_step(ringing_.data() + offset, t.row[whole].data(), t.row[whole + 1].data(), height, frac);
    // Counted in the level from the sample after its last tap on.
    settling_[offset + kernel_length - 1] += delta;
    settled_at_ = std::max(settled_at_, next_ + kernel_length);
}

void SquareWave::emit(int16_t* out, std::size_t n) {
    while (n > 0) {
        if (next_ >= settled_at_) {
            // Nothing rings: the level holds, silence included.
            std::fill_n(out, n, to_sample(static_cast<float>(settled_)));
            next_ += n;
            return;
        }
        const std::size_t offset = slide();
        const auto run = static_cast<std::size_t>(std::min<uint64_t>(n, settled_at_ - next_));
        const float* ring = ringing_.data() + offset;
        const int32_t* settle = settling_.data() + offset;
        int32_t settled = settled_;
        for (std::size_t k = 0; k < run; ++k) {
            out[k] = to_sample(static_cast<float>(settled) + ring[k]);
            settled += settle[k];
        }
        settled_ = settled;
        next_ += run;
        out += run;
        n -= run;
    }
}

}  // namespace vsf::sound
