#include "tools/screenshots/render.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "console/cp437.h"
#include "console/vt/screen_encoder.h"

namespace vsf::docs {
namespace {

std::string hex_colour(int vga) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(vga_palette[vga & 15]));
    return text;
}

// How a cell is painted: its background, and either nothing more, a glyph of text, or a block
// of the foreground colour over part of the cell.
enum class Ink { none, text, left_half, right_half, lower_half, upper_half, line };

// The arms of a single-line box-drawing glyph, drawn as strokes so that they join across cells
// whatever the font's line height.
enum Arm : unsigned { up = 1, down = 2, left = 4, right = 8 };

constexpr unsigned box_arms(uint8_t glyph) {
    switch (glyph) {
        case 179:
            return up | down;  // │
        case 180:
            return up | down | left;  // ┤
        case 191:
            return down | left;  // ┐
        case 192:
            return up | right;  // └
        case 193:
            return up | left | right;  // ┴
        case 194:
            return down | left | right;  // ┬
        case 195:
            return up | down | right;  // ├
        case 196:
            return left | right;  // ─
        case 197:
            return up | down | left | right;  // ┼
        case 217:
            return up | left;  // ┘
        case 218:
            return down | right;  // ┌
        default:
            return 0;
    }
}

// The stroke: 2 px wide through the middle of the cell.
constexpr int stroke = 2;
constexpr int mid_x = (cell_width - stroke) / 2;
constexpr int mid_y = (cell_height - stroke) / 2;

struct Paint {
    int background;
    Ink ink;
};

Paint paint(Cell cell) {
    const int fg = cell.foreground();
    const int bg = cell.background();
    if (cell.glyph == 219) return {fg, Ink::none};  // full block: all foreground
    if (cell.shows_only_background()) return {bg, Ink::none};
    switch (cell.glyph) {
        case 220:
            return {bg, Ink::lower_half};
        case 221:
            return {bg, Ink::left_half};
        case 222:
            return {bg, Ink::right_half};
        case 223:
            return {bg, Ink::upper_half};
        default:
            return {bg, box_arms(cell.glyph) != 0 ? Ink::line : Ink::text};
    }
}

void append_number(std::string& out, int n) {
    out += std::to_string(n);
}

void append_rect(std::string& out, int x, int y, int w, int h, int colour) {
    out += "<rect x=\"";
    append_number(out, x);
    out += "\" y=\"";
    append_number(out, y);
    out += "\" width=\"";
    append_number(out, w);
    out += "\" height=\"";
    append_number(out, h);
    out += "\" fill=\"";
    out += hex_colour(colour);
    out += "\"/>\n";
}

void append_escaped(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
}

void append_glyph(std::string& out, uint8_t glyph) {
    if (glyph == '&' || glyph == '<' || glyph == '>') {
        const char c = static_cast<char>(glyph);
        append_escaped(out, std::string_view(&c, 1));
        return;
    }
    char utf8[4];
    const std::size_t n = encode_cp437_glyph(glyph, utf8);
    out.append(utf8, n);
}

}  // namespace

