/*
 * Recovers from 16-bit samples when each sound starts and stops and which tones it holds, and
 * separately measures how strong the aliases of a square wave are. analyse walks the samples once,
 * collecting the edges of a sound until a long enough silence closes it, then hands them to
 * segment, which groups evenly spaced edges into tones. Positions are in samples at 48000 Hz and
 * are interpolated between samples, which lets tests ask for tolerances below one sample.
 * worst_alias_db shares none of this and works on a windowed spectrum instead.
 */
#include "tests/sound/tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <utility>

namespace vsf::sound::analysis {

// Deletes the file once read, so a second call on the same path finds nothing. A file that cannot
// be opened gives an empty vector, an odd last byte is dropped, and samples are taken in the
// machine's own byte order.
std::vector<int16_t> read_raw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::remove(path.c_str());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

namespace {

constexpr double sample_rate = 48000.0;
// A stretch this long below half the level is silence: a sounding square wave dips below it
// only for a sample or two around each edge.
constexpr std::size_t silence_run = 32;

struct Edge {
    double at;
    bool rising;
};

// Where the line through (i - 1, a) and (i, b) crosses value.
double cross(std::size_t i, double a, double b, double value) {
    // With a = 0, b = 100, value = 25 and i = 10 this gives 9.25. The two samples must differ, or
    // the division has a zero divisor.
    return static_cast<double>(i - 1) + (value - a) / (b - a);
}

// The last zero crossing at or before sample i, falling or rising, looking back no further
// than limit.
double zero_before(std::span<const int16_t> s, std::size_t i, std::size_t limit, bool falling) {
    for (std::size_t j = i; j > limit; --j) {
        // Negating the samples turns a rising crossing into a falling one, so a single test below
        // serves both directions.
        const double a = falling ? s[j - 1] : -s[j - 1];
        const double b = falling ? s[j] : -s[j];
        if (a > 0 && b <= 0) return b == 0 ? static_cast<double>(j) : cross(j, a, b, 0);
    }
    // No crossing was found down to limit: the edge is placed at sample i itself.
    return static_cast<double>(i);
}

std::vector<Tone> segment(const std::vector<Edge>& edges, double offset) {
    // Runs of half periods that agree with the run's mean; a run of at least two half periods
    // is a tone. Half periods between runs are the cut-off halves where a tone changed.
    std::vector<Tone> tones;
    std::size_t i = 0;
    // Two half periods take three edges, so fewer than that left cannot form a tone.
    while (i + 2 < edges.size()) {
        std::size_t j = i + 1;
        double sum = edges[j].at - edges[i].at;
        while (j + 1 < edges.size()) {
            const double d = edges[j + 1].at - edges[j].at;
            const double mean = sum / static_cast<double>(j - i);
            // The allowance grows with the period: 0.32 samples for the 24-sample half period of
            // 1000 Hz. A wider one could merge neighbouring tones, a narrower one could split a
            // tone over small errors in the interpolated edges.
            if (std::abs(d - mean) > 0.2 + 0.005 * mean) break;
            sum += d;
            ++j;
        }
        if (j - i < 2) {
            // The half period from edge i does not match the next one, so it belongs to no run;
            // try again from the following edge.
            ++i;
            continue;
        }
        // Least-squares half period over the run's edges.
        const double n = static_cast<double>(j - i + 1);
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (std::size_t k = i; k <= j; ++k) {
            const double x = static_cast<double>(k - i);
            sx += x;
            sy += edges[k].at;
            sxx += x * x;
            sxy += x * edges[k].at;
        }
        // The slope of edge position against edge number. Edges at 0, 24 and 48 give (3 * 120 - 3
        // * 72) / (3 * 5 - 9) = 24, hence 1000 Hz. A run has at least three edges here, so the
        // divisor is not zero.
        const double half = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        Tone tone;
        tone.hz = sample_rate / (2 * half);
        // A tone is taken to begin with its high half. If the one before was cut while high, no
        // rising edge marks the change, so the start is placed one half period before the first
        // falling edge.
        tone.start = edges[i].rising ? edges[i].at : edges[i].at - half;
        tones.push_back(tone);
        // The last edge of this run may also be the first of the next, so it is kept.
        i = j;
    }
    for (std::size_t k = 0; k < tones.size(); ++k) {
        // Tones meet without gaps: each ends where the next starts, and the last at the sound's
        // offset.
        tones[k].end = k + 1 < tones.size() ? tones[k + 1].start : offset;
    }
    return tones;
}

// In-place radix-2 transform; the size must be a power of two.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        // Adds one to j with its bits in reverse order, carrying downwards from the top bit. For n
        // = 8, i = 1 gives j = 4; the i < j test then swaps that pair once and does not swap it
        // back at i = 4.
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> w(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk(1);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
}

}  // namespace

std::vector<Sound> analyse(std::span<const int16_t> s, double level) {
    const double half = level / 2;
    std::vector<Sound> sounds;
    std::vector<Edge> edges;
    Sound current;
    int state = 0;               // 0 silent, +1 high, -1 low
    std::size_t quiet_from = 0;  // first sample of the current stretch below half the level
    double quiet_at = 0;         // where that stretch began, interpolated
    bool quiet = true;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const double a = s[i - 1];
        const double b = s[i];
        const bool below = std::abs(b) < half;
        if (below && !quiet) {
            quiet = true;
            quiet_from = i;
            quiet_at = cross(i, std::abs(a), std::abs(b), half);
        }
        if (state == 0) {
            if (!below) {
                current = Sound{};
                edges.clear();
                current.onset = cross(i, std::abs(a), std::abs(b), half);
                state = b > 0 ? 1 : -1;
                edges.push_back({current.onset, state > 0});
                quiet = false;
            }
            continue;
        }
        if (!below) {
            quiet = false;
            // The state flips only once the signal passes half the level on the other side, so
            // ripple around zero adds no edges. The edge itself is then dated back to the zero
            // crossing, searching no further than the previous edge.
            if ((state > 0 && b < -half) || (state < 0 && b > half)) {
                state = -state;
                edges.push_back(
                    {zero_before(s, i,
                                 edges.empty() ? 0 : static_cast<std::size_t>(edges.back().at),
                                 state < 0),
                     state > 0});
            }
        } else if (i - quiet_from + 1 >= silence_run) {
            // The sound ended where the quiet stretch began, not here, silence_run samples into
            // it.
            current.offset = quiet_at;
            current.tones = segment(edges, current.offset);
            sounds.push_back(current);
            state = 0;
        }
    }
    // The samples ran out before a full silent stretch, so the sound is closed at their end.
    if (state != 0) {
        current.offset = static_cast<double>(s.size());
        current.tones = segment(edges, current.offset);
        sounds.push_back(current);
    }
    return sounds;
}

