// Offline rendering of the speaker: tone timelines from headless runs of the presenter, the
// speaker model over them, and 16-bit mono WAV files of the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/headless/headless_console.h"
#include "console/sound/square_wave.h"

namespace vsf::sound {

// The tone changes of one headless run of a piece of the presenter, with the console's clock.
std::vector<headless::ToneChange> intro_tones();  // the opening card's four rising tones
std::vector<headless::ToneChange> click_tones();  // one key click
std::vector<headless::ToneChange> chirp_tones();  // one letter typed in, with its chirp
// The presenter from start-up through a whole credits run: Enter at 3 s, Down at 4 s, Enter at
// 5 s.
std::vector<headless::ToneChange> credits_tones();

// A timeline as text: one change a line, "at_ms hz"; blank lines and lines from "#" are
// skipped. Empty result on a malformed line.
std::optional<std::vector<headless::ToneChange>> read_timeline(std::istream& in);

// The changes stamped in samples.
std::vector<ToneEvent> to_events(std::span<const headless::ToneChange> tones);

// Renders total samples of the model over the events, block samples at a time.
std::vector<int16_t> render_events(std::span<const ToneEvent> events, uint64_t total,
                                   std::size_t block = 256);
// Renders a timeline through its last change plus tail_ms of silence.
std::vector<int16_t> render_timeline(std::span<const headless::ToneChange> tones,
                                     uint32_t tail_ms = 100);

// Writes the samples as a 48 kHz mono 16-bit PCM WAV file; false on a write failure.
bool write_wav(const std::string& path, std::span<const int16_t> samples);

}  // namespace vsf::sound
