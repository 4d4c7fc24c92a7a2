// The browser console: a port under the live console (console/live/). The page's host object
// (web/host.js) owns the terminal, the clock, the audio worklet and the solver; this side keeps
// what is the terminal console's too: the same screen encoder (24-bit colour) writes the same
// bytes at the same points, and the same key decoder turns the terminal's input into keys.
//
// The one blocking call, wait(), awaits the page through Asyncify, as does the solver's run, so
// the presenter stays straight-line code. The clock is the page's: milliseconds that stand still
// while the tab is hidden.
#include "console/web/web_console.h"

#include <emscripten.h>

#include <array>
#include <cstdint>
#include <cstdio>

#include "console/live/live_console.h"
#include "console/live/live_port.h"
#include "console/pause_timeline.h"
#include "console/vt/key_decoder.h"
#include "console/vt/screen_encoder.h"

// ---------------------------------------------------------------------------------------------
// The page's side. Every call goes to Module.vsfHost.

// The presenter's clock in milliseconds (the page's performance.now(), without hidden time).
EM_JS(double, vsf_host_now, (), { return Module.vsfHost.now(); });
// Writes bytes to the terminal.
EM_JS(void, vsf_host_write, (const char* data, int length),
      { Module.vsfHost.write(HEAPU8.subarray(data, data + length)); });
// Moves the oldest queued input chunk into buffer (at most capacity bytes); its arrival time
// on the presenter's clock goes to *at_ms. Returns the bytes moved, 0 when nothing is queued.
EM_JS(int, vsf_host_take_input, (uint8_t * buffer, int capacity, double* at_ms), {
    return Module.vsfHost.takeInput(HEAPU8.subarray(buffer, buffer + capacity), at_ms >> 3,
                                    HEAPF64);
});
// Resolves when the clock reaches deadline_ms.
EM_ASYNC_JS(void, vsf_host_sleep_until, (double deadline_ms),
            { await Module.vsfHost.sleepUntil(deadline_ms); });
// Resolves when input is queued, or when the clock reaches deadline_ms (never when negative).
EM_ASYNC_JS(void, vsf_host_wait_input, (double deadline_ms),
            { await Module.vsfHost.waitInput(deadline_ms); });
// The speaker sounds hz (0: silence) from at_ms on the presenter's clock.
EM_JS(void, vsf_host_tone, (double at_ms, int hz), { Module.vsfHost.tone(at_ms, hz); });
// The speaker is silent from at_ms on: the changes stamped after it are dropped.
EM_JS(void, vsf_host_silence, (double at_ms), { Module.vsfHost.silence(at_ms); });
// The audio is coming up (or back, after a hidden tab): it joins with the tone set last only.
EM_JS(bool, vsf_host_speaker_joining, (), { return Module.vsfHost.speakerJoining(); });
// Runs the named program on the terminal and resolves when it has ended; at once when the site
// has no such program.
EM_ASYNC_JS(void, vsf_host_run_program, (const char* path, int length),
            { await Module.vsfHost.runProgram(UTF8ToString(path, length)); });
// The program ended with code: the page shows the code and its restart button.
EM_JS(void, vsf_host_exit, (int code), { Module.vsfHost.exit(code); });
// Never resolves: the ended program waits here until the page drops it.
EM_ASYNC_JS(void, vsf_host_halt, (), { await new Promise(function(){}); });

namespace vsf {
namespace {

constexpr std::string_view autowrap_on = "\x1b[?7h";
constexpr std::string_view autowrap_off = "\x1b[?7l";
// What a solver may have left set that would misplace or misdraw the repaint (as on a
// terminal): a soft reset, origin mode, insert mode, the scroll region, the character set.
constexpr std::string_view reset_modes = "\x1b[!p\x1b[?6l\x1b[4l\x1b[r\x1b(B\x0f";

constexpr int64_t ns_per_ms = 1'000'000;

int64_t now_ns() {
    return static_cast<int64_t>(vsf_host_now() * static_cast<double>(ns_per_ms));
}
double to_ms(int64_t ns) {
    return static_cast<double>(ns) / static_cast<double>(ns_per_ms);
}

class WebPort final : public LivePort {
  public:
    void first_state(ConsoleState& state) override {
        state = ConsoleState{};
        encoder_.set_traits({ColourMode::truecolor, true});
        encoder_.forget();
        send(autowrap_off);
        speaker_ms_ = vsf_host_now();
    }
    int64_t now() override { return now_ns(); }

