// The live console: the backend interface (console/console.h) carried out once, on a port
// (live_port.h) per platform. It owns what every platform does alike:
// - the keyboard: the keys typed ahead and Ctrl-Break (input_queue.h), and the key wait;
// - the pauses: their deadlines chained on one timeline (pause_timeline.h), merged into one
//   wait until something shows or reads, with the tones set between them stamped ahead on the
//   speaker's clock, and held and replayed (pause_stretch.h) while the presenter is stopped or
//   the window is too small;
// - the click: the pause that follows a key read passes even in a window too small;
// - the window too small: the presenter holds until it fits, the speaker silent;
// - the endings: the model's final frame, and the line that stays where it cannot show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/input_queue.h"
#include "console/live/live_port.h"
#include "console/pause_stretch.h"
#include "console/pause_timeline.h"

namespace vsf {

// Where the pauses stand, in place of a handful of flags that act on each other.
class StretchState {
  public:
    enum class Owed : uint8_t {
        nothing,  // no pause is owed: the timeline's deadline has passed
        pauses,   // pauses whose wait is owed to whatever shows or reads next
        click,    // the owed pause is a key's click, which passes in a window too small
    };
    enum class Waiting : uint8_t {
        no,          // the presenter runs
        out,         // the owed pauses are being waited out
        for_window,  // within that, for a window big enough to show the screen
    };

    Owed owed() const { return owed_; }
    Waiting waiting() const { return waiting_; }
    bool click_due() const { return click_due_; }

    // A key was read: the next pause is its click. Something was written: it is not.
    void key_read() { click_due_ = true; }
    void wrote() { click_due_ = false; }
    // A pause begins: whether it is a key's click (and the click is used up).
    bool take_click() {
        const bool click = click_due_;
        click_due_ = false;
        return click;
    }
    void owe(bool click) { owed_ = click ? Owed::click : Owed::pauses; }
    void begin_wait() { waiting_ = Waiting::out; }
    void begin_window_wait() { waiting_ = Waiting::for_window; }
    void end_window_wait() { waiting_ = Waiting::out; }
    void paid() {
        waiting_ = Waiting::no;
        owed_ = Owed::nothing;
    }

  private:
    Owed owed_ = Owed::nothing;
    Waiting waiting_ = Waiting::no;
    bool click_due_ = false;
};

// The line that stays of an ending where the screen cannot show: "^C" after Ctrl-Break (exit
// code 255), else the line above the model's cursor.
EndingLine ending_line(int code, const ConsoleState& state);

class LiveConsole : public ConsoleBackend, private LiveEvents {
  public:
    explicit LiveConsole(LivePort& port);

    // ConsoleBackend
    void start(ConsoleState& state) override;
    void catch_up() override { wait_out_pauses(); }
    bool write_ok() override { return !write_failed_; }
    void wrote() override { stretch_state_.wrote(); }
    void present(const ConsoleState& state) override;
    void pause(uint16_t ms) override;
    bool key_available() override;
    void wait_for_key_or_break() override;
    KeyEvent take_key() override;
    bool break_pending() override;
    void drop_keys() override;
    void key_read() override { stretch_state_.key_read(); }
    void sound(uint32_t hz) override;
    void swap_vectors() override;
    void run_program(std::string_view path, std::string_view parameters,
                     const ConsoleState& state) override;
    [[noreturn]] void exit_process(int code, const ConsoleState& state) override;

    // Pauses are owed, and until when (now()'s clock): what the presenter does meanwhile
    // happens, on the timeline, at that deadline.
    bool pauses_owed() const { return stretch_state_.owed() != StretchState::Owed::nothing; }
    int64_t owed_until() const { return timeline_.deadline(); }
    // Keys typed ahead and not read yet.
    std::size_t keys_queued() const { return keys_.size(); }

  private:
    // LiveEvents, called by the port.
    void key(KeyEvent key) override { keys_.push(key); }
    void ctrl_break() override { keys_.raise_break(); }
    void write_failed() override { write_failed_ = true; }
    void input_ended() override { input_ended_ = true; }
    void stopping() override;
    void continued(int64_t stopped_at) override;

    // The pauses owed, slept through to the timeline's deadline.
    void wait_out_pauses();
    // Waits until the window can show the screen again, the speaker silent meanwhile, and holds
    // the pauses owed for that long.
    void wait_while_small();
    // The pauses owed stood still from held_from for held: their deadline moves on by as much,
    // and the speaker sounds their tones again from where the hold began.
    void resume_stretch(int64_t held_from, int64_t held);

    LivePort& port_;
    InputQueue keys_;
    ConsoleState last_{};
    PauseTimelineNs timeline_;
    PauseStretch stretch_;
    StretchState stretch_state_;
    uint32_t tone_hz_ = 0;  // what the speaker was last asked to sound
    bool write_failed_ = false;
    bool input_ended_ = false;
    bool handed_over_ = false;
};

}  // namespace vsf
