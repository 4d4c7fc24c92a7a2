#include "console/headless/headless_console.h"

#include <algorithm>

namespace vsf::headless {

HeadlessConsole::HeadlessConsole() : LiveConsole(static_cast<LivePort&>(*this)) {
    // Reserved up front so that a whole presentation logs without allocating.
    for (ScreenRow& row : initial_screen_) row.fill(Cell{' ', 0x07});
    script_.reserve(256);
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
}

void HeadlessConsole::window_small(uint32_t from_ms, uint32_t to_ms) {
    small_spans_.push_back(SmallSpan{from_ms, to_ms});
}

bool HeadlessConsole::fits() {
    for (const SmallSpan& span : small_spans_) {
        if (clock_ms_ >= span.from_ms && clock_ms_ < span.to_ms) return false;
    }
    return true;
}

int64_t HeadlessConsole::next_window_change_ms() const {
    int64_t next = -1;
    for (const SmallSpan& span : small_spans_) {
        for (const uint32_t at : {span.from_ms, span.to_ms}) {
            if (at > clock_ms_ && (next < 0 || at < next)) next = at;
        }
    }
    return next;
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

uint32_t HeadlessConsole::now_ms() const {
    return pauses_owed() ? static_cast<uint32_t>(owed_until() / ns_per_ms) : clock_ms_;
}

std::size_t HeadlessConsole::keys_left() const {
    return keys_queued() + (script_.size() - next_entry_);
}

bool HeadlessConsole::write_ok() {
    const bool ok = LiveConsole::write_ok();
    return (++writes_ != fail_at_ || fail_at_ == 0) && ok;
}

void HeadlessConsole::present(const ConsoleState& state) {
    LiveConsole::present(state);
    shown_ = &state;
    if (record_frames_) frames_.push_back(Frame{now_ms(), state});
}

void HeadlessConsole::pause(uint16_t ms) {
    if (now_ms() >= stop_at_ms_) {
        if (before_unwind) before_unwind();
        throw ScriptExhausted{};
    }
    paused_ms_ += ms;
    LiveConsole::pause(ms);
}

KeyEvent HeadlessConsole::take_key() {
    if (on_key_read && shown_) on_key_read(*shown_);
    return LiveConsole::take_key();
}

void HeadlessConsole::swap_vectors() {
    ++swaps_;
    LiveConsole::swap_vectors();
}

void HeadlessConsole::first_state(ConsoleState& state) {
    state.screen = initial_screen_;
    state.cursor = initial_cursor_;
}

std::size_t HeadlessConsole::arrive() {
    std::size_t came = 0;
    for (; next_entry_ < script_.size() && script_[next_entry_].at_ms <= clock_ms_; ++came) {
        const ScriptedKey& entry = script_[next_entry_++];
        if (entry.is_break) {
            events().ctrl_break();
        } else {
            events().key(entry.key);
        }
    }
    return came;
}

void HeadlessConsole::unwind_exhausted() {
    if (before_unwind) before_unwind();
    throw ScriptExhausted{};
}

void HeadlessConsole::wait(int64_t deadline) {
    if (arrive() > 0) return;
    // A wait ends where the window's size changes, as a resize wakes a real console.
    const int64_t change_ms = next_window_change_ms();
    if (deadline >= 0) {
        int64_t until_ms = deadline / ns_per_ms;
        if (change_ms >= 0 && change_ms < until_ms) until_ms = change_ms;
        if (until_ms > clock_ms_) clock_ms_ = static_cast<uint32_t>(until_ms);
        arrive();
        return;
    }
    const bool key_next =
        next_entry_ < script_.size() && (change_ms < 0 || script_[next_entry_].at_ms <= change_ms);
    if (!key_next) {
        // Waiting for the window to fit (a key wait goes on after it).
        if (change_ms < 0) unwind_exhausted();
        clock_ms_ = static_cast<uint32_t>(change_ms);
        return;
    }
    ++waits_;
    clock_ms_ = script_[next_entry_].at_ms;
    arrive();
}

void HeadlessConsole::tone(uint32_t hz) {
    tones_.push_back(ToneChange{speaker_ms_, hz});
}

void HeadlessConsole::run_child(std::string_view path, std::string_view parameters,
                                const ConsoleState& state) {
    Launch& launch = launches_.emplace_back();
    launch.path_length = path.copy(launch.path_text.data(), launch.path_text.size());
    launch.parameters_length =
        parameters.copy(launch.parameters_text.data(), launch.parameters_text.size());
    launch.swaps_before = swaps_;
    launch.at_ms = clock_ms_;
    launch.outcome = launch_outcome_;
    launch.state = state;
}

void HeadlessConsole::leave(const Ending& ending) {
    if (before_unwind) before_unwind();
    throw ProgramEnded{ending.code};
}

}  // namespace vsf::headless
