// The headless console: an 80x25 cell grid, a virtual clock, scripted keys with arrival times,
// a log of tones and program runs, and a captured exit. The tests drive the presenter on it.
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

class HeadlessConsole final : public ConsoleBackend {
  public:
    HeadlessConsole();

    // Set-up, before the run.
    void script(std::initializer_list<ScriptedKey> entries);
    void add_key(ScriptedKey entry);
    void fail_write(unsigned nth);  // the nth write (from 1) fails
    void set_launch_outcome(LaunchOutcome outcome) { launch_outcome_ = outcome; }
    void record_frames(bool on);
    void set_initial_screen(const Screen& screen, Cursor cursor);
    // A pause that would start at or after this time stops the run instead; the key prompt,
    // for one, waits in pauses for as long as no key comes.
    void stop_at(uint32_t ms) { stop_at_ms_ = ms; }
    // Called just before the run is unwound (at exit or when the script runs out).
    std::function<void()> before_unwind;
    // Called at every key read that takes a key from the keyboard, with the console as it is
    // shown at that moment.
    std::function<void(const ConsoleState& state)> on_key_read;

    // What the run did.
    uint32_t now_ms() const { return now_ms_; }
    uint32_t paused_ms() const { return paused_ms_; }
    const std::vector<ToneChange>& tones() const { return tones_; }
    const std::vector<Launch>& launches() const { return launches_; }
    const std::vector<Frame>& frames() const { return frames_; }
    int swaps() const { return swaps_; }
    unsigned writes() const { return writes_; }
    unsigned key_reads_waited() const { return waits_; }
    std::size_t keys_left() const;

    // ConsoleBackend
    void start(ConsoleState& state) override;
    bool write_ok() override;
    void present(const ConsoleState& state) override;
    void pause(uint16_t ms) override;
    bool key_available() override;
    void wait_for_key_or_break() override;
    KeyEvent take_key() override;
    bool break_pending() override;
    void drop_keys() override;
    void sound(uint32_t hz) override;
    void swap_vectors() override { ++swaps_; }
    void run_program(std::string_view path, std::string_view parameters,
                     const ConsoleState& state) override;
    [[noreturn]] void exit_process(int code, const ConsoleState& state) override;

  private:
    void arrive();

    Screen initial_screen_{};
    Cursor initial_cursor_{};
    std::vector<ScriptedKey> script_;
    std::size_t next_entry_ = 0;
    std::vector<KeyEvent> queue_;
    std::size_t queue_head_ = 0;
    bool break_ = false;
    uint32_t now_ms_ = 0;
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