std::string screen_svg(const Screen& screen, std::string_view title) {
    constexpr int width = screen_columns * cell_width;
    constexpr int height = screen_rows * cell_height;
    std::string out;
    out.reserve(64 * 1024);
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
    append_number(out, width);
    out += "\" height=\"";
    append_number(out, height);
    out += "\" viewBox=\"0 0 ";
    append_number(out, width);
    out += ' ';
    append_number(out, height);
    out +=
        "\" font-family=\"'DejaVu Sans Mono', 'Liberation Mono', Menlo, Consolas, monospace\" "
        "font-size=\"16\" xml:space=\"preserve\">\n<title>";
    append_escaped(out, title);
    out += "</title>\n";

    for (int r = 0; r < screen_rows; ++r) {
        const ScreenRow& row = screen[r];
        const int y = r * cell_height;
        // Backgrounds, one rectangle per run of one colour.
        for (int c = 0; c < screen_columns;) {
            const int colour = paint(row[c]).background;
            int end = c + 1;
            while (end < screen_columns && paint(row[end]).background == colour) ++end;
            append_rect(out, c * cell_width, y, (end - c) * cell_width, cell_height, colour);
            c = end;
        }
        // Half blocks.
        for (int c = 0; c < screen_columns; ++c) {
            const Paint p = paint(row[c]);
            const int x = c * cell_width;
            const int fg = row[c].foreground();
            constexpr int half_w = cell_width / 2;
            constexpr int half_h = cell_height / 2;
            switch (p.ink) {
                case Ink::left_half:
                    append_rect(out, x, y, half_w, cell_height, fg);
                    break;
                case Ink::right_half:
                    append_rect(out, x + half_w, y, cell_width - half_w, cell_height, fg);
                    break;
                case Ink::upper_half:
                    append_rect(out, x, y, cell_width, half_h, fg);
                    break;
                case Ink::lower_half:
                    append_rect(out, x, y + half_h, cell_width, cell_height - half_h, fg);
                    break;
                default:
                    break;
            }
        }
        // Box-drawing lines: the horizontal strokes of a row joined into one rectangle per run of
        // one colour, then the vertical strokes cell by cell.
        for (int c = 0; c < screen_columns;) {
            const unsigned arms = paint(row[c]).ink == Ink::line ? box_arms(row[c].glyph) : 0;
            if ((arms & (left | right)) == 0) {
                ++c;
                continue;
            }
            const int colour = row[c].foreground();
            const int x0 = c * cell_width + ((arms & left) ? 0 : mid_x);
            int x1 = c * cell_width + ((arms & right) ? cell_width : mid_x + stroke);
            int k = c + 1;
            // A stroke reaching the right edge goes on into a cell whose stroke comes from the
            // left.
            while ((arms & right) && k < screen_columns && paint(row[k]).ink == Ink::line &&
                   row[k].foreground() == colour && (box_arms(row[k].glyph) & left)) {
                const unsigned next = box_arms(row[k].glyph);
                x1 = k * cell_width + ((next & right) ? cell_width : mid_x + stroke);
                ++k;
                if ((next & right) == 0) break;
            }
            append_rect(out, x0, y + mid_y, x1 - x0, stroke, colour);
            c = k;
        }
        for (int c = 0; c < screen_columns; ++c) {
            const unsigned arms = paint(row[c]).ink == Ink::line ? box_arms(row[c].glyph) : 0;
            if ((arms & (up | down)) == 0) continue;
            const int y0 = y + ((arms & up) ? 0 : mid_y);
            const int y1 = y + ((arms & down) ? cell_height : mid_y + stroke);
            append_rect(out, c * cell_width + mid_x, y0, stroke, y1 - y0, row[c].foreground());
        }
        // Text, one element per run of glyphs of one colour; cells between them that show no
        // glyph are blanks of the run.
        for (int c = 0; c < screen_columns;) {
            if (paint(row[c]).ink != Ink::text) {
                ++c;
                continue;
            }
            const int colour = row[c].foreground();
            int last = c;
            for (int k = c + 1; k < screen_columns; ++k) {
                const Paint p = paint(row[k]);
                if (p.ink == Ink::text) {
                    if (row[k].foreground() != colour) break;
                    last = k;
                }
            }
            out += "<text x=\"";
            append_number(out, c * cell_width);
            out += "\" y=\"";
            append_number(out, y + 15);
            out += "\" textLength=\"";
            append_number(out, (last - c + 1) * cell_width);
            out += "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"";
            out += hex_colour(colour);
            out += "\">";
            for (int k = c; k <= last; ++k) {
                append_glyph(out, paint(row[k]).ink == Ink::text ? row[k].glyph : ' ');
            }
            out += "</text>\n";
            c = last + 1;
        }
    }
    out += "</svg>\n";
    return out;
}

std::string json_string(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 16);
    out += '"';
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

std::string asciicast(const std::vector<headless::Frame>& frames, std::string_view title) {
    std::string out;
    out += "{\"version\": 2, \"width\": ";
    append_number(out, screen_columns);
    out += ", \"height\": ";
    append_number(out, screen_rows);
    out += ", \"title\": ";
    out += json_string(title);
    out += ", \"env\": {\"TERM\": \"xterm-256color\"}}\n";

    // The terminal backend's own encoder, in exact 24-bit colour, on a terminal of the screen's
    // size that shows nothing known yet.
    auto encoder = std::make_unique<ScreenEncoder>(TerminalTraits{ColourMode::truecolor, true});
    encoder->resize(screen_columns, screen_rows);
    encoder->forget();

    std::string pending;
    uint32_t pending_ms = 0;
    auto flush = [&] {
        if (pending.empty()) return;
        char time[32];
        std::snprintf(time, sizeof time, "[%u.%03u, \"o\", ", pending_ms / 1000, pending_ms % 1000);
        out += time;
        out += json_string(pending);
        out += "]\n";
        pending.clear();
    };
    for (const headless::Frame& f : frames) {
        if (f.at_ms != pending_ms) flush();
        pending_ms = f.at_ms;
        pending += encoder->frame(f.state);
    }
    flush();
    return out;
}

}  // namespace vsf::docs
