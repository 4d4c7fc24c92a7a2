#include "bench/terminal/screen_steps.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/presenter.h"
#include "console/headless/headless_console.h"

namespace vsf::bench {
namespace {

using headless::extended;
using headless::HeadlessConsole;
using headless::key;

std::vector<headless::Frame> run_frames(std::initializer_list<headless::ScriptedKey> keys,
                                        uint32_t stop_ms) {
    HeadlessConsole c;
    c.record_frames(true);
    c.script(keys);
    c.stop_at(stop_ms);
    headless::run_headless(c, [] { presenter_main(); });
    return c.frames();
}

bool is_main_menu(const ConsoleState& s, int item) {
    // The highlighted label is yellow on black; the first letter of each label is at 16, 36, 56.
    const int columns[] = {16, 36, 56};
    for (int i = 0; i < 3; ++i) {
        const Cell c = s.screen[14][columns[i] - 1];
        if (c.glyph == ' ' || c.background() != 0) return false;
        if ((c.foreground() == 14) != (i + 1 == item)) return false;
    }
    return s.cursor == Cursor{80, 25};
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "screen steps: %s not found\n", what);
    std::abort();
}

}  // namespace

std::vector<ScreenStep> screen_steps() {
    std::vector<ScreenStep> steps;

    // The main screen and a Right arrow: item 1, then item 2 highlighted.
    {
        const auto frames = run_frames({extended(77, 3000)}, 3100);
        std::size_t first = frames.size(), second = frames.size();
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (first == frames.size() && is_main_menu(frames[i].state, 1)) first = i;
            if (second == frames.size() && is_main_menu(frames[i].state, 2)) second = i;
        }
        if (first == frames.size() || second == frames.size()) fail("main menu");
        ScreenStep paint{"first paint of the main screen", {}, {frames[first].state}};
        ScreenStep move{"main-menu highlight move, item 1 to item 2", {}, {}};
        for (std::size_t i = 0; i <= first; ++i) move.before.push_back(frames[i].state);
        for (std::size_t i = first + 1; i <= second; ++i) move.frames.push_back(frames[i].state);
        steps.push_back(paint);
        steps.push_back(move);
    }

    // The credits: Enter, Down, Enter; the second letter of member 1's handle appears while
    // the first turns black.
    {
        const auto frames = run_frames({key(13), extended(80), key(13)}, 9000);
        // Member 1's letters are typed at columns 32, 34, ... of row 12.
        auto letter = [](const ConsoleState& s, int column) { return s.screen[11][column - 1]; };
        std::size_t start = frames.size(), end = frames.size();
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const ConsoleState& s = frames[i].state;
            const Cell a = letter(s, 32), b = letter(s, 34);
            const bool a_typed = a.glyph == 'Z', b_typed = b.glyph == 'a';
            if (start == frames.size() && a_typed && a.foreground() == 8 && !b_typed) start = i;
            if (start != frames.size() && end == frames.size() && a_typed && a.foreground() == 0 &&
                b_typed && b.foreground() == 8)
                end = i;
        }
        if (start == frames.size() || end == frames.size()) fail("credits letter");
        ScreenStep typed{"one typed letter of the credits", {}, {}};
        for (std::size_t i = 0; i < end; ++i) typed.before.push_back(frames[i].state);
        typed.frames.push_back(frames[end].state);
        steps.push_back(typed);
    }
    return steps;
}

std::vector<CreditsFrame> credits_frames() {
    const auto frames = run_frames({key(13), extended(80), key(13)}, 90000);
    std::vector<CreditsFrame> out;
    // The handles are typed on row 12: a letter typed in is a cell there that turns into a
    // letter in dark grey, in a frame that changes nothing on other rows.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        CreditsFrame f{frames[i].state, false};
        bool elsewhere = false;
        for (int r = 0; i > 0 && r < screen_rows; ++r) {
            if (r == 11) continue;
            for (int c = 0; c < screen_columns; ++c) {
                const Cell a = frames[i].state.screen[r][c], b = frames[i - 1].state.screen[r][c];
                if (a.glyph != b.glyph || a.attr != b.attr) elsewhere = true;
            }
        }
        if (i > 0 && !elsewhere) {
            const ScreenRow& now = frames[i].state.screen[11];
            const ScreenRow& was = frames[i - 1].state.screen[11];
            for (int c = 0; c < screen_columns; ++c) {
                const bool letter = now[c].glyph > ' ' && now[c].glyph < 127;
                // A new glyph: a letter typed in (a letter turned grey again is its erasing).
                if (letter && now[c].foreground() == 8 && was[c].glyph != now[c].glyph) {
                    f.letter_typed = true;
                }
            }
        }
        out.push_back(f);
    }
    return out;
}

}  // namespace vsf::bench
