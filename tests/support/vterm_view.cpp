#include "tests/support/vterm_view.h"

#include <vterm.h>

#include <array>
#include <cstdio>
#include <utility>

#include "console/cp437.h"
#include "console/vt/screen_encoder.h"

namespace vsf::test {
namespace {

uint32_t rgb_of(VTermScreen* screen, VTermColor c) {
    vterm_screen_convert_color_to_rgb(screen, &c);
    return (uint32_t{c.rgb.red} << 16) | (uint32_t{c.rgb.green} << 8) | c.rgb.blue;
}

}  // namespace

ShownCell expected_cell(Cell cell, const std::function<uint32_t(int)>& rgb) {
    return expected_cell(cell, rgb, TerminalTraits{});
}

ShownCell expected_cell(Cell cell, const std::function<uint32_t(int)>& rgb,
                        const TerminalTraits& traits) {
    const bool bright_backgrounds =
        traits.colour == ColourMode::cube256 || traits.colour == ColourMode::truecolor;
    const int solid = solid_colour(cell, bright_backgrounds);
    ShownCell shown;
    if (solid >= 0) {
        shown.glyph = U' ';
    } else {
        shown.glyph = traits.charset == Charset::utf8 ? cp437_to_unicode[cell.glyph]
                                                      : narrow_shown(cell.glyph);
    }
    shown.fg = rgb(cell.foreground());
    shown.bg = rgb(solid >= 0 ? solid : cell.background());
    shown.blink = cell.blink();
    shown.bold = false;  // bright is a colour of its own, never bold
    return shown;
}

char32_t narrow_shown(uint8_t glyph) {
    const NarrowGlyph g = narrow_glyph(glyph);
    if (!g.dec) return static_cast<unsigned char>(g.byte);
    // The DEC special graphics characters the narrow glyphs use, as Unicode.
    const std::string_view letters = "`afgjklmnqtuvwxyz{}~";
    const char32_t shapes[] = {U'\u25C6', U'\u2592', U'\u00B0', U'\u00B1', U'\u2518',
                               U'\u2510', U'\u250C', U'\u2514', U'\u253C', U'\u2500',
                               U'\u251C', U'\u2524', U'\u2534', U'\u252C', U'\u2502',
                               U'\u2264', U'\u2265', U'\u03C0', U'\u00A3', U'\u00B7'};
    const std::size_t at = letters.find(g.byte);
    return at == std::string_view::npos ? U'?' : shapes[at];
}

VtermView::VtermView(int columns, int rows) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static VTermScreenCallbacks callbacks = {};
    callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* self) {
        if (prop == VTERM_PROP_CURSORVISIBLE) {
            static_cast<VtermView*>(self)->cursor_visible_ = value->boolean != 0;
        }
        if (prop == VTERM_PROP_REVERSE) {
            static_cast<VtermView*>(self)->reverse_video_ = value->boolean != 0;
        }
        return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
    vterm_output_set_callback(
        vt_,
        [](const char* bytes, size_t length, void* self) {
            const auto& answer = static_cast<VtermView*>(self)->answer_;
            if (answer) answer(bytes, length);
        },
        this);
}

VtermView::~VtermView() {
    vterm_free(vt_);
}

void VtermView::feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
}

void VtermView::resize(int columns, int rows) {
    vterm_set_size(vt_, rows, columns);
}

void VtermView::set_default_background(uint32_t rgb) {
    VTermColor fg, bg;
    VTermState* state = vterm_obtain_state(vt_);
    vterm_state_get_default_colors(state, &fg, &bg);
    vterm_color_rgb(&bg, static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                    static_cast<uint8_t>(rgb));
    vterm_state_set_default_colors(state, &fg, &bg);
}

void VtermView::answer_to(std::function<void(const char*, std::size_t)> answer) {
    answer_ = std::move(answer);
}

