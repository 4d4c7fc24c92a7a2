#include "tools/tone_wav/tone_render.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <istream>
#include <sstream>

#include "app/presenter.h"
#include "draw/draw_params.h"
#include "menu/menu_state.h"
#include "screens/screens.h"

namespace vsf::sound {
namespace {

std::vector<headless::ToneChange> run(void (*body)(),
                                      std::initializer_list<headless::ScriptedKey> keys = {}) {
    headless::HeadlessConsole console;
    console.script(keys);
    headless::run_headless(console, body);
    return console.tones();
}

struct SpanSource {
    std::span<const ToneEvent> events;
    std::size_t next = 0;
    const ToneEvent* peek() const { return next < events.size() ? &events[next] : nullptr; }
    void pop() { ++next; }
};

void put16(std::ofstream& out, uint16_t v) {
    const std::array<char, 2> b{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    out.write(b.data(), b.size());
}

void put32(std::ofstream& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v & 0xFFFF));
    put16(out, static_cast<uint16_t>(v >> 16));
}

}  // namespace

std::vector<headless::ToneChange> intro_tones() {
    return run(show_intro);
}

std::vector<headless::ToneChange> click_tones() {
    return run(key_click);
}

std::vector<headless::ToneChange> chirp_tones() {
    return run([] {
        draw_params.x = 40;
        draw_params.y = 12;
        draw_params.letter = 'A';
        type_in_letter();
    });
}

std::vector<headless::ToneChange> credits_tones() {
    // Enter on the main menu's first item opens the about screen; Down then Enter there runs
    // the credits. The run ends at the about menu's next read. The keys come a second apart,
    // so that each read's click stands on its own.
    using namespace headless;
    return run([] { presenter_main(); },
               {key(keys::enter, 3000), extended(keys::scan_down, 4000), key(keys::enter, 5000)});
}

std::optional<std::vector<headless::ToneChange>> read_timeline(std::istream& in) {
    std::vector<headless::ToneChange> tones;
    std::string line;
    while (std::getline(in, line)) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream fields(line);
        long long at = -1;
        long long hz = -1;
        std::string rest;
        if (!(fields >> at >> hz) || (fields >> rest) || at < 0 || hz < 0 || at > UINT32_MAX ||
            hz > UINT32_MAX) {
            return std::nullopt;
        }
        tones.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(hz)});
    }
    return tones;
}

std::vector<ToneEvent> to_events(std::span<const headless::ToneChange> tones) {
    std::vector<ToneEvent> events;
    events.reserve(tones.size());
    for (const headless::ToneChange& t : tones) {
        events.push_back({uint64_t{t.at_ms} * samples_per_ms, t.hz});
    }
    return events;
}

std::vector<int16_t> render_events(std::span<const ToneEvent> events, uint64_t total,
                                   std::size_t block) {
    std::vector<int16_t> out(total);
    SquareWave wave;
    SpanSource source{events};
    for (uint64_t done = 0; done < total;) {
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(block, total - done));
        wave.render(out.data() + done, n, source);
        done += n;
    }
    return out;
}

std::vector<int16_t> render_timeline(std::span<const headless::ToneChange> tones,
                                     uint32_t tail_ms) {
    const std::vector<ToneEvent> events = to_events(tones);
    const uint64_t end = events.empty() ? 0 : events.back().at;
    return render_events(events, end + uint64_t{tail_ms} * samples_per_ms + SquareWave::latency);
}

bool write_wav(const std::string& path, std::span<const int16_t> samples) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    put32(out, 36 + data_bytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, sample_rate);
    put32(out, sample_rate * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, data_bytes);
    for (int16_t s : samples) put16(out, static_cast<uint16_t>(s));
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace vsf::sound
