// The speaker on the sound card, through SDL's audio subsystem: 48 kHz, mono, 16-bit, blocks
// of 240 frames (5 ms). The callback renders the square wave from the tone changes that the
// presenter queues; without a device every call is a no-op.
//
// After two seconds of silence the callback parks (see SpeakerLink): SDL's audio thread would
// otherwise wake 200 times a second to play zeros, which costs more than the sound itself.
// Pausing the device would not help: SDL's thread goes on waking to play silence.
#include <SDL.h>
#if VSF_SOUND_ALSA
#include <alsa/asoundlib.h>
#endif
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#include "console/sound/platform.h"
#include "console/sound/speaker_device.h"
#include "console/sound/speaker_link.h"
#include "console/speaker.h"

namespace vsf::sound {
namespace {

constexpr int block_frames = 240;

// The link lives in static storage but is only built once a device has opened, so that a run
// without a device pays nothing for the model's tables.
std::optional<sound::SpeakerLink> link_storage;
sound::SpeakerLink* link = nullptr;  // set while the device is open
SDL_AudioDeviceID device = 0;
const char* driver_name = "";
uint64_t last_logical = 0;  // the logical clock when the device closed
// SDL's audio subsystem is up with no device open (close() ran). Shutting it down can take
// 100 ms (SDL joins the ALSA driver's device watcher, which sleeps in steps of 100 ms), which
// would hold up the exit for nothing; it stays up, idle, until the next open() or the end of the
// process.
bool left_up = false;
// A failed open() shuts the subsystem down on a thread of its own: the presenter goes on at once,
// and no device watcher lives on to re-read the device list (allocating) for the whole run.
std::atomic<bool> shutting_down{false};

void wait_for_shut_down() {
    while (shutting_down.load(std::memory_order_acquire)) SDL_Delay(1);
}

// Drivers that call back from SDL's own audio thread, where the callback may block while it is
// parked. Others call back from a sound server's real-time thread, which must never block, so
// the callback does not park there.
bool may_park(const char* driver) {
    for (const char* name : {"alsa", "pulseaudio", "dsp", "sndio", "dummy", "disk"}) {
        if (std::strcmp(driver, name) == 0) return true;
    }
    return false;
}
std::atomic<bool> parking{false};

std::atomic<uint64_t> callbacks{0};
std::atomic<int64_t> last_change_ns{0};
// The audio thread's CPU clock (platform.h), -1 until its first callback.
std::atomic<int64_t> audio_clock{-1};

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The callback runs on SDL's audio thread, whose stack is the C library's default for new
// threads: the process's stack limit (SDL 2.26 does not apply SDL_HINT_THREAD_STACK_SIZE to its
// audio threads). Under `ulimit -s 64` that is 64 KB; the callback needs a few hundred bytes,
// and vsf with its audio thread still plays on 20 KB.
void SDLCALL fill(void* user, Uint8* stream, int bytes) {
    auto& speaker = *static_cast<sound::SpeakerLink*>(user);
    auto* out = reinterpret_cast<int16_t*>(stream);
    if (audio_clock.load(std::memory_order_relaxed) == -1) {
        const int64_t clock = platform::this_thread_cpu_clock();
        if (clock != -1) audio_clock.store(clock, std::memory_order_release);
    }
    if (parking.load(std::memory_order_relaxed) && speaker.ready_to_park()) {
        speaker.park(steady_ns());
    }
    const std::size_t taken =
        speaker.render(out, static_cast<std::size_t>(bytes) / sizeof(int16_t));
    if (taken != 0) last_change_ns.store(steady_ns(), std::memory_order_release);
    callbacks.fetch_add(1, std::memory_order_release);
}

// Sends standard error to /dev/null while it lives: the audio libraries report a missing card
// or server there, which would land on the full-screen display.
class QuietStderr {
  public:
    QuietStderr() : saved_(platform::quiet_stderr()) {}
    ~QuietStderr() { platform::restore_stderr(saved_); }
    // Hands the saved standard error over: whoever takes it puts it back.
    int release() {
        const int saved = saved_;
        saved_ = -1;
        return saved;
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_;
};

#if VSF_SOUND_ALSA
// The ALSA library reports on standard error, also long after the device has opened (an underrun
// recovered after a suspend); SDL loads the same library, so this handler silences it there too.
void ignore_alsa_message(const char*, int, const char*, int, const char*, ...) {}
#endif

// Silences the link and waits, 50 ms at most, until the callback has rendered it, so that
// nothing of a tone is left for the device to play once the presenter stops (suspend, a child
// program, exit). Returns at once when nothing sounds or is queued.
void silence_and_settle() {
    if (link->idle()) return;
    link->silence();
    for (int waited = 0; waited < 50 && !link->idle(); ++waited) SDL_Delay(1);
}

}  // namespace

bool open() {
    if (link != nullptr) return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#if VSF_SOUND_ALSA
    snd_lib_error_set_handler(ignore_alsa_message);
#endif
    wait_for_shut_down();  // before standard error is quieted: the shut-down puts it back
    QuietStderr quiet;
    // A new attempt, perhaps with another driver: start from scratch.
    shut_down_idle_audio();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    sound::SpeakerLink& speaker = link_storage.emplace();
    callbacks.store(0);
    last_change_ns.store(0);
    audio_clock.store(-1);
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(sound::sample_rate);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = block_frames;
    want.callback = fill;
    want.userdata = &speaker;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device takes, so the callback always
    // renders this format in blocks of this size.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        // Standard error stays quiet until the audio libraries are down, whatever they print
        // on the way.
        const int saved_stderr = quiet.release();
        const auto shut_down = [saved_stderr] {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            platform::restore_stderr(saved_stderr);
            shutting_down.store(false, std::memory_order_release);
        };
        shutting_down.store(true, std::memory_order_release);
        try {
            std::thread(shut_down).detach();
        } catch (const std::system_error&) {
            shut_down();  // no thread to be had: down at once, at the cost of the wait
        }
        return false;
    }
    const char* name = SDL_GetCurrentAudioDriver();
    driver_name = name != nullptr ? name : "";
    parking.store(may_park(driver_name), std::memory_order_relaxed);
    link = &speaker;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void close() {
    if (link == nullptr) return;
    // The silence reaches the device before it goes, so that a sounding tone ends cleanly
    // instead of being cut.
    silence_and_settle();
    // A parked callback holds SDL's device lock, which the close waits for.
    link->stop_parking(steady_ns());
    SDL_CloseAudioDevice(device);
    // The subsystem stays up, idle: shutting it down could hold up the exit by 100 ms.
    left_up = true;
    last_logical = link->logical_clock();
    link = nullptr;
    device = 0;
    driver_name = "";
}

// With the callback parked, the rendering position moves on by the time parked before the link
// stamps from it; the callback wakes once the change is queued, so that its first block finds
// it (and also when it parked in between).
void set_tone(uint32_t hz) {
    if (link == nullptr) return;
    link->move_on(steady_ns());
    link->set_tone(hz);
    link->wake(steady_ns());
}

void advance(uint16_t ms) {
    if (link == nullptr) return;
    link->advance(ms);
    // A change held back by a full queue has just gone in.
    if (!link->idle()) link->wake(steady_ns());
}

void resync() {
    if (link == nullptr) return;
    link->move_on(steady_ns());
    link->resync();
    link->wake(steady_ns());
}

void silence() {
    if (link != nullptr) silence_and_settle();
}

DeviceReport device_report() {
    DeviceReport report;
    if (link == nullptr) return report;
    report.open = true;
    report.driver = driver_name;
    report.block_frames = block_frames;
    report.rendered = link->rendered();
    report.callbacks = callbacks.load(std::memory_order_acquire);
    report.late_resyncs = link->late_resyncs();
    report.last_change_ns = last_change_ns.load(std::memory_order_acquire);
    report.parks = link->parks();
    report.parked = link->parked();
    const int64_t cpu_ns = platform::thread_cpu_ns(audio_clock.load(std::memory_order_acquire));
    if (cpu_ns >= 0) report.thread_cpu_ns = cpu_ns;
    return report;
}

void shut_down_idle_audio() {
    wait_for_shut_down();
    if (!left_up) return;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    left_up = false;
}

uint64_t logical_clock() {
    return link != nullptr ? link->logical_clock() : last_logical;
}

}  // namespace vsf::sound
