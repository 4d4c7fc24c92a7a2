// The speaker's costs: rendering the model, the audio thread's CPU per second of sound, the
// delay from set_tone to the callback's first block holding the change, and what opening the
// device (or failing to) adds to start-up. SDL_AUDIODRIVER picks the driver of each case.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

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

// One second of sound from the model alone, 240-frame blocks as the callback renders them.
void BM_ModelSecondOfTone(benchmark::State& state) {
    sound::SquareWave wave;
    wave.change_now(static_cast<uint32_t>(state.range(0)));
    std::array<int16_t, 240> block{};
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) wave.render(block.data(), block.size());
        benchmark::DoNotOptimize(block.data());
    }
    state.SetLabel(std::to_string(state.range(0)) + " Hz, per second of sound");
}
BENCHMARK(BM_ModelSecondOfTone)->Arg(400)->Arg(2001)->Arg(7018)->Unit(benchmark::kMicrosecond);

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

// From set_tone to the end of the callback that rendered the change's block.
void BM_ToneLatency(benchmark::State& state) {
    use_driver(state);
    if (!sound::open()) {
        state.SkipWithError("no device with this driver");
        unsetenv("SDL_AUDIODRIVER");
        return;
    }
    std::mt19937 random(1);
    std::uniform_int_distribution<int> wait_us(20000, 30000);
    double worst_ms = 0;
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
        // Waiting for the callback has let the device run past the click's end: switch off as
        // after an idle stretch.
        sound::resync();
        sound::set_tone(0);
    }
    state.counters["late"] = static_cast<double>(sound::device_report().late_resyncs);
    state.counters["worst_ms"] = worst_ms;
    sound::close();
    unsetenv("SDL_AUDIODRIVER");
}
BENCHMARK(BM_ToneLatency)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

// The audio thread's CPU time per second of sound while the chirp's highest tone plays.
void BM_AudioThreadCpu(benchmark::State& state) {
    use_driver(state);
    if (!sound::open()) {
        state.SkipWithError("no device with this driver");
        unsetenv("SDL_AUDIODRIVER");
        return;
    }
    sound::set_tone(7018);
    double cpu_per_second = 0;
    for (auto _ : state) {
        const sound::DeviceReport before = sound::device_report();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const sound::DeviceReport after = sound::device_report();
        const double seconds = static_cast<double>(after.rendered - before.rendered) / 48000.0;
        cpu_per_second =
            static_cast<double>(after.thread_cpu_ns - before.thread_cpu_ns) * 1e-6 / seconds;
        state.counters["sound_s"] = seconds;
    }
    state.counters["cpu_ms_per_s"] = cpu_per_second;
    sound::close();
    unsetenv("SDL_AUDIODRIVER");
}
BENCHMARK(BM_AudioThreadCpu)->DenseRange(0, 2)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
