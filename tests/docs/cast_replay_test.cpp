// The recording replayed in a terminal emulator (libvterm): after each event the terminal shows
// exactly the frame of that instant, so the .cast redraws every change and nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/vterm_view.h"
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

TEST(CastReplay, EveryEventLeavesTheTerminalShowingItsFrame) {
    docs::Recording rec;
    std::string error;
    ASSERT_TRUE(docs::record_tour(rec, error)) << error;
    std::istringstream cast(docs::asciicast(rec.frames, "replay"));
    std::string line;
    ASSERT_TRUE(std::getline(cast, line));  // the header

    // The recording announces 24-bit colour.
    test::VtermView term(screen_columns, screen_rows);

    std::size_t events = 0;
    std::size_t frame = 0;
    uint32_t last_ms = 0;
    while (std::getline(cast, line)) {
        Event e;
        ASSERT_TRUE(parse_event(line, e)) << line.substr(0, 80);
        EXPECT_TRUE(events == 0 || e.at_ms > last_ms) << "times rise from event to event";
        last_ms = e.at_ms;
        term.feed(e.bytes);
        // The last frame of that instant is what the terminal shows now.
        while (frame + 1 < rec.frames.size() && rec.frames[frame + 1].at_ms <= e.at_ms) ++frame;
        ASSERT_EQ(rec.frames[frame].at_ms, e.at_ms) << "an event with no frame";
        const std::string diff =
            term.differences(rec.frames[frame].state.screen, screen_rows, 5, true);
        EXPECT_TRUE(diff.empty()) << "at " << e.at_ms << " ms the terminal differs:\n" << diff;
        if (!diff.empty()) break;
        ++events;
    }
    EXPECT_GT(events, 100u);
    // The last event is the sign-off, when the presenter exits.
    EXPECT_EQ(last_ms, rec.frames.back().at_ms);
}

}  // namespace
}  // namespace vsf
