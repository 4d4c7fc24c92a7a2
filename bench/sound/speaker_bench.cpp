// The speaker's costs: rendering the model, the audio thread's CPU per second of sound and of
// silence, the delay from set_tone to the callback's first block holding the change, and what
// opening the device (or failing to) adds to start-up. SDL_AUDIODRIVER picks the driver of each
// case (pulseaudio with a server that PULSE_SERVER or the session points to). Beside the audio
// thread, its anchors: SDL's thread with a callback that only writes zeros, and a thread that
// only sleeps, the floor under any thread that wakes as often.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>
#if VSF_BENCH_SDL
#include <SDL.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/sound/speaker_device.h"
#include "console/sound/square_wave.h"
#include "console/speaker.h"

namespace {

using namespace vsf;

// The last case leaves the choice to SDL, as the presenter does.
const char* const drivers[] = {"dummy", "disk", "alsa", "pulseaudio", ""};

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void use_driver(benchmark::State& state) {
    const char* driver = drivers[state.range(0)];
    if (*driver == 0) {
        unsetenv("SDL_AUDIODRIVER");
        state.SetLabel("SDL's choice");
    } else {
        setenv("SDL_AUDIODRIVER", driver, 1);
        state.SetLabel(driver);
    }
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
}

// The device's block: 960 frames, 50 a second.
constexpr int block_frames = 960;
constexpr int blocks_per_second = 48000 / block_frames;

// One second of sound (or silence) from the model alone, in blocks as the callback renders
// them.
void BM_ModelSecondOfTone(benchmark::State& state) {
    sound::SquareWave wave;
    wave.change_now(static_cast<uint32_t>(state.range(0)));
    std::array<int16_t, block_frames> block{};
    for (auto _ : state) {
        for (int i = 0; i < blocks_per_second; ++i) wave.render(block.data(), block.size());
        benchmark::DoNotOptimize(block.data());
    }
    state.SetLabel(state.range(0) == 0
                       ? std::string("per second of silence")
                       : std::to_string(state.range(0)) + " Hz, per second of sound");
}
BENCHMARK(BM_ModelSecondOfTone)
    ->Arg(0)
    ->Arg(400)
    ->Arg(2001)
    ->Arg(7018)
    ->Unit(benchmark::kMicrosecond);

// The same with the caches cold at every block, as the audio thread finds them after 20 ms of
// sleep on a busy machine: 8 MB are written between the blocks, outside the measured time.
void BM_ModelSecondOfToneColdBlocks(benchmark::State& state) {
    sound::SquareWave wave;
    wave.change_now(static_cast<uint32_t>(state.range(0)));
    std::array<int16_t, block_frames> block{};
    static std::array<char, 8 << 20> other;
    for (auto _ : state) {
        int64_t spent = 0;
        for (int i = 0; i < blocks_per_second; ++i) {
            std::memset(other.data(), i, other.size());
            benchmark::ClobberMemory();
            const int64_t start = now_ns();
            wave.render(block.data(), block.size());
            benchmark::DoNotOptimize(block.data());
            spent += now_ns() - start;
        }
        state.SetIterationTime(static_cast<double>(spent) * 1e-9);
    }
    state.SetLabel(state.range(0) == 0
                       ? std::string("per second of silence")
                       : std::to_string(state.range(0)) + " Hz, per second of sound");
}
BENCHMARK(BM_ModelSecondOfToneColdBlocks)
    ->Arg(0)
    ->Arg(400)
    ->Arg(2001)
    ->Arg(7018)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);

// The same as the audio thread renders it: each block after a sleep of the block's length, as
// the device's period leaves it, the caches and the processor's other state then as the rest
// of the machine left them.
void BM_ModelSecondOfToneAfterSleeps(benchmark::State& state) {
    sound::SquareWave wave;
    wave.change_now(static_cast<uint32_t>(state.range(0)));
    std::array<int16_t, block_frames> block{};
    for (auto _ : state) {
        int64_t spent = 0;
        for (int i = 0; i < blocks_per_second; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000 / blocks_per_second));
            const int64_t start = now_ns();
            wave.render(block.data(), block.size());
            benchmark::DoNotOptimize(block.data());
            spent += now_ns() - start;
        }
        state.SetIterationTime(static_cast<double>(spent) * 1e-9);
    }
    state.SetLabel(std::to_string(state.range(0)) + " Hz, per second of sound");
}
BENCHMARK(BM_ModelSecondOfToneAfterSleeps)
    ->Arg(2001)
    ->Arg(7018)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMicrosecond);