ShownCell VtermView::cell(int column, int row) const {
    VTermScreenCell c;
    VTermPos pos{row - 1, column - 1};
    ShownCell shown;
    if (!vterm_screen_get_cell(screen_, pos, &c)) return shown;
    shown.glyph = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
    shown.fg = rgb_of(screen_, c.fg);
    shown.bg = rgb_of(screen_, c.bg);
    // A reversed cell, and every cell while the screen is in reverse video (DECSCNM).
    if ((c.attrs.reverse != 0) != reverse_video_) std::swap(shown.fg, shown.bg);
    shown.blink = c.attrs.blink != 0;
    shown.bold = c.attrs.bold != 0;
    return shown;
}

std::string VtermView::row_text(int row) const {
    std::string text;
    int rows = 0, columns = 0;
    vterm_get_size(vt_, &rows, &columns);
    for (int column = 1; column <= columns; ++column) {
        char bytes[4];
        const size_t n = encode_utf8(cell(column, row).glyph, bytes);
        text.append(bytes, n);
    }
    return text;
}

bool VtermView::double_row(int row) const {
    const VTermLineInfo* info = vterm_state_get_lineinfo(vterm_obtain_state(vt_), row - 1);
    return info != nullptr && (info->doublewidth || info->doubleheight);
}

Cursor VtermView::cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return Cursor{pos.col + 1, pos.row + 1};
}

uint32_t VtermView::colour(int vga, bool truecolor) const {
    return colour(vga, truecolor ? ColourMode::truecolor : ColourMode::cube256);
}

uint32_t VtermView::colour(int vga, ColourMode mode) const {
    if (mode == ColourMode::truecolor) return vga_palette[vga];
    VTermColor c;
    if (mode == ColourMode::cube256) {
        vterm_color_indexed(&c, static_cast<uint8_t>(nearest_xterm_colour(vga_palette[vga])));
    } else {
        const int bright = vga >= 8 && mode == ColourMode::basic16 ? 8 : 0;
        vterm_color_indexed(&c, static_cast<uint8_t>(vga_to_sgr(vga & 7) + bright));
    }
    return rgb_of(screen_, c);
}

ShownCell VtermView::expected(Cell cell, bool truecolor) const {
    return expected(cell, TerminalTraits{truecolor ? ColourMode::truecolor : ColourMode::cube256});
}

ShownCell VtermView::expected(Cell cell, const TerminalTraits& traits) const {
    return expected_cell(
        cell, [&](int vga) { return colour(vga, traits.colour); }, traits);
}

std::string VtermView::differences(const Screen& expected, int rows, int limit,
                                   bool truecolor) const {
    return differences(expected, rows, limit,
                       TerminalTraits{truecolor ? ColourMode::truecolor : ColourMode::cube256});
}

std::string VtermView::differences(const Screen& expected, int rows, int limit,
                                   const TerminalTraits& traits, Cursor origin) const {
    std::string out;
    int count = 0;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= screen_columns; ++c) {
            const ShownCell want = this->expected(expected[r - 1][c - 1], traits);
            const ShownCell got = cell(c + origin.column, r + origin.row);
            const bool want_blank = want.glyph == U' ' || want.fg == want.bg;
            const bool got_blank = got.glyph == U' ' || got.fg == got.bg;
            const bool same = want_blank ? got_blank && got.bg == want.bg
                                         : !got_blank && got.glyph == want.glyph &&
                                               got.fg == want.fg && got.bg == want.bg &&
                                               got.blink == want.blink && got.bold == want.bold;
            if (same) continue;
            if (limit == 0) return "differs";
            if (++count > limit) continue;
            char line[160];
            std::snprintf(
                line, sizeof line,
                "(%d,%d): want U+%04X fg %06X bg %06X%s, shown U+%04X fg %06X bg %06X%s\n", c, r,
                static_cast<unsigned>(want.glyph), want.fg, want.bg, want.blink ? " blink" : "",
                static_cast<unsigned>(got.glyph), got.fg, got.bg, got.blink ? " blink" : "");
            out += line;
        }
    }
    if (count > limit) out += std::to_string(count - limit) + " more cells differ\n";
    if (count > 0) {
        out += "shown:\n";
        for (int r = 1; r <= rows; ++r) out += row_text(r + origin.row) + "\n";
    }
    return out;
}

}  // namespace vsf::test
