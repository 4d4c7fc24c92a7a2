// The port under the live console: what one platform (a terminal, the Windows console, a web
// page, the headless console's virtual clock) must do, and nothing that two of them do alike.
//
// How a port is written: derive from LivePort and implement each method below for the platform,
// then construct a LiveConsole (live_console.h) on it; that is the ConsoleBackend the presenter
// runs on. The core decides when to wait, for how long, what a pause, a click, a window too
// small or an ending means, and when a tone changes; the port only carries it out. A port
// delivers what comes in (keys, Ctrl-Break, a console gone, a stop and its continuation) to
// events() from inside its own calls, never from a signal handler or another thread: a handler
// sets a flag that the next wait() or look() reads. Nothing here allocates, and no query waits:
// only wait() blocks, and only hand_over()/run_child()/leave() hand the console away.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace vsf {

// The core's side of a port: where a port hands what it has read or been told.
class LiveEvents {
  public:
    // A key typed, decoded into the keyboard's (code, scan); queued behind the others.
    virtual void key(KeyEvent key) = 0;
    // Ctrl-Break was pressed (or the platform's interrupt came): pending until the program ends.
    virtual void ctrl_break() = 0;
    // A write to the console failed: the next write the presenter makes is refused (error 105).
    virtual void write_failed() = 0;
    // No input can come any more (end of file, a hang-up, a closed window): a key wait returns.
    virtual void input_ended() = 0;
    // The presenter is about to stop (Ctrl-Z): the core silences the speaker. Called before the
    // port gives up the console.
    virtual void stopping() = 0;
    // The presenter runs again after a stop that began at stopped_at (now()'s clock), the
    // console taken back and repainted: the pauses under way stand still for the stop.
    virtual void continued(int64_t stopped_at) = 0;

  protected:
    ~LiveEvents() = default;
};

// What stays of an ending where the whole screen cannot (a window too small, or a console that
// shows the user's own buffer again).
struct EndingLine {
    enum class Kind : uint8_t {
        none,        // nothing: the cursor stands on the first row
        model_line,  // the line above the model's cursor (the sign-off, a runtime error's report)
        caret_c,     // "^C" in the pen, after Ctrl-Break
    };
    Kind kind = Kind::none;
    ScreenRow cells{};  // the line, every column, blanks too, in their colours
    int length = 0;     // up to the last cell that is not blank (0: the line is all blank)
};

// The end of the program, as the model gives it.
struct Ending {
    int code = 0;                 // the process's exit code (255 after Ctrl-Break)
    const ConsoleState* model{};  // the final frame: the whole screen and its cursor
    EndingLine line;
};

class LivePort {
  public:
    virtual ~LivePort() = default;

    // --- Start and clock
    // The console's state at start-up: what the screen shows and where the cursor is.
    virtual void first_state(ConsoleState& state) = 0;
    // The platform's monotonic clock in nanoseconds (a virtual clock for the headless console).
    virtual int64_t now() = 0;

    // --- Input and waiting
    // Waits until deadline (now()'s clock; -1: no deadline; at or before now() it only looks),
    // or less: it returns early once it has handed something to events(), or for the port's own
    // business (an Esc told apart, a blink, a resize repainted, a sound device come up). Reads
    // and decodes what came meanwhile. The core calls it again for as long as it waits.
    virtual void wait(int64_t deadline) = 0;
    // Hands to events() what the platform already knows without reading or waiting (a Ctrl-Break
    // a signal handler has noted); never blocks.
    virtual void look() {}
    // Until when (now()'s clock) input that has arrived is still being told apart from the start
    // of a longer sequence (a lone Esc byte), or -1 when nothing is; never blocks.
    virtual int64_t undecided_until() { return -1; }

    // --- Screen
    // The window can show the screen (live/window_fit.h has the rule); never blocks.
    virtual bool fits() = 0;
    // Makes the model visible now: the screen, or in a window too small for it the size notice
    // (live/window_fit.h), once for each size. Failures go to events().write_failed().
    virtual void show(const ConsoleState& state) = 0;

    // --- Speaker, on its logical clock, which only advance() and resync() move
    // Sounds hz (as the timer divides it; 0: silence) from the logical clock's time on.
    virtual void tone(uint32_t hz) = 0;
    // A pause of ms: the logical clock moves on by exactly that much.
    virtual void advance(uint16_t ms) = 0;
    // Silence from now on; ahead_too: the tones stamped ahead of the present are cut as well.
    virtual void silence(bool ahead_too) = 0;
    // After a wait of unknown length: the logical clock brought back to the present.
    virtual void resync() = 0;
    // The speaker's device is still coming up: it would join with the last tone only, so the
    // core stamps nothing ahead meanwhile.
    virtual bool speaker_joining() { return false; }

    // --- The child program
    // Gives the console to a child program as the user had it (the speaker already silent).
    virtual void hand_over() = 0;
    // Takes the console back from the child program; the next show() paints everything.
    virtual void take_back() = 0;
    // Runs the program, the console handed over, and waits for it; state is the model's screen
    // the child starts on. Start failures are not reported.
    virtual void run_child(std::string_view path, std::string_view parameters,
                           const ConsoleState& state) = 0;

    // --- The end
    // Closes the speaker, leaves the console with the ending's screen (the model's frame, or
    // where that cannot show, its line) and ends the process with its code.
    [[noreturn]] virtual void leave(const Ending& ending) = 0;

  protected:
    // Where the port hands what comes in; set by the LiveConsole built on the port.
    LiveEvents& events() { return *events_; }

  private:
    friend class LiveConsole;
    LiveEvents* events_ = nullptr;
};

}  // namespace vsf
