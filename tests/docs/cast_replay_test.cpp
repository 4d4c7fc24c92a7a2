// The recording replayed in a terminal emulator (libvterm): after each event the terminal shows
// exactly the frame of that instant, so the .cast redraws every change and nothing else.
#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/terminal/screen_encoder.h"
#include "tools/screenshots/render.h"
#include "tools/screenshots/tour.h"

namespace vsf {
namespace {

struct Event {
    uint32_t at_ms = 0;
    std::string bytes;
};

// Reads back the events that asciicast() writes: [S.mmm, "o", "..."].
bool parse_event(const std::string& line, Event& event) {
    unsigned s = 0, ms = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "[%u.%3u, \"o\", \"%n", &s, &ms, &used) != 2 || used == 0) {
        return false;
    }
    event.at_ms = s * 1000 + ms;
    event.bytes.clear();
    for (std::size_t i = static_cast<std::size_t>(used); i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') return line.compare(i, std::string::npos, "\"]") == 0;
        if (c != '\\') {
            event.bytes += c;
            continue;
        }
        if (++i >= line.size()) return false;
        switch (line[i]) {
            case 'n':
                event.bytes += '\n';
                break;
            case 'r':
                event.bytes += '\r';
                break;
            case 't':
                event.bytes += '\t';
                break;
            case 'u':
                if (i + 4 >= line.size()) return false;
                event.bytes +=
                    static_cast<char>(std::strtoul(line.substr(i + 1, 4).c_str(), nullptr, 16));
                i += 4;
                break;
            default:
                event.bytes += line[i];
        }
    }
    return false;
}

uint32_t rgb_of(VTermScreen* screen, VTermColor colour) {
    vterm_screen_convert_color_to_rgb(screen, &colour);
    return (uint32_t{colour.rgb.red} << 16) | (uint32_t{colour.rgb.green} << 8) | colour.rgb.blue;
}

// Empty when the terminal shows the screen; else the first cells that differ.
std::string differences(VTermScreen* vs, const Screen& want) {
    std::ostringstream out;
    int n = 0;
    for (int r = 0; r < screen_rows && n < 5; ++r) {
        for (int c = 0; c < screen_columns && n < 5; ++c) {
            const Cell cell = want[r][c];
            const bool blank = cell.glyph == ' ' || cell.glyph == 0 || cell.glyph == 255 ||
                               cell.foreground() == cell.background();
            VTermScreenCell shown;
            vterm_screen_get_cell(vs, VTermPos{r, c}, &shown);
            const char32_t glyph = shown.chars[0] == 0 ? U' ' : shown.chars[0];
            const uint32_t fg = rgb_of(vs, shown.fg);
            const uint32_t bg = rgb_of(vs, shown.bg);
            const char32_t want_glyph = blank ? U' ' : cp437_to_unicode[cell.glyph];
            if (glyph != want_glyph || bg != vga_palette[cell.background()] ||
                (!blank && fg != vga_palette[cell.foreground()])) {
                out << " (" << c + 1 << ", " << r + 1 << ")";
                ++n;
            }
        }
    }
    return out.str();
}

TEST(CastReplay, EveryEventLeavesTheTerminalShowingItsFrame) {
    docs::Recording rec;
    std::string error;
    ASSERT_TRUE(docs::record_tour(rec, error)) << error;
    std::istringstream cast(docs::asciicast(rec.frames, "replay"));
    std::string line;
    ASSERT_TRUE(std::getline(cast, line));  // the header

    VTerm* vt = vterm_new(screen_rows, screen_columns);
    vterm_set_utf8(vt, 1);
    VTermScreen* vs = vterm_obtain_screen(vt);
    vterm_screen_reset(vs, 1);

    std::size_t events = 0;
    std::size_t frame = 0;
    uint32_t last_ms = 0;
    while (std::getline(cast, line)) {
        Event e;
        ASSERT_TRUE(parse_event(line, e)) << line.substr(0, 80);
        EXPECT_TRUE(events == 0 || e.at_ms > last_ms) << "times rise from event to event";
        last_ms = e.at_ms;
        vterm_input_write(vt, e.bytes.data(), e.bytes.size());
        // The last frame of that instant is what the terminal shows now.
        while (frame + 1 < rec.frames.size() && rec.frames[frame + 1].at_ms <= e.at_ms) ++frame;
        ASSERT_EQ(rec.frames[frame].at_ms, e.at_ms) << "an event with no frame";
        const std::string diff = differences(vs, rec.frames[frame].state.screen);
        EXPECT_TRUE(diff.empty()) << "at " << e.at_ms << " ms the terminal differs at" << diff;
        if (!diff.empty()) break;
        ++events;
    }
    vterm_free(vt);
    EXPECT_GT(events, 100u);
    // The last event is the sign-off, when the presenter exits.
    EXPECT_EQ(last_ms, rec.frames.back().at_ms);
}

}  // namespace
}  // namespace vsf