// sound::open() alone; the cases that find no device measure the failure.
void BM_Open(benchmark::State& state) {
    use_driver(state);
    bool opened = false;
    for (auto _ : state) {
        const int64_t start = now_ns();
        opened = sound::open();
        state.SetIterationTime(static_cast<double>(now_ns() - start) * 1e-9);
        sound::close();
        sound::shut_down_idle_audio();
    }
    state.counters["opened"] = opened;
    unsetenv("SDL_AUDIODRIVER");
}
BENCHMARK(BM_Open)
    ->DenseRange(0, 4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// From set_tone to the end of the callback that rendered the change's block, and to the
// change's sample in it.
void BM_ToneLatency(benchmark::State& state) {
    use_driver(state);
    if (!sound::open()) {
        state.SkipWithError("no device with this driver");
        unsetenv("SDL_AUDIODRIVER");
        return;
    }
    std::mt19937 random(1);
    std::uniform_int_distribution<int> wait_us(50000, 80000);
    double worst_ms = 0;
    double due_min_ms = 1e9, due_max_ms = 0;
    for (auto _ : state) {
        // An idle stretch of random length, like a key read, so that the change falls anywhere
        // within the callback's period.
        std::this_thread::sleep_for(std::chrono::microseconds(wait_us(random)));
        sound::resync();
        const int64_t start = now_ns();
        sound::set_tone(1000);
        while (sound::device_report().last_change_ns < start) std::this_thread::yield();
        const double latency = static_cast<double>(sound::device_report().last_change_ns - start);
        state.SetIterationTime(latency * 1e-9);
        worst_ms = std::max(worst_ms, latency * 1e-6);
        // To the change's sample, the block handed on in real time from its rendering: the
        // latency a listener hears beyond the device's own buffering.
        const double due_ms =
            static_cast<double>(sound::device_report().last_change_due_ns - start) * 1e-6;
        due_min_ms = std::min(due_min_ms, due_ms);
        due_max_ms = std::max(due_max_ms, due_ms);
        // Waiting for the callback has let the device run past the click's end: switch off as
        // after an idle stretch.
        sound::resync();
        sound::set_tone(0);
    }
    state.counters["late"] = static_cast<double>(sound::device_report().late_resyncs);
    state.counters["worst_ms"] = worst_ms;
    state.counters["to_sample_min_ms"] = due_min_ms;
    state.counters["to_sample_max_ms"] = due_max_ms;
    sound::close();
    unsetenv("SDL_AUDIODRIVER");
}
BENCHMARK(BM_ToneLatency)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

// The audio thread's CPU time per second with the device open: while a tone sounds (the
// chirp's highest, and the click), in the first two seconds of a silence, and once the callback
// has parked in a long silence. Read from the thread's CPU clock, so SDL's own work on the thread
// (its wake-ups, the driver) counts too.
struct CpuCase {
    const char* name;
    uint32_t hz;    // the tone; 0: silence
    int settle_ms;  // from the change to the start of the measurement
    int measure_ms;
};
const CpuCase cpu_cases[] = {
    {"sound, 7018 Hz", 7018, 100, 2000},
    {"sound, 2001 Hz", 2001, 100, 2000},
    {"silence, before parking", 0, 100, 1500},
    {"silence, parked", 0, 3000, 3000},
};

void BM_AudioThreadCpu(benchmark::State& state) {
    use_driver(state);
    const CpuCase& c = cpu_cases[state.range(1)];
    if (!sound::open()) {
        state.SkipWithError("no device with this driver");
        unsetenv("SDL_AUDIODRIVER");
        return;
    }
    state.SetLabel(std::string(drivers[state.range(0)]) + ", " + c.name);
    // A little sound first, so that the silence cases start from a change as the presenter's do.
    sound::resync();
    sound::set_tone(1000);
    sound::advance(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sound::set_tone(c.hz);
    std::this_thread::sleep_for(std::chrono::milliseconds(c.settle_ms));
    double cpu_ms_per_s = 0;
    for (auto _ : state) {
        const sound::DeviceReport before = sound::device_report();
        const int64_t start = now_ns();
        std::this_thread::sleep_for(std::chrono::milliseconds(c.measure_ms));
        const sound::DeviceReport after = sound::device_report();
        const double seconds = static_cast<double>(now_ns() - start) * 1e-9;
        cpu_ms_per_s =
            static_cast<double>(after.thread_cpu_ns - before.thread_cpu_ns) * 1e-6 / seconds;
        state.counters["callbacks_per_s"] =
            static_cast<double>(after.callbacks - before.callbacks) / seconds;
        state.counters["parked"] = after.parked;
        state.counters["callback_ms_per_s"] =
            static_cast<double>(after.callback_ns - before.callback_ns) * 1e-6 / seconds;
    }
    state.counters["cpu_ms_per_s"] = cpu_ms_per_s;
    sound::close();
    unsetenv("SDL_AUDIODRIVER");
}
BENCHMARK(BM_AudioThreadCpu)
    ->ArgsProduct({{0, 1, 3}, {0, 1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

#if VSF_BENCH_SDL
// What SDL's audio thread costs by itself: the same device with a callback that only writes
// zeros. It wakes for every block whatever the callback does.
std::atomic<clockid_t> bare_clock{-1};
std::atomic<uint64_t> bare_callbacks{0};
void SDLCALL bare_fill(void*, Uint8* stream, int bytes) {
    std::memset(stream, 0, static_cast<std::size_t>(bytes));
    bare_callbacks.fetch_add(1, std::memory_order_relaxed);
    clockid_t clock = -1;
    if (bare_clock.load(std::memory_order_relaxed) == -1 &&
        pthread_getcpuclockid(pthread_self(), &clock) == 0) {
        bare_clock.store(clock, std::memory_order_release);
    }
}

int64_t clock_ns(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

void BM_SdlThreadAlone(benchmark::State& state) {
    use_driver(state);
    // The speaker's cases leave SDL's audio up with their last driver: start from scratch, so
    // that this case's driver is the one named.
    sound::shut_down_idle_audio();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        state.SkipWithError("no audio subsystem");
        return;
    }
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(state.range(1));
    want.callback = bare_fill;
    SDL_AudioSpec have{};
    bare_clock.store(-1);
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        state.SkipWithError("no device with this driver");
        unsetenv("SDL_AUDIODRIVER");
        return;
    }
    SDL_PauseAudioDevice(device, 0);
    while (bare_clock.load(std::memory_order_acquire) == -1) SDL_Delay(1);
    const clockid_t clock = bare_clock.load(std::memory_order_acquire);
    double cpu_ms_per_s = 0;
    for (auto _ : state) {
        const int64_t cpu_before = clock_ns(clock);
        const uint64_t callbacks_before = bare_callbacks.load();
        const int64_t start = now_ns();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double seconds = static_cast<double>(now_ns() - start) * 1e-9;
        cpu_ms_per_s = static_cast<double>(clock_ns(clock) - cpu_before) * 1e-6 / seconds;
        state.counters["callbacks_per_s"] =
            static_cast<double>(bare_callbacks.load() - callbacks_before) / seconds;
    }
    state.SetLabel(SDL_GetCurrentAudioDriver());
    state.counters["cpu_ms_per_s"] = cpu_ms_per_s;
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    unsetenv("SDL_AUDIODRIVER");
}
// Blocks of 240 frames, as the speaker had them, and of 960, as it has them.
BENCHMARK(BM_SdlThreadAlone)
    ->ArgsProduct({{0, 1, 3}, {240, 960}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
#endif

// What a wake-up costs the system by itself: a thread that only sleeps a block's length at a
// time, as SDL's dummy driver does between blocks, and does nothing else. Its CPU time is the
// floor under any audio thread that wakes as often.
void BM_SleepingThreadAlone(benchmark::State& state) {
    const auto period = std::chrono::milliseconds(state.range(0));
    std::atomic<bool> stop{false};
    std::atomic<int64_t> cpu_ns{0};
    std::atomic<int64_t> wakes{0};
    std::thread sleeper([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            std::this_thread::sleep_for(period);
            wakes.fetch_add(1, std::memory_order_relaxed);
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            cpu_ns.store(int64_t{t.tv_sec} * 1000000000 + t.tv_nsec, std::memory_order_relaxed);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    double cpu_ms_per_s = 0;
    for (auto _ : state) {
        const int64_t cpu_before = cpu_ns.load();
        const int64_t wakes_before = wakes.load();
        const int64_t start = now_ns();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double seconds = static_cast<double>(now_ns() - start) * 1e-9;
        cpu_ms_per_s = static_cast<double>(cpu_ns.load() - cpu_before) * 1e-6 / seconds;
        state.counters["wakes_per_s"] = static_cast<double>(wakes.load() - wakes_before) / seconds;
    }
    stop = true;
    sleeper.join();
    state.counters["cpu_ms_per_s"] = cpu_ms_per_s;
    state.SetLabel(std::to_string(state.range(0)) + " ms sleeps");
}
BENCHMARK(BM_SleepingThreadAlone)->Arg(5)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
