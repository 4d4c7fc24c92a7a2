#include "console/live/live_console.h"

#include <cstdlib>

namespace vsf {

EndingLine ending_line(int code, const ConsoleState& state) {
    EndingLine line;
    if (code == 255) {
        line.kind = EndingLine::Kind::caret_c;
        line.cells[0] = Cell{'^', state.pen};
        line.cells[1] = Cell{'C', state.pen};
        line.length = 2;
    } else if (state.cursor.row > 1) {
        line.kind = EndingLine::Kind::model_line;
        line.cells = state.screen[static_cast<std::size_t>(state.cursor.row - 2)];
        for (int c = 0; c < screen_columns; ++c) {
            if (line.cells[static_cast<std::size_t>(c)].glyph != ' ') line.length = c + 1;
        }
    }
    return line;
}

LiveConsole::LiveConsole(LivePort& port) : port_(port) {
    port_.events_ = this;
}

void LiveConsole::start(ConsoleState& state) {
    port_.first_state(state);
    last_ = state;
}

void LiveConsole::present(const ConsoleState& state) {
    if (stretch_state_.owed() != StretchState::Owed::nothing) {
        // Nothing new to show: the pauses' wait stays owed, to whatever shows or reads next.
        if (state.screen == last_.screen && state.cursor == last_.cursor) {
            last_ = state;
            return;
        }
        wait_out_pauses();
    }
    last_ = state;
    port_.show(state);
    // Keys that came while the model was drawn are read and dated now.
    port_.wait(0);
}

void LiveConsole::pause(uint16_t ms) {
    const bool click = stretch_state_.take_click();
    const StretchState::Owed owed = stretch_state_.owed();
    // A key's click is a stretch of its own, which passes in a window too small for the screen.
    if (owed != StretchState::Owed::nothing && (click || owed == StretchState::Owed::click)) {
        wait_out_pauses();
    }
    if (stretch_state_.owed() == StretchState::Owed::nothing) {
        stretch_.begin(tone_hz_);
        stretch_state_.owe(click);
    }
    port_.advance(ms);
    timeline_.begin(port_.now(), ms);
    // While the sound device is still coming up, it would join with the tone asked for last
    // only: the tones of a stretch stamped ahead would not reach it.
    if (port_.speaker_joining()) wait_out_pauses();
}

void LiveConsole::sound(uint32_t hz) {
    if (stretch_state_.owed() != StretchState::Owed::nothing) {
        // Stamped ahead of the present on the logical clock, where its place no longer
        // depends on how late the presenter wakes. A tone that starts after silence goes only
        // as far ahead as a silent audio thread stays awake before it parks: further ahead it
        // would wake a parked thread that much earlier, to play silence until it. Beyond that
        // the wait comes first.
        constexpr int64_t start_ahead_limit_ns = 200'000'000;
        const bool starts = tone_hz_ == 0 && hz != 0;
        if (stretch_.full() ||
            (starts && timeline_.deadline() - port_.now() > start_ahead_limit_ns)) {
            wait_out_pauses();
        } else {
            stretch_.add(timeline_.deadline(), hz);
        }
    }
    tone_hz_ = hz;
    // A tone in a window too small for the screen is silent until the window is big enough.
    if (port_.fits()) port_.tone(hz);
}

void LiveConsole::wait_out_pauses() {
    if (stretch_state_.owed() == StretchState::Owed::nothing ||
        stretch_state_.waiting() != StretchState::Waiting::no) {
        return;
    }
    stretch_state_.begin_wait();
    for (;;) {
        // Time stands still while the window is too small or the presenter is stopped: the
        // pauses end that much later, and their tones sound for what is left of them.
        if (stretch_state_.owed() != StretchState::Owed::click) wait_while_small();
        // Also when the deadline has passed already (the last frame came late): the keys
        // typed meanwhile are read and the signals seen.
        port_.wait(timeline_.deadline());
        if (port_.now() >= timeline_.deadline()) break;
    }
    stretch_state_.paid();
}

void LiveConsole::wait_while_small() {
    if (port_.fits() || handed_over_) return;
    const int64_t start = port_.now();
    stretch_state_.begin_window_wait();
    port_.silence(true);
    while (!port_.fits() && !break_pending() && !write_failed_ && !input_ended_) port_.wait(-1);
    stretch_state_.end_window_wait();
    port_.resync();
    resume_stretch(start, port_.now() - start);
}

void LiveConsole::resume_stretch(int64_t held_from, int64_t held) {
    if (held_from >= timeline_.deadline()) {
        // The pauses were over when the hold began: the next starts the chain afresh.
        timeline_.restart();
        if (tone_hz_ != 0 && port_.fits()) port_.tone(tone_hz_);
        return;
    }
    struct Speaker {
        LivePort& port;
        bool fits;
        void set_tone(uint32_t hz) const {
            // In a window still too small the tones wait for it, silent.
            if (fits) port.tone(hz);
        }
        void advance(uint16_t ms) const { port.advance(ms); }
    };
    const Speaker speaker{port_, port_.fits()};
    stretch_.replay(held_from, timeline_.deadline(), held, speaker);
    timeline_.hold(held);
}

void LiveConsole::stopping() {
    port_.silence(stretch_state_.waiting() != StretchState::Waiting::no);
}

void LiveConsole::continued(int64_t stopped_at) {
    port_.resync();
    // Stopped while the window was too small: that wait holds the pauses for the stop as well.
    if (stretch_state_.waiting() == StretchState::Waiting::for_window) return;
    if (stretch_state_.waiting() == StretchState::Waiting::out) {
        // The pauses that the stop cut into last their remaining time, with their tones; the
        // pauses after them follow on from there.
        resume_stretch(stopped_at, port_.now() - stopped_at);
        return;
    }
    timeline_.restart();
    if (tone_hz_ != 0 && port_.fits()) port_.tone(tone_hz_);
}

bool LiveConsole::key_available() {
    wait_out_pauses();
    port_.wait(0);
    // A key that has arrived but is still being told apart (a lone Esc byte, 40 ms at most) is
    // waited for: the check sees what was typed before it. The next pause then starts from the
    // timeline's last deadline, so the wait comes off it and the timeline does not move.
    for (int64_t until = port_.undecided_until(); !keys_.has_key() && until >= 0;
         until = port_.undecided_until()) {
        port_.wait(until);
    }
    return keys_.has_key();
}

void LiveConsole::wait_for_key_or_break() {
    wait_out_pauses();
    bool waited = false;
    for (;;) {
        // The break first: looking for it may hand over a key too.
        if (break_pending() || keys_.has_key()) break;
        if (input_ended_) {
            // The console is gone: no key can come any more, and the read fails.
            write_failed_ = true;
            break;
        }
        waited = true;
        port_.wait(-1);
    }
    if (waited) {
        port_.resync();
        timeline_.restart();
    }
}

KeyEvent LiveConsole::take_key() {
    return keys_.take();
}

bool LiveConsole::break_pending() {
    port_.look();
    return keys_.break_raised();
}

void LiveConsole::drop_keys() {
    wait_out_pauses();
    port_.wait(0);
    keys_.drop_keys();
}

void LiveConsole::swap_vectors() {
    wait_out_pauses();
    if (handed_over_) {
        port_.take_back();
        handed_over_ = false;
    } else {
        port_.silence(false);
        port_.hand_over();
        handed_over_ = true;
    }
}

void LiveConsole::run_program(std::string_view path, std::string_view parameters,
                              const ConsoleState& state) {
    wait_out_pauses();
    const bool swapped_here = !handed_over_;
    if (swapped_here) {
        port_.silence(false);
        port_.hand_over();
        handed_over_ = true;
        // Handed over, the port shows the model for the child.
        port_.show(state);
    }
    port_.run_child(path, parameters, state);
    if (swapped_here) {
        port_.take_back();
        handed_over_ = false;
    }
    timeline_.restart();
}

void LiveConsole::exit_process(int code, const ConsoleState& state) {
    wait_out_pauses();
    port_.silence(false);
    Ending ending;
    ending.code = code;
    ending.model = &state;
    ending.line = ending_line(code, state);
    port_.leave(ending);
    std::abort();  // a port's leave never returns; the abort only tells the compiler so
}

}  // namespace vsf
