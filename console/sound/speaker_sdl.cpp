// The speaker on the sound card, through SDL's audio subsystem: 48 kHz, mono, 16-bit, blocks
// of 960 frames (20 ms), so that SDL's audio thread wakes 50 times a second, not 200. The
// callback renders the square wave from the tone changes that the presenter queues; without a
// device every call is a no-op.
//
// The device opens on a thread of its own (start()), SDL loaded there on first need, so that
// the first frame is on the terminal before any sound work; the presenter's calls find the
// device once it is up and it joins on the logical clock, with the tone that sounds by then.
//
// Changes are stamped on the device's clock, which runs smoothly from the block last asked for,
// a small margin ahead of it: every edge stays sample-exact, and the time from set_tone to the
// speaker is the same for every tone, a block and the margin (22 ms) plus the device's own
// buffering, wherever in the block's period the call falls.
//
// After 200 ms of silence the callback parks (see SpeakerLink): SDL's audio thread would
// otherwise wake for every block to play zeros, which costs more than the sound itself.
// Pausing the device would not help: SDL's thread goes on waking to play silence.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#include "console/sound/platform.h"
#include "console/sound/sdl_audio.h"
#include "console/sound/speaker_device.h"
#include "console/sound/speaker_link.h"
#include "console/speaker.h"

