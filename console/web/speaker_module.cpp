// The speaker model for the page's audio worklet: a module of its own with no imports, which
// the worklet instantiates and drives. Tone changes arrive stamped in samples of the worklet's
// rendering (48 kHz) and are rendered by the same square wave as the native speaker.
#include <array>
#include <cstddef>
#include <cstdint>

#include "console/sound/square_wave.h"

namespace {

using vsf::sound::SquareWave;
using vsf::sound::ToneEvent;

// The changes not yet rendered, oldest first. The worklet gets them in stamp order.
struct Queue {
    static constexpr std::size_t capacity = 1024;  // a power of two
    std::array<ToneEvent, capacity> events{};
    std::size_t head = 0;
    std::size_t count = 0;

    const ToneEvent* peek() const { return count ? &events[head] : nullptr; }
    const ToneEvent& newest() const { return events[(head + count - 1) % capacity]; }
    void pop() {
        head = (head + 1) % capacity;
        --count;
    }
};

SquareWave wave;
Queue queue;
// A render quantum of the audio graph is 128 frames; a few at a time are allowed.
std::array<int16_t, 1024> out{};

}  // namespace

extern "C" {

// Queues a change: hz (0: silence) from sample at on. A full queue drops the change.
__attribute__((export_name("speaker_push"))) void speaker_push(double at, uint32_t hz) {
    if (queue.count == Queue::capacity) return;
    queue.events[(queue.head + queue.count) % Queue::capacity] = {static_cast<uint64_t>(at), hz};
    ++queue.count;
}

// Silent from sample at on: the changes queued for at or later are dropped, and the speaker is
// switched off there (at once where that has been rendered already).
__attribute__((export_name("speaker_cut"))) void speaker_cut(double at) {
    const auto from = static_cast<uint64_t>(at);
    while (queue.count > 0 && queue.newest().at >= from) --queue.count;
    speaker_push(at, 0);
}

// Renders the next frames samples (at most 1024) and returns where they are.
__attribute__((export_name("speaker_render"))) const int16_t* speaker_render(uint32_t frames) {
    if (frames > out.size()) frames = out.size();
    wave.render(out.data(), frames, queue);
    return out.data();
}

// Samples rendered so far.
__attribute__((export_name("speaker_position"))) double speaker_position() {
    return static_cast<double>(wave.position());
}

}  // extern "C"
