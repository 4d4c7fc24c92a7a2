// The start-up figure's anchor: ncurses drawing the intro card. It reads the card's cells from
// the file named first (written by pty_figures from the headless run), draws them in the
// xterm palette entries that vsf uses, and waits for a key. Further arguments are ignored.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncurses.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cwchar>

#include "bench/terminal/card_file.h"
#include "console/vt/screen_encoder.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    vsf::bench::CardCell cells[vsf::bench::card_cells];
    if (!vsf::bench::read_card(argv[1], cells)) return 2;
    std::setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    curs_set(0);
    start_color();
    short pairs[16][8] = {};
    short next_pair = 1;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            const vsf::bench::CardCell& c = cells[row * 80 + column];
            short& pair = pairs[c.fg][c.bg];
            if (pair == 0) {
                pair = next_pair++;
                init_pair(pair,
                          static_cast<short>(vsf::nearest_xterm_colour(vsf::vga_palette[c.fg])),
                          static_cast<short>(vsf::nearest_xterm_colour(vsf::vga_palette[c.bg])));
            }
            const wchar_t text[2] = {static_cast<wchar_t>(c.codepoint), 0};
            cchar_t shown;
            setcchar(&shown, text, 0, pair, nullptr);
            mvadd_wch(row, column, &shown);
        }
    }
    refresh();
    getch();
    endwin();
    return 0;
}