// Needs 32768 samples from first on; the caller must make sure they exist.
double worst_alias_db(std::span<const int16_t> samples, std::size_t first, double hz) {
    constexpr std::size_t n = 32768;
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = 2 * std::numbers::pi * static_cast<double>(i) / (n - 1);
        const double w =
            0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        // The window falls to about 0.00006 at both ends, which keeps a harmonic's energy within a
        // few bins instead of smearing it over the spectrum as false aliases.
        a[i] = w * samples[first + i];
    }
    fft(a);
    const double bin_hz = sample_rate / n;
    auto near_harmonic = [&](std::size_t bin, double* which) {
        const double f = static_cast<double>(bin) * bin_hz;
        // Odd harmonics only: a square wave has no others.
        const double k = 2 * std::round((f / hz - 1) / 2) + 1;
        *which = k;
        // Twelve bins of about 1.46 Hz allow some 17.6 Hz either side. For 7018 Hz, a bin at 20000
        // Hz is nearest to k = 3 at 21054 Hz, too far off, so it counts as an alias. Near 0 Hz k
        // comes out as -1, so a constant offset counts too.
        return k >= 1 && std::abs(f - k * hz) <= 12 * bin_hz;
    };
    double fundamental = 0;
    double worst = 0;
    for (std::size_t bin = 0; bin <= n / 2; ++bin) {
        const double m = std::abs(a[bin]);
        double k = 0;
        if (near_harmonic(bin, &k)) {
            if (k == 1) fundamental = std::max(fundamental, m);
        } else {
            worst = std::max(worst, m);
        }
    }
    // A ratio of amplitudes, so -60 dB is a thousandth of the fundamental. The floor keeps the
    // logarithm finite when worst is zero.
    return 20 * std::log10(std::max(worst, 1e-12) / fundamental);
}

}  // namespace vsf::sound::analysis
