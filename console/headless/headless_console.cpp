#include "console/headless/headless_console.h"

#include <algorithm>

namespace vsf::headless {

HeadlessConsole::HeadlessConsole() {
    // Reserved up front so that a whole presentation logs without allocating.
    for (ScreenRow& row : initial_screen_) row.fill(Cell{' ', 0x07});
    script_.reserve(256);
    queue_.reserve(256);
    tones_.reserve(4096);
    launches_.reserve(4);
}

void HeadlessConsole::script(std::initializer_list<ScriptedKey> entries) {
    for (const ScriptedKey& entry : entries) add_key(entry);
}

void HeadlessConsole::add_key(ScriptedKey entry) {
    // Keep the script in arrival order; entries with the same time keep their order.
    auto at =
        std::upper_bound(script_.begin() + static_cast<std::ptrdiff_t>(next_entry_), script_.end(),
                         entry.at_ms, [](uint32_t t, const ScriptedKey& e) { return t < e.at_ms; });
    script_.insert(at, entry);
    if (queue_.capacity() < script_.size()) queue_.reserve(script_.size() * 2);
}

void HeadlessConsole::fail_write(unsigned nth) {
    fail_at_ = nth;
}

void HeadlessConsole::record_frames(bool on) {
    record_frames_ = on;
    if (on) frames_.reserve(2048);
}

void HeadlessConsole::set_initial_screen(const Screen& screen, Cursor cursor) {
    initial_screen_ = screen;
    initial_cursor_ = cursor;
}

std::size_t HeadlessConsole::keys_left() const {
    return (queue_.size() - queue_head_) + (script_.size() - next_entry_);
}

void HeadlessConsole::start(ConsoleState& state) {
    state.screen = initial_screen_;
    state.cursor = initial_cursor_;
}

bool HeadlessConsole::write_ok() {
    return ++writes_ != fail_at_ || fail_at_ == 0;
}

void HeadlessConsole::present(const ConsoleState& state) {
    shown_ = &state;
    if (record_frames_) frames_.push_back(Frame{now_ms_, state});
}

void HeadlessConsole::pause(uint16_t ms) {
    if (now_ms_ >= stop_at_ms_) {
        if (before_unwind) before_unwind();
        throw ScriptExhausted{};
    }
    now_ms_ += ms;
    paused_ms_ += ms;
}

void HeadlessConsole::arrive() {
    while (next_entry_ < script_.size() && script_[next_entry_].at_ms <= now_ms_) {
        const ScriptedKey& entry = script_[next_entry_++];
        if (entry.is_break) {
            break_ = true;
        } else {
            queue_.push_back(entry.key);
        }
    }
}

bool HeadlessConsole::key_available() {
    arrive();
    return queue_head_ < queue_.size();
}

void HeadlessConsole::wait_for_key_or_break() {
    arrive();
    if (queue_head_ < queue_.size() || break_) return;
    if (next_entry_ >= script_.size()) {
        if (before_unwind) before_unwind();
        throw ScriptExhausted{};
    }
    // The read waits until the next scripted key arrives.
    ++waits_;
    now_ms_ = script_[next_entry_].at_ms;
    arrive();
}

KeyEvent HeadlessConsole::take_key() {
    if (on_key_read && shown_) on_key_read(*shown_);
    return queue_[queue_head_++];
}

bool HeadlessConsole::break_pending() {
    arrive();
    return break_;
}

void HeadlessConsole::drop_keys() {
    arrive();
    queue_head_ = queue_.size();
}

void HeadlessConsole::sound(uint32_t hz) {
    tones_.push_back(ToneChange{now_ms_, hz});
}

void HeadlessConsole::run_program(std::string_view path, std::string_view parameters,
                                  const ConsoleState& state) {
    Launch& launch = launches_.emplace_back();
    launch.path_length = path.copy(launch.path_text.data(), launch.path_text.size());
    launch.parameters_length =
        parameters.copy(launch.parameters_text.data(), launch.parameters_text.size());
    launch.swaps_before = swaps_;
    launch.at_ms = now_ms_;
    launch.outcome = launch_outcome_;
    launch.state = state;
}

void HeadlessConsole::exit_process(int code, const ConsoleState&) {
    if (before_unwind) before_unwind();
    throw ProgramEnded{code};
}

}  // namespace vsf::headless