namespace vsf::sound {
namespace {

// A whole number of milliseconds: drivers with no clock of their own (SDL's disk and dummy
// drivers) pace their blocks by a whole-millisecond sleep, and with a block of 21.3 ms they
// would ask for sound faster than it plays, outrun the stamps and lengthen every tone.
constexpr int block_frames = 960;
// How far ahead of the device's clock a change is stamped after an idle stretch: 2 ms, room for
// a callback that comes a little early.
constexpr uint64_t device_margin = 96;

// The link lives in static storage but is only built once a device has opened, so that a run
// without a device pays nothing for the model's tables.
std::optional<sound::SpeakerLink> link_storage;
sound::SpeakerLink* link = nullptr;  // set while the device is open and joined
const SdlAudio* sdl = nullptr;       // the library, once loaded
SDL_AudioDeviceID device = 0;
const char* driver_name = "";
uint64_t last_logical = 0;  // the logical clock when the device closed
// SDL's audio subsystem is up with no device open (close() ran). Shutting it down can take
// 100 ms (SDL joins the ALSA driver's device watcher, which sleeps in steps of 100 ms), which
// would hold up the exit for nothing; it stays up, idle, until the next open() or the end of the
// process.
bool left_up = false;
// A failed open shuts the subsystem down on the opening thread: the presenter goes on at once,
// and no device watcher lives on to re-read the device list (allocating) for the whole run.
std::atomic<bool> shutting_down{false};

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void wait_for_shut_down() {
    while (shutting_down.load(std::memory_order_acquire)) sleep_ms(1);
}

// The opening, on a thread of its own. The presenter's side reads `state` alone until it is
// `ready`, then takes the device over (`joined`); the opening thread touches nothing after it has
// published its outcome, but for a failed open's shut-down, which `shutting_down` guards.
enum class State { closed, opening, ready, joined, failed };
std::atomic<State> state{State::closed};
// The tone the presenter has asked for last, which a device that joins late takes up, and the
// pauses since it was asked for (milliseconds, while no device had joined).
uint32_t asked_hz = 0;
uint32_t asked_for_ms = 0;
// Where the opening thread reports that the device is up (-1: nowhere).
int wake_fd = -1;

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
std::atomic<int64_t> last_change_due_ns{0};
std::atomic<int64_t> callback_ns{0};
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
void SDLCALL fill(void*, Uint8* stream, int bytes) {
    sound::SpeakerLink& speaker = *link_storage;
    auto* out = reinterpret_cast<int16_t*>(stream);
    if (audio_clock.load(std::memory_order_relaxed) == -1) {
        const int64_t clock = platform::this_thread_cpu_clock();
        if (clock != -1) audio_clock.store(clock, std::memory_order_release);
    }
    const auto frames = static_cast<std::size_t>(bytes) / sizeof(int16_t);
    int64_t started = steady_ns();
    speaker.note_block(frames, started);
    if (parking.load(std::memory_order_relaxed) && speaker.ready_to_park() &&
        speaker.park(started)) {
        started = steady_ns();  // the block is rendered from the wake-up on
    }
    const std::size_t taken = speaker.render(out, frames);
    const int64_t finished = steady_ns();
    if (taken != 0) {
        // The change's sample, as the block is handed on from its start in real time.
        const uint64_t first = speaker.rendered() - frames;
        const uint64_t at = speaker.last_taken_at() > first ? speaker.last_taken_at() - first : 0;
        last_change_due_ns.store(started + static_cast<int64_t>(at * 1'000'000'000 / sample_rate),
                                 std::memory_order_release);
        last_change_ns.store(finished, std::memory_order_release);
    }
    // The audio thread is the only writer.
    callback_ns.store(callback_ns.load(std::memory_order_relaxed) + (finished - started),
                      std::memory_order_relaxed);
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

// Silences the link and waits, 200 ms at most (some nine blocks, for a busy machine), until the
// callback has rendered it, so that nothing of a tone is left for the device to play once the
// presenter stops (suspend, a child program, exit). Returns at once when nothing sounds or is
// queued.
void silence_and_settle(bool ahead_too = false) {
    if (link->idle()) return;
    link->set_time(steady_ns());
    link->silence(ahead_too);
    for (int waited = 0; waited < 200 && !link->idle(); ++waited) sleep_ms(1);
}

// The opening thread's work: loads SDL, opens the device and starts it; publishes the outcome.
void open_device() {
    if (!audio_may_exist() || (sdl = sdl_audio()) == nullptr) {
        state.store(State::failed, std::memory_order_release);
        return;
    }
    // SDL keeps its error text in storage of the calling thread's own, which it frees only for
    // threads it made itself: this one's goes with it when it ends.
    struct ThreadStorage {
        ~ThreadStorage() { sdl->TLSCleanup(); }
    } thread_storage;
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    wait_for_shut_down();  // before standard error is quieted: the shut-down puts it back
    QuietStderr quiet;
    // A new attempt, perhaps with another driver: start from scratch.
    if (left_up) {
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
        left_up = false;
    }
    if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        state.store(State::failed, std::memory_order_release);
        return;
    }
    // The model's tables, built here off the presenter's thread. Before the device opens: a
    // device left paused meanwhile would play a block of silence ahead of the first callback.
    link_storage.emplace(device_margin);
    callbacks.store(0);
    last_change_ns.store(0);
    last_change_due_ns.store(0);
    callback_ns.store(0);
    audio_clock.store(-1);
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(sound::sample_rate);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = block_frames;
    want.callback = fill;
    want.userdata = nullptr;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device takes, so the callback always
    // renders this format in blocks of this size.
    device = sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        // Standard error stays quiet until the audio libraries are down, whatever they print
        // on the way; the presenter, told at once, goes on meanwhile.
        const int saved_stderr = quiet.release();
        shutting_down.store(true, std::memory_order_release);
        state.store(State::failed, std::memory_order_release);
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
        platform::restore_stderr(saved_stderr);
        shutting_down.store(false, std::memory_order_release);
        return;
    }
    const char* name = sdl->GetCurrentAudioDriver();
    driver_name = name != nullptr ? name : "";
    parking.store(may_park(driver_name), std::memory_order_relaxed);
    sdl->PauseAudioDevice(device, 0);
    // Ready once the device has asked for its first block, which starts its clock: a device
    // joined before that would stamp the tone asked for on the rendering position, a block
    // behind the clock that the changes after it are placed by, and the tone would last that
    // much longer (610 ms for 600). It asks within a millisecond or two (SDL's disk and dummy
    // drivers: 1.1 ms); one that has not asked after 200 ms is taken as it is, so that Windows,
    // which opens the device before its first frame, is never held up longer.
    for (int waited = 0; waited < 200 && callbacks.load(std::memory_order_acquire) == 0; ++waited) {
        sleep_ms(1);
    }
    state.store(State::ready, std::memory_order_release);
    if (wake_fd >= 0) platform::wake(wake_fd);
}

// Presenter side, at every call: a device that has come up joins on the logical clock, a small
// margin ahead of its rendering. A tone asked for before then sounds in full, as long as the
// pauses since asked for it, from the join on: so the intro's first tone, asked for with the
// first frame, lasts its 600 ms, and the sound runs behind the picture by the time the device
// took to open (tens of milliseconds) until the next key wait brings it back.
void join() {
    if (state.load(std::memory_order_acquire) != State::ready) return;
    link = &*link_storage;
    state.store(State::joined, std::memory_order_relaxed);
    link->set_time(steady_ns());
    link->move_on(steady_ns());
    link->resync();
    if (asked_hz != 0) {
        link->set_tone(asked_hz);
        // A device that comes up a second or more after the tone began joins on its tail.
        for (uint32_t left = asked_for_ms <= 1000 ? asked_for_ms : 0; left > 0;) {
            const uint16_t step = left > 60000 ? 60000 : static_cast<uint16_t>(left);
            link->advance(step);
            left -= step;
        }
    }
    link->wake(steady_ns());
}

// Presenter side: waits for the opening thread's outcome.
void wait_for_opening() {
    while (state.load(std::memory_order_acquire) == State::opening) sleep_ms(1);
    join();
}

}  // namespace

void start(int wake) {
    if (state.load(std::memory_order_acquire) != State::closed) return;
    wake_fd = wake;
    // Where nothing could play, no thread at all: a few file tests here cost microseconds, while
    // a thread leaves its stack and a heap arena of its own in the process for good.
    if (!audio_may_exist()) {
        state.store(State::failed, std::memory_order_release);
        return;
    }
    state.store(State::opening, std::memory_order_relaxed);
    try {
        std::thread(open_device).detach();
    } catch (const std::system_error&) {
        open_device();  // no thread to be had: open at once, at the cost of the wait
    }
}

void take_up() {
    join();
}

bool joining() {
    join();
    const State now = state.load(std::memory_order_acquire);
    return now == State::opening || now == State::ready;
}

bool open() {
    if (state.load(std::memory_order_acquire) == State::failed) {
        state.store(State::closed, std::memory_order_relaxed);
    }
    start(-1);
    wait_for_opening();
    return link != nullptr;
}

void close() {
    wait_for_opening();
    if (link == nullptr) {
        if (state.load(std::memory_order_acquire) == State::failed) {
            state.store(State::closed, std::memory_order_relaxed);
        }
        return;
    }
    // The silence reaches the device before it goes, so that a sounding tone ends cleanly
    // instead of being cut.
    silence_and_settle();
    // A parked callback holds SDL's device lock, which the close waits for.
    link->stop_parking(steady_ns());
    sdl->CloseAudioDevice(device);
    // The subsystem stays up, idle: shutting it down could hold up the exit by 100 ms.
    left_up = true;
    last_logical = link->logical_clock();
    link = nullptr;
    device = 0;
    driver_name = "";
    asked_hz = 0;
    state.store(State::closed, std::memory_order_release);
}

void set_tone(uint32_t hz) {
    asked_hz = hz;
    asked_for_ms = 0;
    join();
    if (link == nullptr) return;
    link->set_time(steady_ns());
    link->move_on(steady_ns());
    link->set_tone(hz);
    link->wake(steady_ns());
}

void advance(uint16_t ms) {
    join();
    if (link == nullptr) {
        if (asked_for_ms < 1'000'000) asked_for_ms += ms;
        return;
    }
    link->advance(ms);
    // A change held back by a full queue has just gone in.
    if (!link->idle()) link->wake(steady_ns());
}

void resync() {
    join();
    if (link == nullptr) return;
    link->set_time(steady_ns());
    link->move_on(steady_ns());
    link->resync();
    link->wake(steady_ns());
}

void silence(bool ahead_too) {
    asked_hz = 0;
    join();
    if (link != nullptr) silence_and_settle(ahead_too);
}

DeviceReport device_report() {
    join();
    DeviceReport report;
    if (link == nullptr) return report;
    report.open = true;
    report.driver = driver_name;
    report.block_frames = block_frames;
    report.rendered = link->rendered();
    report.callbacks = callbacks.load(std::memory_order_acquire);
    report.late_resyncs = link->late_resyncs();
    report.last_change_ns = last_change_ns.load(std::memory_order_acquire);
    report.last_change_due_ns = last_change_due_ns.load(std::memory_order_acquire);
    report.callback_ns = callback_ns.load(std::memory_order_relaxed);
    report.parks = link->parks();
    report.parked = link->parked();
    const int64_t cpu_ns = platform::thread_cpu_ns(audio_clock.load(std::memory_order_acquire));
    if (cpu_ns >= 0) report.thread_cpu_ns = cpu_ns;
    return report;
}

void shut_down_idle_audio() {
    wait_for_opening();
    wait_for_shut_down();
    if (!left_up) return;
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
    left_up = false;
}

uint64_t logical_clock() {
    return link != nullptr ? link->logical_clock() : last_logical;
}

}  // namespace vsf::sound