    void wait(int64_t deadline) override {
        if (take_input()) return;
        const int64_t esc_us = decoder_.deadline_us();
        int64_t until = deadline;
        if (esc_us >= 0 && (until < 0 || esc_us * 1000 < until)) until = esc_us * 1000;
        if (until >= 0 && until <= now_ns()) return;
        if (deadline >= 0 && until == deadline) {
            // A pause: the page's clock is waited to the deadline, keys or not (they are read
            // after it, dated as they came).
            vsf_host_sleep_until(to_ms(until));
        } else {
            vsf_host_wait_input(until >= 0 ? to_ms(until) : -1.0);
        }
        take_input();
    }
    int64_t undecided_until() override {
        const int64_t at_us = decoder_.key_deadline_us();
        return at_us < 0 ? -1 : at_us * 1000;
    }

    // The page scales the screen to its window: it always fits.
    bool fits() override { return true; }
    void show(const ConsoleState& state) override {
        send(handed_over_ ? encoder_.frame_written_out(state, autowrap_on) : encoder_.frame(state));
    }

    void tone(uint32_t hz) override {
        catch_up();
        vsf_host_tone(speaker_ms_, static_cast<int>(hz));
    }
    void advance(uint16_t ms) override {
        catch_up();
        speaker_ms_ += ms;
    }
    void silence(bool ahead_too) override {
        (void)ahead_too;  // nothing is stamped ahead of the present once silence is asked for
        vsf_host_silence(vsf_host_now());
    }
    void resync() override { speaker_ms_ = vsf_host_now(); }
    bool speaker_joining() override { return vsf_host_speaker_joining(); }

    void hand_over() override { handed_over_ = true; }
    void take_back() override { handed_over_ = false; }
    void run_child(std::string_view path, std::string_view parameters,
                   const ConsoleState& state) override {
        (void)parameters;  // the sample solver takes none
        (void)state;       // shown by the live console before the hand-over
        vsf_host_run_program(path.data(), static_cast<int>(path.size()));
        // Taken back: whatever the program typed ahead was its own, and what it left on the
        // terminal is painted over whole at the next frame.
        decoder_.reset();
        send(reset_modes);
        send(autowrap_off);
        encoder_.forget();
    }

    [[noreturn]] void leave(const Ending& ending) override {
        const ConsoleState& state = *ending.model;
        send(encoder_.frame(state));
        // As on a terminal: the cursor left where the model has it, colours reset, visible.
        char leave[48];
        const int n = std::snprintf(leave, sizeof leave, "\x1b[%d;%dH\x1b[0m\x1b[?7h\x1b[?25h",
                                    state.cursor.row, state.cursor.column);
        send({leave, static_cast<std::size_t>(n)});
        vsf_host_exit(ending.code);
        for (;;) vsf_host_halt();
    }

  private:
    static void on_input(void* self, const InputEvent& event) {
        static_cast<WebPort*>(self)->input(event);
    }
    void input(const InputEvent& event) {
        if (event.kind == InputKind::ctrl_break) {
            events().ctrl_break();
            handed_ = true;
        } else if (event.kind == InputKind::key) {
            events().key(event.key);
            handed_ = true;
        }
        // Ctrl-Z suspends nothing in a page; the answers to terminal queries are never asked.
    }
    // Reads what the page has queued into the decoder; whether it handed anything to the core.
    bool take_input() {
        handed_ = false;
        double at_ms = 0;
        for (;;) {
            const int n =
                vsf_host_take_input(input_.data(), static_cast<int>(input_.size()), &at_ms);
            if (n <= 0) break;
            decoder_.feed(input_.data(), static_cast<std::size_t>(n),
                          static_cast<int64_t>(at_ms * 1000.0));
        }
        decoder_.expire(now_ns() / 1000);
        return handed_;
    }
    // The speaker's clock, far behind the present (the chain of pauses broken by a solver's
    // run, say), starts again from it, as the pauses' timeline does.
    void catch_up() {
        const double now = vsf_host_now();
        if (now - speaker_ms_ > to_ms(PauseTimelineNs::behind_limit)) speaker_ms_ = now;
    }
    void send(std::string_view bytes) {
        if (!bytes.empty()) vsf_host_write(bytes.data(), static_cast<int>(bytes.size()));
    }

    ScreenEncoder encoder_;
    KeyDecoder decoder_{&WebPort::on_input, this};
    std::array<uint8_t, 1024> input_{};
    bool handed_over_ = false;
    bool handed_ = false;    // take_input() handed a key or a break to the core
    double speaker_ms_ = 0;  // the speaker's logical clock: where the pauses set so far end
};

}  // namespace

ConsoleBackend& open_web_console() {
    static WebPort port;
    static LiveConsole console(port);
    return console;
}

}  // namespace vsf
