// The browser console. The page's host object (web/host.js) owns the terminal, the clock, the
// audio worklet and the solver; this side keeps the console model's rules, which are those of
// the terminal console: the same screen encoder (24-bit colour) writes the same bytes at the
// same points, and the same key decoder turns the terminal's input into keys.
//
// Blocking operations (pauses, key waits, the solver's run) await the page through Asyncify, so
// the presenter stays straight-line code. The clock is the page's: milliseconds that stand
// still while the tab is hidden.
#include "console/web/web_console.h"

#include <emscripten.h>

#include <array>
#include <cstdint>
#include <cstdio>

#include "console/input_queue.h"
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

class WebConsole final : public ConsoleBackend {
  public:
    void start(ConsoleState& state) override {
        state = ConsoleState{};
        encoder_.set_traits({ColourMode::truecolor, true});
        encoder_.forget();
        send(autowrap_off);
        timeline_.restart_at(vsf_host_now());
    }
    bool write_ok() override { return true; }
    void present(const ConsoleState& state) override {
        take_input();
        send(handed_over_ ? encoder_.frame_written_out(state, autowrap_on) : encoder_.frame(state));
    }
    void pause(uint16_t ms) override {
        vsf_host_sleep_until(timeline_.begin(vsf_host_now(), ms));
        take_input();
    }
    bool key_available() override {
        take_input();
        return keys_.has_key();
    }
    void wait_for_key_or_break() override {
        bool waited = false;
        for (;;) {
            take_input();
            if (keys_.has_key() || keys_.break_raised()) break;
            const int64_t esc_us = decoder_.deadline_us();
            waited = true;
            vsf_host_wait_input(esc_us >= 0 ? static_cast<double>(esc_us) / 1000.0 : -1.0);
        }
        if (waited) resync();
    }
    KeyEvent take_key() override { return keys_.take(); }
    bool break_pending() override {
        take_input();
        return keys_.break_raised();
    }
    void drop_keys() override {
        take_input();
        keys_.drop_keys();
    }
    void sound(uint32_t hz) override {
        // On the timeline, where the last pause ended: the tone starts with the frame it goes
        // with, however long that frame took to draw.
        vsf_host_tone(timeline_.position(vsf_host_now()), static_cast<int>(hz));
    }
    void swap_vectors() override { handed_over_ = !handed_over_; }
    void run_program(std::string_view path, std::string_view parameters,
                     const ConsoleState& state) override {
        (void)parameters;  // the sample solver takes none
        const bool swapped_here = !handed_over_;
        if (swapped_here) {
            handed_over_ = true;
            send(encoder_.frame_written_out(state, autowrap_on));
        }
        vsf_host_tone(vsf_host_now(), 0);
        vsf_host_run_program(path.data(), static_cast<int>(path.size()));
        // Taken back: whatever the program typed ahead was its own, and what it left on the
        // terminal is painted over whole at the next frame.
        decoder_.reset();
        send(reset_modes);
        send(autowrap_off);
        encoder_.forget();
        if (swapped_here) handed_over_ = false;
        resync();
    }
    [[noreturn]] void exit_process(int code, const ConsoleState& state) override {
        vsf_host_tone(vsf_host_now(), 0);
        send(encoder_.frame(state));
        // As on a terminal: the cursor left where the model has it, colours reset, visible.
        char leave[48];
        const int n = std::snprintf(leave, sizeof leave, "\x1b[%d;%dH\x1b[0m\x1b[?7h\x1b[?25h",
                                    state.cursor.row, state.cursor.column);
        send({leave, static_cast<std::size_t>(n)});
        vsf_host_exit(code);
        for (;;) vsf_host_halt();
    }

  private:
    static void on_input(void* self, const InputEvent& event) {
        static_cast<WebConsole*>(self)->input(event);
    }
    void input(const InputEvent& event) {
        if (event.kind == InputKind::ctrl_break) {
            keys_.raise_break();
        } else if (event.kind == InputKind::key) {
            keys_.push(event.key);
        }
        // Ctrl-Z suspends nothing in a page; the answers to terminal queries are never asked.
    }
    void take_input() {
        double at_ms = 0;
        for (;;) {
            const int n =
                vsf_host_take_input(input_.data(), static_cast<int>(input_.size()), &at_ms);
            if (n <= 0) break;
            decoder_.feed(input_.data(), static_cast<std::size_t>(n),
                          static_cast<int64_t>(at_ms * 1000.0));
        }
        decoder_.expire(static_cast<int64_t>(vsf_host_now() * 1000.0));
    }
    void resync() { timeline_.restart_at(vsf_host_now()); }
    void send(std::string_view bytes) {
        if (!bytes.empty()) vsf_host_write(bytes.data(), static_cast<int>(bytes.size()));
    }

    ScreenEncoder encoder_;
    KeyDecoder decoder_{&WebConsole::on_input, this};
    std::array<uint8_t, 1024> input_{};
    InputQueue keys_;
    bool handed_over_ = false;
    PauseTimelineMs timeline_;  // the presenter's clock: where the last pause ended
};

}  // namespace

ConsoleBackend& open_web_console() {
    static WebConsole console;
    return console;
}

}  // namespace vsf
