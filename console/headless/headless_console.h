// The headless console: the live console (console/live/) on a virtual clock, with scripted keys
// and their arrival times, a log of tones and program runs, and a captured exit. The tests drive
// the presenter on it, through the same pauses, clicks and key waits as a real console's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "console/live/live_console.h"
#include "console/live/live_port.h"

namespace vsf::headless {

// One entry of the keyboard script: a key, or Ctrl-Break, arriving at a time of the virtual clock.
struct ScriptedKey {
    uint32_t at_ms = 0;
    KeyEvent key{};
    bool is_break = false;
};

// A character key (Enter 13, Esc 27, "K", ...).
constexpr ScriptedKey key(uint8_t code, uint32_t at_ms = 0) {
    return {at_ms, {code, 0}, false};
}
// An extended key: 0, then the scan code.
constexpr ScriptedKey extended(uint8_t scan, uint32_t at_ms = 0) {
    return {at_ms, {0, scan}, false};
}
constexpr ScriptedKey ctrl_break(uint32_t at_ms = 0) {
    return {at_ms, {}, true};
}

// A change of the speaker: hz 0 is silence.
struct ToneChange {
    uint32_t at_ms = 0;
    uint32_t hz = 0;
    friend constexpr bool operator==(ToneChange, ToneChange) = default;
};

// What a run of the child program did.
enum class LaunchOutcome { ran, not_found, no_memory };

struct Launch {
    std::array<char, 256> path_text{};
    std::size_t path_length = 0;
    std::array<char, 256> parameters_text{};
    std::size_t parameters_length = 0;
    int swaps_before = 0;  // swap_vectors calls before this run
    uint32_t at_ms = 0;
    LaunchOutcome outcome = LaunchOutcome::ran;
    ConsoleState state;  // the console as the child found it

    std::string_view path() const { return {path_text.data(), path_length}; }
    std::string_view parameters() const { return {parameters_text.data(), parameters_length}; }
};

// A snapshot of the model taken each time it is made visible, when frames are recorded.
struct Frame {
    uint32_t at_ms = 0;
    ConsoleState state;
};

// Thrown by exit_process, after the exit has been captured.
struct ProgramEnded {
    int code;
};
// Thrown by a key read that would wait when the script has no key left, and by a pause that
// would start at or after the stop time.
struct ScriptExhausted {};

// The port comes first among the bases, so that it is built before the live console on it.
class HeadlessConsole final : private LivePort, public LiveConsole {
  public:
    HeadlessConsole();

    // Set-up, before the run.
    void script(std::initializer_list<ScriptedKey> entries);
    void add_key(ScriptedKey entry);
    void fail_write(unsigned nth);  // the nth write (from 1) fails
    void set_launch_outcome(LaunchOutcome outcome) { launch_outcome_ = outcome; }
    void record_frames(bool on);
    void set_initial_screen(const Screen& screen, Cursor cursor);
    // The window is too small for the screen from from_ms until to_ms: the pauses hold
    // meanwhile, silent, as on a real console (a key's click passes).
    void window_small(uint32_t from_ms, uint32_t to_ms);
    // A pause that would start at or after this time stops the run instead; the key prompt,
    // for one, waits in pauses for as long as no key comes.
    void stop_at(uint32_t ms) { stop_at_ms_ = ms; }
    // Called just before the run is unwound (at exit or when the script runs out).
    std::function<void()> before_unwind;
    // Called at every key read that takes a key from the keyboard, with the console as it is
    // shown at that moment.
    std::function<void(const ConsoleState& state)> on_key_read;

    // What the run did. The time is the timeline's: pauses not waited out yet count.
    uint32_t now_ms() const;
    uint32_t paused_ms() const { return paused_ms_; }
    const std::vector<ToneChange>& tones() const { return tones_; }
    const std::vector<Launch>& launches() const { return launches_; }
    const std::vector<Frame>& frames() const { return frames_; }
    int swaps() const { return swaps_; }
    unsigned writes() const { return writes_; }
    unsigned key_reads_waited() const { return waits_; }
    std::size_t keys_left() const;

    // ConsoleBackend, where the recording looks on.
    bool write_ok() override;
    void present(const ConsoleState& state) override;
    void pause(uint16_t ms) override;
    KeyEvent take_key() override;
    void swap_vectors() override;

  private:
    // LivePort, on the virtual clock.
    void first_state(ConsoleState& state) override;
    int64_t now() override { return int64_t{clock_ms_} * ns_per_ms; }
    // A wait with a deadline moves the clock to it; one without jumps to the next scripted
    // arrival, and ends the run when the script has none left.
    void wait(int64_t deadline) override;
    void look() override { arrive(); }
    bool fits() override;
    void show(const ConsoleState&) override {}
    void tone(uint32_t hz) override;
    void advance(uint16_t ms) override { speaker_ms_ += ms; }
    void silence(bool) override {}
    void resync() override { speaker_ms_ = clock_ms_; }
    void hand_over() override {}
    void take_back() override {}
    void run_child(std::string_view path, std::string_view parameters,
                   const ConsoleState& state) override;
    [[noreturn]] void leave(const Ending& ending) override;

    static constexpr int64_t ns_per_ms = 1'000'000;
    // Hands the keys and breaks due by the clock to the live console; how many came.
    std::size_t arrive();
    [[noreturn]] void unwind_exhausted();
    // The next time after the clock at which the window's size changes, or -1.
    int64_t next_window_change_ms() const;

    Screen initial_screen_{};
    Cursor initial_cursor_{};
    struct SmallSpan {
        uint32_t from_ms, to_ms;
    };
    std::vector<SmallSpan> small_spans_;
    std::vector<ScriptedKey> script_;
    std::size_t next_entry_ = 0;
    uint32_t clock_ms_ = 0;    // the virtual clock: how far the waits have come
    uint32_t speaker_ms_ = 0;  // the speaker's logical clock
    uint32_t paused_ms_ = 0;
    uint32_t stop_at_ms_ = 24u * 60 * 60 * 1000;  // a day of virtual time, unless told
    unsigned writes_ = 0;
    unsigned fail_at_ = 0;
    unsigned waits_ = 0;
    int swaps_ = 0;
    bool record_frames_ = false;
    const ConsoleState* shown_ = nullptr;
    LaunchOutcome launch_outcome_ = LaunchOutcome::ran;
    std::vector<ToneChange> tones_;
    std::vector<Launch> launches_;
    std::vector<Frame> frames_;
};

// How a headless run ended.
struct RunResult {
    bool ended = false;  // through exit_process; otherwise the script ran out at a key read
    int exit_code = -1;
    ConsoleState state;  // the console at the end
};

// Brings the console up on the headless backend and runs body, any callable, until the program
// ends or the script runs out. The body is called in place: a lambda's captures are the test's
// own, and nothing is copied or allocated.
template <typename Body>
RunResult run_headless(HeadlessConsole& console, Body&& body) {
    RunResult result;
    console_startup(console);
    try {
        body();
    } catch (const ProgramEnded& ended) {
        result.ended = true;
        result.exit_code = ended.code;
    } catch (const ScriptExhausted&) {
        result.ended = false;
    }
    result.state = console_state();
    return result;
}

}  // namespace vsf::headless
