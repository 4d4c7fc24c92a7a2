// What the speaker's device side can tell about itself, for its tests and benchmarks.
#pragma once

#include <cstdint>

namespace vsf::sound {

// All zero while no device is open.
struct DeviceReport {
    bool open = false;
    const char* driver = "";     // the audio driver in use, "" when none
    uint32_t block_frames = 0;   // frames the callback renders at a time
    uint64_t rendered = 0;       // samples rendered since open()
    uint64_t callbacks = 0;      // callback runs since open()
    uint64_t late_resyncs = 0;   // tone changes that found the logical clock behind the device
    int64_t last_change_ns = 0;  // steady clock when a block holding a tone change was finished
    // Steady clock at the last change's sample, the block handed on from the start of its
    // rendering in real time.
    int64_t last_change_due_ns = 0;
    int64_t thread_cpu_ns = 0;  // CPU time of the audio thread so far (0 before its first block)
    // Time spent in the callback's own work so far (steady clock, a park's wait left out): the
    // speaker's share of the thread's time, the rest being SDL's and the system's.
    int64_t callback_ns = 0;
    uint64_t parks = 0;   // times the callback parked in a long silence
    bool parked = false;  // the callback is parked now
};

DeviceReport device_report();

// The logical clock, in samples at 48 kHz (while closed: where it stood at the last close).
uint64_t logical_clock();

// An open() that finds no device, and close(), leave SDL's audio subsystem up and idle, since
// shutting it down can take 100 ms; this shuts it down (open() does so itself first).
void shut_down_idle_audio();

}  // namespace vsf::sound
