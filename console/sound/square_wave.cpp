#include "console/sound/square_wave.h"

#include <cmath>
#include <numbers>

namespace vsf::sound {
namespace {

// The step response of a Kaiser-windowed sinc low-pass, tabulated at `steps` points per sample
// over [-half_kernel, half_kernel]; linear interpolation between them is good to about -100 dB.
// Cut-off 0.44 of the sample rate (21.1 kHz), with a window that holds the stop band below
// -80 dB from about 23 kHz on. Built once, on first use (about 1.5 ms).
constexpr int steps = 256;
constexpr int table_points = 2 * SquareWave::half_kernel * steps + 1;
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

struct StepTable {
    std::array<float, table_points> value{};

    StepTable() {
        // Simpson's rule over pairs of table intervals on the first half (the impulse is even,
        // so the second half mirrors it), then scaled to end at exactly 1: an edge crosses half
        // height at its own time.
        constexpr int middle = table_points / 2;
        const double dx = 1.0 / steps;
        std::array<double, middle + 1> s{};
        double previous = impulse(-SquareWave::half_kernel);
        for (int i = 1; i <= middle; ++i) {
            const double a = -SquareWave::half_kernel + (i - 1) * dx;
            const double next = impulse(a + dx);
            s[i] = s[i - 1] + dx / 6.0 * (previous + 4.0 * impulse(a + dx / 2) + next);
            previous = next;
        }
        const double total = 2.0 * s[middle];
        for (int i = 0; i <= middle; ++i) {
            value[i] = static_cast<float>(s[i] / total);
            value[table_points - 1 - i] = static_cast<float>(1.0 - s[i] / total);
        }
    }

    // The step response at j + phase - half_kernel, j in [0, kernel_length), phase in [0, 1).
    float at(int j, double phase) const {
        const double pos = phase * steps;
        const int whole = static_cast<int>(pos);
        const float frac = static_cast<float>(pos - whole);
        const int i = j * steps + whole;
        return value[i] + (value[i + 1] - value[i]) * frac;
    }
};

const StepTable& step_table() {
    static const StepTable table;
    return table;
}

}  // namespace

SquareWave::SquareWave() {
    step_table();
}

void SquareWave::change_now(uint32_t hz) {
    apply(hz);
}

void SquareWave::apply(uint32_t hz) {
    // The change lands on the next sample: reprogramming the timer starts the high half at once,
    // and silence is level zero.
    const int32_t target = hz == 0 ? 0 : tone_level;
    if (target != level_) step(next_, 0.0, target - level_);
    level_ = target;
    hz_ = hz;
    if (hz != 0) {
        start_ = next_;
        edge_ = 1;
        schedule_edge();
    }
}

void SquareWave::schedule_edge() {
    // Edge k lies at start + k * 24000 / hz samples: half periods of the tone, exactly.
    const uint64_t numerator = edge_ * (sample_rate / 2);
    const uint64_t whole = numerator / hz_;
    const uint64_t rest = numerator % hz_;
    if (rest == 0) {
        edge_due_ = start_ + whole;
        edge_phase_ = 0.0;
    } else {
        edge_due_ = start_ + whole + 1;
        edge_phase_ = static_cast<double>(hz_ - rest) / hz_;
    }
}

void SquareWave::step(uint64_t first, double phase, int32_t delta) {
    // A step at time first - phase shows from output sample first on, as the table's response
    // shifted by the latency; from first + kernel_length it has settled at its full height.
    const StepTable& table = step_table();
    const float height = static_cast<float>(delta);
    for (int j = 0; j < kernel_length; ++j) {
        ring_[(first + j) % ring_size] += height * table.at(j, phase);
    }
    settle_ring_[(first + kernel_length) % ring_size] += delta;
    if (first + kernel_length > settled_at_) settled_at_ = first + kernel_length;
}

int16_t SquareWave::emit() {
    const std::size_t slot = next_ % ring_size;
    int32_t settle = settle_ring_[slot];
    settle_ring_[slot] = 0;
    settled_ += settle;
    const float value = static_cast<float>(settled_) + ring_[slot];
    ring_[slot] = 0.0f;
    ++next_;
    const long rounded = std::lround(value);
    if (rounded > 32767) return 32767;
    if (rounded < -32768) return -32768;
    return static_cast<int16_t>(rounded);
}

}  // namespace vsf::sound
