// The console services: text console, keyboard, speaker, pause, program loader, exit.
//
// The operations keep the names the presenter has always used; what they mean is fixed here, on
// one 80x25 cell model. Everything that touches a real device (terminal, keyboard, clock, sound,
// loader) is done by a ConsoleBackend, so the same model drives a real terminal and the headless
// console of the tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vsf {

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;

// One character cell: a code page 437 glyph and a text attribute laid out as on the VGA:
// bit 7 blink, bits 4-6 background (0..7), bits 0-3 foreground (0..15).
struct Cell {
    uint8_t glyph = ' ';
    uint8_t attr = 0x07;

    constexpr int foreground() const { return attr & 0x0F; }
    constexpr int background() const { return (attr >> 4) & 0x07; }
    constexpr bool blink() const { return (attr & 0x80) != 0; }
    // Nothing but the background shows when the glyph is blank, or when it is drawn in the
    // background's own colour (the screens fill areas with light grey blocks on light grey).
    constexpr bool shows_only_background() const {
        return glyph == ' ' || glyph == 0 || glyph == 255 || foreground() == background();
    }
    friend constexpr bool operator==(Cell, Cell) = default;
};

using ScreenRow = std::array<Cell, screen_columns>;
using Screen = std::array<ScreenRow, screen_rows>;

// Where the next write lands, counted from 1 as (column, row).
struct Cursor {
    int column = 1;
    int row = 1;
    friend constexpr bool operator==(Cursor, Cursor) = default;
};

// The whole visible state of the console.
struct ConsoleState {
    Screen screen{};
    uint8_t pen = 0x07;  // attribute that written cells take
    Cursor cursor{};
    int held_scan = -1;    // scan code of an extended key whose 0 was read, or -1
    unsigned scrolls = 0;  // times the screen scrolled up; no screen of the presenter does
};

// A key as the keyboard delivers it: a character code, or 0 and a scan code for an extended key.
struct KeyEvent {
    uint8_t code = 0;
    uint8_t scan = 0;
    friend constexpr bool operator==(KeyEvent, KeyEvent) = default;
};

// The platform under the console model.
class ConsoleBackend {
  public:
    virtual ~ConsoleBackend() = default;

    // The state at start-up: what the screen shows and where the cursor is.
    virtual void start(ConsoleState& state) = 0;
    // Brings the console up to the model's time: waits out the pauses it still owes (a backend
    // that merges pauses into one wait owes them until something shows or reads). Called
    // before each write and before the Ctrl-Break check of a key read.
    virtual void catch_up() {}
    // Called after each write; false when the write could not be carried out. Never waits.
    virtual bool write_ok() = 0;
    // Makes the model visible now; called before every pause, key read or test, tone change,
    // program run and exit. Write failures found here show up at the next write_ok().
    virtual void present(const ConsoleState& state) = 0;
    // Waits that many milliseconds; keys arriving meanwhile stay queued.
    virtual void pause(uint16_t ms) = 0;
    // True when a key is queued. A backend that owes pauses waits them out first, and waits
    // for a key that has come but is still being told apart (a lone Esc, 40 ms at most): the
    // check reads the keyboard at the model's time.
    virtual bool key_available() = 0;
    // Blocks until a key is queued or Ctrl-Break is pending; returns without either only when
    // the console is gone and no key can come any more.
    virtual void wait_for_key_or_break() = 0;
    // Takes the oldest queued key; only called when key_available() is true.
    virtual KeyEvent take_key() = 0;
    // Ctrl-Break has been pressed and not yet acted on. Never waits.
    virtual bool break_pending() = 0;
    // Drops every queued key.
    virtual void drop_keys() = 0;
    // read_key has returned a code, the held scan code of an extended key too: the menus'
    // click follows.
    virtual void key_read() {}
    // Text, a glyph or a line break went to the model (after a write_ok() that held).
    virtual void wrote() {}
    // Sounds the speaker at hz (already divided down by the timer), or silences it for 0.
    virtual void sound(uint32_t hz) = 0;
    // Hands the console to a child program and takes it back.
    virtual void swap_vectors() = 0;
    // Runs the program and waits for it; start failures are not reported.
    virtual void run_program(std::string_view path, std::string_view parameters,
                             const ConsoleState& state) = 0;
    // Ends the process with the exit code; the screen stays as it is.
    [[noreturn]] virtual void exit_process(int code, const ConsoleState& state) = 0;
};

// Brings the console up on a backend: the screen as the backend finds it, the pen the colours
// under the cursor with blink off.
void console_startup(ConsoleBackend& backend);
const ConsoleState& console_state();

// The console operations. Colours and coordinates arrive as they are stored (16-bit signed);
// each is tested to lie in 0..255 before it is used, else runtime error 201.
void set_foreground(int colour);
void set_background(int colour);
void move_to(int column, int row);
void write_text(std::string_view text);
void write_glyph(uint8_t glyph);
void end_line();
void clear_screen();
void pause_ms(uint16_t ms);
void tone_on(uint16_t frequency);
void tone_off();
bool key_waiting();
uint8_t read_key();
void swap_vectors();
void run_program(std::string_view path, std::string_view parameters);
[[noreturn]] void end_program(uint8_t exit_code);

// The speaker's pitch for a requested frequency: the timer divides its 1,193,181 Hz clock by a
// whole divisor. 18 Hz or less would overflow the divisor, so it yields 0 (ignored).
constexpr uint32_t timer_clock_hz = 1193181;
constexpr uint32_t sounding_frequency(uint16_t frequency) {
    if (frequency <= 18) return 0;
    return timer_clock_hz / (timer_clock_hz / frequency);
}

// Runtime errors the console raises.
inline constexpr int error_disk_write = 105;
inline constexpr int error_range = 201;

// Ends the program with "Runtime error NNN at SSSS:OOOO." written at the cursor; location
// names the operation that failed.
[[noreturn]] void runtime_error(int number, uint16_t location);

// The report text for a runtime error, without the line break.
struct RuntimeErrorReport {
    std::array<char, 32> text{};
    std::size_t length = 0;
    std::string_view view() const { return {text.data(), length}; }
};
RuntimeErrorReport format_runtime_error(int number, uint16_t location);

}  // namespace vsf
