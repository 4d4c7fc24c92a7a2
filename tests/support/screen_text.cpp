#include "tests/support/screen_text.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

#include "console/cp437.h"

namespace vsf::test {
namespace {

void append_glyph(std::string& out, uint8_t glyph) {
    char bytes[4];
    out.append(bytes, encode_utf8(cp437_to_unicode[glyph], bytes));
}

constexpr char hex_digit(int v) {
    return "0123456789ABCDEF"[v & 0xF];
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes one UTF-8 line into code page 437 codes.
bool decode_glyph_line(std::string_view line, std::vector<uint8_t>& out) {
    out.clear();
    for (std::size_t i = 0; i < line.size();) {
        const auto b = static_cast<unsigned char>(line[i]);
        char32_t cp;
        std::size_t n;
        if (b < 0x80) {
            cp = b, n = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F, n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F, n = 3;
        } else {
            cp = b & 0x07, n = 4;
        }
        if (i + n > line.size()) return false;
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (line[i + k] & 0x3F);
        i += n;
        int code = -1;
        for (int c = 1; c < 255 && code < 0; ++c) {
            if (cp437_to_unicode[static_cast<std::size_t>(c)] == cp) code = c;
        }
        if (cp == U' ') code = ' ';
        if (code < 0) return false;
        out.push_back(static_cast<uint8_t>(code));
    }
    return true;
}

}  // namespace

std::string screen_to_text(const Screen& screen) {
    std::string out = "glyphs:\n";
    for (const ScreenRow& row : screen) {
        for (const Cell& cell : row) append_glyph(out, cell.glyph);
        out += '\n';
    }
    out += "foreground:\n";
    for (const ScreenRow& row : screen) {
        for (const Cell& cell : row) out += cell.blink() ? '*' : hex_digit(cell.foreground());
        out += '\n';
    }
    out += "background:\n";
    for (const ScreenRow& row : screen) {
        for (const Cell& cell : row) out += hex_digit(cell.background());
        out += '\n';
    }
    return out;
}

bool text_to_screen(std::string_view text, GoldenScreen& golden, std::string& error) {
    Screen& screen = golden.screen;
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Lines starting with '#' are remarks for the reader.
        if (!line.empty() && line[0] != '#') lines.push_back(line);
        start = end + 1;
    }
    if (lines.size() != 78 || lines[0] != "glyphs:" || lines[26] != "foreground:" ||
        lines[52] != "background:") {
        error = "expected 'glyphs:', 25 lines, 'foreground:', 25 lines, 'background:', 25 lines";
        return false;
    }
    std::vector<uint8_t> glyphs;
    for (int r = 0; r < screen_rows; ++r) {
        if (!decode_glyph_line(lines[1 + r], glyphs) || glyphs.size() != screen_columns) {
            error = "glyph row " + std::to_string(r + 1) + " is not 80 known glyphs";
            return false;
        }
        const std::string_view fg = lines[27 + r];
        const std::string_view bg = lines[53 + r];
        if (fg.size() != screen_columns || bg.size() != screen_columns) {
            error = "colour row " + std::to_string(r + 1) + " is not 80 digits";
            return false;
        }
        for (int c = 0; c < screen_columns; ++c) {
            const bool any = fg[c] == '.';
            if (any && glyphs[c] != ' ') {
                error = "'.' on a glyph that is not blank, row " + std::to_string(r + 1);
                return false;
            }
            golden.any_foreground[r][c] = any;
            const int f = any ? 0 : hex_value(fg[c]);
            const int b = hex_value(bg[c]);
            if (f < 0 || b < 0 || b > 7) {
                error = "bad colour at row " + std::to_string(r + 1);
                return false;
            }
            screen[r][c] = Cell{glyphs[c], static_cast<uint8_t>(b << 4 | f)};
        }
    }
    return true;
}

std::string read_golden(std::string_view name) {
    std::ifstream in(std::string(VSF_GOLDEN_DIR "/") + std::string(name));
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string compare_screens(const Screen& expected, const Screen& observed) {
    return compare_screens(GoldenScreen{expected, {}}, observed);
}

std::string compare_with_golden(std::string_view name, const Screen& observed) {
    GoldenScreen golden;
    std::string error;
    if (!text_to_screen(read_golden(name), golden, error)) {
        return "golden " + std::string(name) + ": " + error + "\nobserved screen:\n" +
               screen_to_text(observed);
    }
    return compare_screens(golden, observed);
}

std::string compare_screens(const GoldenScreen& golden, const Screen& observed) {
    std::string diff;
    int shown = 0;
    for (int r = 0; r < screen_rows; ++r) {
        for (int c = 0; c < screen_columns; ++c) {
            Cell e = golden.screen[r][c];
            const Cell o = observed[r][c];
            if (golden.any_foreground[r][c])
                e.attr = static_cast<uint8_t>((e.attr & 0x70) | (o.attr & 0x8F));
            if (e == o) continue;
            if (++shown > 20) continue;
            diff += "  (" + std::to_string(c + 1) + ", " + std::to_string(r + 1) + "): expected '";
            append_glyph(diff, e.glyph);
            diff += "' " + std::to_string(e.foreground()) + "/" + std::to_string(e.background()) +
                    ", observed '";
            append_glyph(diff, o.glyph);
            diff += "' " + std::to_string(o.foreground()) + "/" + std::to_string(o.background()) +
                    (o.blink() ? " blinking" : "") + "\n";
        }
    }
    if (shown == 0) return {};
    return std::to_string(shown) + " cells differ:\n" + diff + "observed screen:\n" +
           screen_to_text(observed);
}

std::string row_text(const Screen& screen, int row) {
    return cells_text(screen, row, 1, screen_columns);
}

std::string cells_text(const Screen& screen, int row, int first, int last) {
    std::string out;
    for (int c = first; c <= last; ++c) append_glyph(out, screen[row - 1][c - 1].glyph);
    return out;
}

}  // namespace vsf::test
