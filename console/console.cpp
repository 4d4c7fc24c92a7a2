// The console model: one 80x25 cell grid, the pen, the cursor and the held scan code.
#include "console/console.h"

#include <cstdio>
#include <cstdlib>

namespace vsf {
namespace {

ConsoleState state;
ConsoleBackend* backend = nullptr;

// Where a runtime error is reported from: the operation that found it.
enum Location : uint16_t {
    at_set_foreground = 0x0010,
    at_set_background = 0x0020,
    at_move_to = 0x0030,
    at_write_text = 0x0040,
    at_write_glyph = 0x0050,
    at_end_line = 0x0060,
    at_read_key = 0x0070,
};
constexpr uint16_t console_segment = 0x0001;

void scroll_up() {
    ++state.scrolls;
    for (int row = 0; row + 1 < screen_rows; ++row) state.screen[row] = state.screen[row + 1];
    state.screen[screen_rows - 1].fill(Cell{' ', state.pen});
}

void next_line() {
    state.cursor.column = 1;
    if (state.cursor.row == screen_rows) {
        scroll_up();
    } else {
        ++state.cursor.row;
    }
}

void put_glyph(uint8_t glyph) {
    state.screen[state.cursor.row - 1][state.cursor.column - 1] = Cell{glyph, state.pen};
    if (++state.cursor.column > screen_columns) next_line();
}

void put_text(std::string_view text) {
    for (char c : text) put_glyph(static_cast<uint8_t>(c));
}

// A backend's exit_process never returns; the abort only tells the compiler so.
[[noreturn]] void end_process(int code) {
    backend->exit_process(code, state);
    std::abort();
}

void check_range(int value, uint16_t location) {
    if (value < 0 || value > 255) runtime_error(error_range, location);
}

// Ctrl-Break: the waiting keys go, "^C" and a line break are written at the cursor, exit 255.
[[noreturn]] void act_on_break() {
    backend->drop_keys();
    state.held_scan = -1;
    put_glyph('^');
    put_glyph('C');
    next_line();
    backend->present(state);
    end_process(255);
}

void before_write(uint16_t location) {
    backend->catch_up();
    if (!backend->write_ok()) runtime_error(error_disk_write, location);
}

void after_write() {
    backend->wrote();
    if (backend->break_pending()) act_on_break();
}

}  // namespace

void console_startup(ConsoleBackend& console_backend) {
    backend = &console_backend;
    state = ConsoleState{};
    backend->start(state);
    const Cell under_cursor = state.screen[state.cursor.row - 1][state.cursor.column - 1];
    state.pen = under_cursor.attr & 0x7F;
    state.held_scan = -1;
}

const ConsoleState& console_state() {
    return state;
}

void set_foreground(int colour) {
    check_range(colour, at_set_foreground);
    const uint8_t c = static_cast<uint8_t>(colour);
    // Above 15: the low four bits, blinking.
    const uint8_t fg = c > 15 ? static_cast<uint8_t>((c & 0x0F) | 0x80) : c;
    state.pen = static_cast<uint8_t>((state.pen & 0x70) | fg);
}

void set_background(int colour) {
    check_range(colour, at_set_background);
    state.pen = static_cast<uint8_t>((state.pen & 0x8F) | ((colour & 0x07) << 4));
}

void move_to(int column, int row) {
    check_range(column, at_move_to);
    check_range(row, at_move_to);
    if (column < 1 || column > screen_columns || row < 1 || row > screen_rows) return;
    state.cursor = Cursor{column, row};
}

void write_text(std::string_view text) {
    before_write(at_write_text);
    put_text(text);
    after_write();
}

void write_glyph(uint8_t glyph) {
    before_write(at_write_glyph);
    put_glyph(glyph);
    after_write();
}

void end_line() {
    before_write(at_end_line);
    next_line();
    after_write();
}

void clear_screen() {
    for (ScreenRow& row : state.screen) row.fill(Cell{' ', state.pen});
    state.cursor = Cursor{1, 1};
}

void pause_ms(uint16_t ms) {
    backend->present(state);
    backend->pause(ms);
}

void tone_on(uint16_t frequency) {
    const uint32_t hz = sounding_frequency(frequency);
    if (hz == 0) return;
    backend->present(state);
    backend->sound(hz);
}

void tone_off() {
    backend->present(state);
    backend->sound(0);
}

bool key_waiting() {
    backend->present(state);
    return state.held_scan >= 0 || backend->key_available();
}

uint8_t read_key() {
    backend->present(state);
    backend->catch_up();
    if (backend->break_pending()) act_on_break();
    if (state.held_scan >= 0) {
        const auto scan = static_cast<uint8_t>(state.held_scan);
        state.held_scan = -1;
        backend->key_read();
        return scan;
    }
    backend->wait_for_key_or_break();
    if (backend->break_pending()) act_on_break();
    // The console went away while the read waited: no key can come, the read fails.
    if (!backend->key_available()) runtime_error(error_disk_write, at_read_key);
    const KeyEvent key = backend->take_key();
    if (key.code == 0) state.held_scan = key.scan;
    backend->key_read();
    return key.code;
}

void swap_vectors() {
    backend->swap_vectors();
}

void run_program(std::string_view path, std::string_view parameters) {
    // The loader takes at most 79 characters of the path and 126 of the parameter line.
    backend->present(state);
    backend->run_program(path.substr(0, 79), parameters.substr(0, 126), state);
}

void end_program(uint8_t exit_code) {
    backend->present(state);
    end_process(exit_code);
}

RuntimeErrorReport format_runtime_error(int number, uint16_t location) {
    RuntimeErrorReport report;
    const int n =
        std::snprintf(report.text.data(), report.text.size(), "Runtime error %03d at %04X:%04X.",
                      number % 1000, console_segment, static_cast<unsigned>(location));
    report.length = n > 0 ? static_cast<std::size_t>(n) : 0;
    return report;
}

void runtime_error(int number, uint16_t location) {
    const RuntimeErrorReport report = format_runtime_error(number, location);
    put_text(report.view());
    next_line();
    backend->present(state);
    end_process(number);
}

}  // namespace vsf
