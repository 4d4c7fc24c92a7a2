// Fuzzes the console model with any sequence of console operations and any values, against a
// small reference model: every run either ends with the runtime error, Ctrl-Break or exit the
// operations call for, or leaves exactly the screen, pen and cursor the reference computes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/headless/headless_console.h"

namespace {

using vsf::Cell;
using vsf::ConsoleState;
using vsf::Cursor;
using vsf::Screen;

struct Reference {
    Screen screen{};
    uint8_t pen = 0x07;
    Cursor cursor{};
    // Cells of a runtime error report that hold a digit of its location, which is the console's
    // own choice: any upper-case hex digit is right there.
    bool any_hex[25][80]{};

    void newline() {
        cursor.column = 1;
        if (cursor.row < 25) {
            ++cursor.row;
            return;
        }
        for (int r = 0; r < 24; ++r) {
            screen[r] = screen[r + 1];
            std::memcpy(any_hex[r], any_hex[r + 1], sizeof any_hex[r]);
        }
        for (Cell& c : screen[24]) c = Cell{' ', pen};
        std::memset(any_hex[24], 0, sizeof any_hex[24]);
    }
    void put(uint8_t glyph, bool hex = false) {
        screen[cursor.row - 1][cursor.column - 1] = Cell{glyph, pen};
        any_hex[cursor.row - 1][cursor.column - 1] = hex;
        if (++cursor.column > 80) newline();
    }
    // "Runtime error NNN at XXXX:XXXX." and a line break, at the cursor.
    void report(int code) {
        char head[32];
        std::snprintf(head, sizeof head, "Runtime error %03d at ", code);
        for (const char* p = head; *p != 0; ++p) put(static_cast<uint8_t>(*p));
        for (int i = 0; i < 9; ++i) put(i == 4 ? ':' : '0', i != 4);
        put('.');
        newline();
    }
    bool matches(const Screen& observed) const {
        for (int r = 0; r < 25; ++r) {
            for (int c = 0; c < 80; ++c) {
                const Cell want = screen[r][c];
                const Cell got = observed[r][c];
                if (any_hex[r][c]) {
                    const bool hex = (got.glyph >= '0' && got.glyph <= '9') ||
                                     (got.glyph >= 'A' && got.glyph <= 'F');
                    if (!hex || got.attr != want.attr) return false;
                } else if (!(got == want)) {
                    return false;
                }
            }
        }
        return true;
    }
};

// The run's input, read as operations.
struct Input {
    const uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    int value() {
        // Mostly in range, sometimes anything a 16-bit field can hold.
        const uint8_t kind = byte();
        const int16_t wide = static_cast<int16_t>(byte() | byte() << 8);
        return kind < 200 ? (wide & 0xFF) % (kind < 100 ? 90 : 256) : wide;
    }
};

Input input{nullptr, 0};
Reference ref;
int expected_exit = -1;  // what the run must end with, once an operation calls for it
char text[256];
unsigned operations = 0;

void check_range(int v) {
    if (expected_exit < 0 && (v < 0 || v > 255)) expected_exit = 201;
}

void run_operations() {
    while (input.at < input.size) {
        const uint8_t op = input.byte() % 12;
        switch (op) {
            case 0: {
                const int v = input.value();
                check_range(v);
                vsf::set_foreground(v);
                const auto c = static_cast<uint8_t>(v);
                ref.pen = static_cast<uint8_t>((ref.pen & 0x70) | (c > 15 ? (c & 0x0F) | 0x80 : c));
                break;
            }
            case 1: {
                const int v = input.value();
                check_range(v);
                vsf::set_background(v);
                ref.pen = static_cast<uint8_t>((ref.pen & 0x8F) | ((v & 7) << 4));
                break;
            }
            case 2: {
                const int col = input.value(), row = input.value();
                check_range(col);
                check_range(row);
                vsf::move_to(col, row);
                if (col >= 1 && col <= 80 && row >= 1 && row <= 25) ref.cursor = Cursor{col, row};
                break;
            }
            case 3: {
                const std::size_t n = input.byte() % 200;
                for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>(input.byte());
                vsf::write_text(std::string_view(text, n));
                for (std::size_t i = 0; i < n; ++i) ref.put(static_cast<uint8_t>(text[i]));
                break;
            }
            case 4: {
                const uint8_t g = input.byte();
                vsf::write_glyph(g);
                ref.put(g);
                break;
            }
            case 5:
                vsf::end_line();
                ref.newline();
                break;
            case 6:
                vsf::clear_screen();
                for (auto& row : ref.screen)
                    for (Cell& c : row) c = Cell{' ', ref.pen};
                ref.cursor = Cursor{1, 1};
                break;
            case 7:
                vsf::pause_ms(input.byte());
                break;
            case 8:
                vsf::tone_on(static_cast<uint16_t>(input.byte() | input.byte() << 8));
                break;
            case 9:
                vsf::tone_off();
                break;
            case 10:
                vsf::key_waiting();
                break;
            case 11:
                vsf::read_key();
                break;
        }
        // After each operation that returned, the model and the reference agree; the whole
        // screen is compared every few operations and at the end.
        const ConsoleState& s = vsf::console_state();
        if (s.pen != ref.pen || !(s.cursor == ref.cursor)) std::abort();
        if ((++operations % 16 == 0 || input.at >= input.size) && s.screen != ref.screen)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    vsf::headless::HeadlessConsole console;
    // The first bytes: which write fails (0: none) and a few scripted keys.
    const unsigned fail_at = data[0] % 16 == 0 ? data[0] / 16 : 0;
    console.fail_write(fail_at);
    const std::size_t key_count = data[1] % 8;
    std::size_t at = 2;
    bool has_break = false;
    for (std::size_t k = 0; k < key_count && at + 2 < size; ++k, at += 3) {
        const uint32_t when = data[at] * 10u;
        if (data[at + 1] == 3) {
            console.add_key(vsf::headless::ctrl_break(when));
            has_break = true;
        } else {
            console.add_key(vsf::headless::key(data[at + 1], when));
            if (data[at + 1] == 0) console.add_key(vsf::headless::extended(data[at + 2], when));
        }
    }
    input = Input{data + at, size - at};
    ref = Reference{};
    for (auto& row : ref.screen)
        for (Cell& c : row) c = Cell{' ', 0x07};
    expected_exit = -1;
    const vsf::headless::RunResult r = vsf::headless::run_headless(console, run_operations);
    if (r.ended) {
        // Only a range error, a failed write or Ctrl-Break ends a run.
        const bool allowed = r.exit_code == expected_exit || (fail_at != 0 && r.exit_code == 105) ||
                             (has_break && r.exit_code == 255);
        if (!allowed) std::abort();
        if (r.exit_code == 201 || r.exit_code == 105) {
            // The operation that failed changed nothing; the report follows at the cursor.
            ref.report(r.exit_code);
            if (!ref.matches(r.state.screen) || !(r.state.cursor == ref.cursor)) std::abort();
        }
    } else if (expected_exit == 201) {
        std::abort();  // a value out of range went unnoticed
    }
    return 0;
}
