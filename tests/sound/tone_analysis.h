// A small analyser of rendered speaker output: where sounds start and stop (at half the tone
// level), the tones within each sound (runs of equal half periods between zero crossings) and
// their frequencies, and the worst spectral line that is not a harmonic of a tone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vsf::sound::analysis {

struct Tone {
    double start = 0;  // samples; a tone begins with its high half
    double end = 0;
    double hz = 0;
    double length() const { return end - start; }
};

struct Sound {
    double onset = 0;   // the first crossing of half the level
    double offset = 0;  // the last crossing of half the level before silence
    std::vector<Tone> tones;
};

// The samples that SDL's disk driver wrote to path (16-bit, the machine's byte order); the file
// is removed.
std::vector<int16_t> read_raw(const std::string& path);

// Splits the samples into sounds separated by silence, for a square wave of the given level.
std::vector<Sound> analyse(std::span<const int16_t> samples, double level);

// The strongest spectral line of a steady tone at hz that is not one of its harmonics, in dB
// relative to the fundamental; measured over 32768 samples from first (Blackman-Harris window).
double worst_alias_db(std::span<const int16_t> samples, std::size_t first, double hz);

}  // namespace vsf::sound::analysis
