// The screen encoder: the bytes that bring a terminal from what it shows to what the console
// model holds, written with ANSI (ECMA-48) sequences.
//
// Pure code with fixed-size state, so that it can be tested and measured without a terminal.
// The encoder keeps its own copy of what the terminal shows and sends only the difference:
// each run of written cells starts with the shortest cursor move that stays exact (sideways
// relative moves only after plain ASCII, so that a font that draws a glyph wide cannot shift
// the rest of a row; a line feed only where the column is set after it), short gaps between changed
// cells are rewritten when that is cheaper than a move, only the colour that changes is set, and a
// full repaint starts by erasing each row in the screen's most common background (never the whole
// screen at once: many terminals push a cleared screen into their scrollback). A cell that shows
// one colour only (a blank, a full block, or a glyph in the background's own colour) is written as
// a blank in that colour, which no font can draw with gaps, and two such cells count as equal
// when their colours are. A terminal larger than the screen shows it centred, black around.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/live/live_port.h"
#include "console/live/vga_palette.h"
#include "console/live/window_fit.h"

namespace vsf {

enum class ColourMode : uint8_t {
    cube256,    // the xterm 256-colour cube and grey ramp, nearest to the VGA palette
    truecolor,  // exact 24-bit colour
    basic16,    // SGR 30-37 and 90-97, backgrounds 40-47 (the palette is the terminal's)
    basic8,     // SGR 30-37 and 40-47 alone, the bright foregrounds as bold (SGR 1)
};

enum class Charset : uint8_t {
    utf8,          // every glyph as its Unicode character
    dec_graphics,  // ASCII; box lines from the DEC special graphics set in G1, the rest nearest
};

struct TerminalTraits {
    ColourMode colour = ColourMode::cube256;
    bool erase_in_background = true;  // erasing fills with the current background colour
    Charset charset = Charset::utf8;
    // The sequences a terminal may lack beside cursor addressing (CUP, CUU/CUD, CUF/CUB, EL):
    // without ECH runs of blanks are written or erased to the row's end, without CHA a column
    // is reached by a cursor position or a relative move, and where autowrap stays on nothing
    // is written in the terminal's last cell (it would scroll the window): its glyph is pushed
    // there by ICH, or without ICH the cell is left as it is. The cursor is hidden
    // (DECTCEM) whatever a description says: a terminal without the mode ignores it.
    bool erase_characters = true;   // ECH: CSI n X
    bool column_absolute = true;    // CHA: CSI n G
    bool autowrap_off = true;       // DECAWM off: CSI ? 7 l
    bool insert_characters = true;  // ICH: CSI @
    // DECSWL (ESC # 5), which every terminal of the VT100's family takes and Emacs' shows as
    // text: rows are made single width again only where it is known.
    bool line_attributes = true;
    friend constexpr bool operator==(const TerminalTraits&, const TerminalTraits&) = default;
};

// VGA colour numbers (1 blue, 4 red) to the SGR order (1 red, 4 blue), and back: the same swap.
constexpr int vga_to_sgr(int vga) {
    return (vga & 0x0A) | ((vga & 1) << 2) | ((vga & 4) >> 2);
}

// The one colour a cell shows, when it shows only one, else -1: a blank, glyph 0 or 255 show
// their background, a glyph in its background's colour that colour, a full block its
// foreground. Without bright backgrounds, a bright block stays a glyph.
constexpr int solid_colour(Cell cell, bool bright_backgrounds = true) {
    if (cell.shows_only_background()) return cell.background();
    if (cell.glyph == 219 && (cell.foreground() < 8 || bright_backgrounds)) {
        return cell.foreground();
    }
    return -1;
}

// How a code page 437 glyph is sent where the terminal takes no UTF-8: an ASCII byte, or with
// dec set, a byte of the DEC special graphics set (sent shifted out to G1). Box lines come from
// that set; the arrows, the square and the half blocks are their nearest ASCII, and what has no
// fair stand-in is "?".
struct NarrowGlyph {
    char byte = '?';
    bool dec = false;
};
// The glyphs outside printable ASCII that have a stand-in; every other one is "?".
struct NarrowStandIn {
    uint8_t glyph;
    NarrowGlyph sent;
};
inline constexpr NarrowStandIn narrow_stand_ins[] = {
    {0, {' ', false}},    // blank
    {255, {' ', false}},  // blank
    {179, {'x', true}},   // │
    {191, {'k', true}},   // ┐
    {192, {'m', true}},   // └
    {196, {'q', true}},   // ─
    {217, {'j', true}},   // ┘
    {218, {'l', true}},   // ┌
    {197, {'n', true}},   // ┼
    {180, {'u', true}},   // ┤
    {195, {'t', true}},   // ├
    {193, {'v', true}},   // ┴
    {194, {'w', true}},   // ┬
    {177, {'a', true}},   // ▒
    {248, {'f', true}},   // °
    {241, {'g', true}},   // ±
    {243, {'y', true}},   // ≤
    {242, {'z', true}},   // ≥
    {227, {'{', true}},   // π
    {156, {'}', true}},   // £
    {250, {'~', true}},   // ·
    {4, {'`', true}},     // ♦
    {16, {'>', false}},   // ►
    {17, {'<', false}},   // ◄
    {24, {'^', false}},   // ↑
    {25, {'v', false}},   // ↓
    {26, {'>', false}},   // →
    {27, {'<', false}},   // ←
    {254, {'#', false}},  // ■
    {221, {'[', false}},  // ▌ the bar of "[" stands on the left as the half does
    {222, {']', false}},  // ▐
    {219, {'#', false}},  // █ (only where it cannot be a coloured blank)
};

// Every glyph's stand-in, indexed by the glyph: printable ASCII as itself.
inline constexpr std::array<NarrowGlyph, 256> narrow_glyphs = [] {
    std::array<NarrowGlyph, 256> table{};
    for (int g = 0x20; g < 0x7F; ++g)
        table[static_cast<std::size_t>(g)] = {static_cast<char>(g), false};
    for (const NarrowStandIn& row : narrow_stand_ins) table[row.glyph] = row.sent;
    return table;
}();

constexpr NarrowGlyph narrow_glyph(uint8_t glyph) {
    return narrow_glyphs[glyph];
}

// The RGB value of an entry 16 to 255 of the xterm 256-colour palette.
constexpr uint32_t xterm_colour(int index) {
    if (index >= 232) {
        const uint32_t v = static_cast<uint32_t>(8 + 10 * (index - 232));
        return (v << 16) | (v << 8) | v;
    }
    constexpr uint32_t levels[6] = {0, 95, 135, 175, 215, 255};
    const int i = index - 16;
    return (levels[i / 36] << 16) | (levels[(i / 6) % 6] << 8) | levels[i % 6];
}

// The entry of the cube or grey ramp (16 to 255) nearest to an RGB colour, by the largest
// difference of one channel.
constexpr int nearest_xterm_colour(uint32_t rgb) {
    int best = 16;
    int best_distance = 1 << 30;
    for (int index = 16; index < 256; ++index) {
        const uint32_t c = xterm_colour(index);
        int distance = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int a = static_cast<int>((rgb >> shift) & 0xFF);
            const int b = static_cast<int>((c >> shift) & 0xFF);
            const int d = a > b ? a - b : b - a;
            if (d > distance) distance = d;
        }
        if (distance < best_distance) {
            best_distance = distance;
            best = index;
        }
    }
    return best;
}

class ScreenEncoder {
  public:
    // Enough for the worst frame: every cell with its own move and both colours. A repaint erases
    // the rows around the screen at once, so no frame grows with the terminal's size; a
    // difference longer than this is sent as the repaint it would outgrow.
    static constexpr std::size_t capacity = 160 * 1024;

    explicit ScreenEncoder(TerminalTraits traits = {}) : traits_(traits) {}

    const TerminalTraits& traits() const { return traits_; }
    void set_traits(TerminalTraits traits);
    // The terminal's size changed: everything is painted anew at the next frame.
    void resize(int columns, int rows);
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // Where the screen's (1, 1) lies on the terminal, less one: centred in a larger terminal,
    // at the top left when anchored there.
    int origin_column() const { return anchor_top_left_ ? 0 : left_; }
    int origin_row() const { return anchor_top_left_ ? 0 : top_; }
    // The screen at the terminal's top left from now on (an ending, where the shell follows);
    // the next frame paints everything there.
    void anchor_top_left();
    // True when the terminal can show the screen (80x25, or 80x24 without row 25).
    bool fits() const { return window_fits(columns_, rows_); }
    // The rows of the screen the terminal shows: 25, 24 (row 25 left out) or 0.
    int shown_rows() const { return window_shown_rows(columns_, rows_); }
    // What the terminal shows, its colours and its cursor are not known any more (at start,
    // after another program has had the terminal): the next frame paints everything.
    void forget();

    // The bytes that make the terminal show the model, its cursor hidden while parked at
    // (80, 25) and shown elsewhere. In a terminal too small for the screen, a centred notice
    // of the size needed instead, written once for each size.
    std::string_view frame(const ConsoleState& model);
    // The model with every cell written, blanks too, and no clear: for a terminal handed to
    // another program, since some terminals do not erase in the background colour; in a larger
    // window, the rest of it erased in the model's pen, from the top left. Leaves
    // the terminal's colours at the model's pen and its cursor visible where the model has it;
    // trailer (mode changes that belong after the cells) ends the same bytes.
    std::string_view frame_written_out(const ConsoleState& model, std::string_view trailer = {});
    // For an ending in a terminal too small for the screen: the window cleared to black, the
    // ending's line on the first row (as far as the window is wide), the cursor at the start
    // of the second row in pen. Without a line the cursor stays at the top left.
    std::string_view small_window_ending(const EndingLine& line, uint8_t pen);
    // The cursor is visible now (as far as the encoder has made it so).
    bool cursor_visible() const { return state_.cursor_visible == 1; }
    // What the encoder knows of the terminal's pen and cursor between frames (for measuring a
    // frame against the fewest bytes it could take): colours and blink -1 where not known,
    // clean when no other attribute is set, the cursor's terminal row and column (from 1) when
    // placed, exact when a sideways relative move from there lands where it should.
    struct Known {
        int fg = -1, bg = -1, blink = -1;
        bool clean = false;
        bool placed = false;
        bool exact = false;
        int row = 0, column = 0;
    };
    Known known() const {
        return {state_.pen.fg,   state_.pen.bg,       state_.pen.blink, state_.pen.clean,
                state_.at_known, state_.column_exact, state_.at_row,    state_.at_column};
    }

  private:
    struct Pen {
        int fg = -1;  // -1: not known
        int bg = -1;
        int blink = -1;
        bool clean = false;  // no attribute is set besides these
    };
    // What is known of the terminal besides its cells.
    struct Knowledge {
        bool all_unknown = true;
        Pen pen;
        int cursor_visible = -1;  // 0, 1, or -1 when not known
        bool placed_known = false;
        Cursor placed{};       // where the cursor was put at the end of the last frame
        bool shifted = false;  // the DEC graphics set (G1) is shifted in
        // Where the terminal's cursor is (terminal row and column, from 1), as this frame's
        // moves and cells have left it; at_known is false before any move of a frame that
        // starts from an unknown screen.
        bool at_known = false;
        bool column_exact = false;  // no glyph beyond ASCII since the last move
        int at_row = 0;
        int at_column = 0;
    };
    struct State : Knowledge {
        Screen shown{};
    };
    // Output into a buffer, or only counted when data is null.
    struct Out {
        char* data = nullptr;
        std::size_t limit = 0;
        std::size_t length = 0;
        void put(char c) {
            if (data && length < limit) data[length] = c;
            ++length;
        }
        void put(std::string_view s) {
            for (char c : s) put(c);
        }
        void number(int n);
        // Bytes dropped but counted, and the state kept as for a real output: a trial.
        static Out trial() {
            static char none;
            return Out{&none, 0, 0};
        }
    };

    void encode(Out& out, const ConsoleState& model);
    void full_clear(Out& out, const ConsoleState& model);
    void notice(Out& out);
    void diff_row(Out& out, const ScreenRow& cells, int r);
    void write_row(Out& out, const ScreenRow& cells, int r);
    // The run of blanks of one colour at column n (from 0) erased where that is shorter than
    // writing it, with the move to the next change: ECH, or EL to the row's end. Returns the
    // column after the erased run, or n when the blanks are better written.
    int erase_run(Out& out, const ScreenRow& cells, int r, int n);
    void write_cell(Out& out, Cell cell, int r, int column);
    void erase_rows(Out& out, int common);
    // A repaint with every row erased in one colour first, then the cells written.
    void paint_in_one_colour(Out& out, const ConsoleState& model, int colour);
    // A repaint where each row is erased in the colour that costs it least, then written.
    void paint_row_by_row(Out& out, const ConsoleState& model, int common);
    void erase_and_write_row(Out& out, const ScreenRow& cells, int r, int colour);
    // The screen's width erased from the cursor on, in the pen's colours: ECH, else blanks.
    void erase_screen_width(Out& out);
    void hide_cursor(Out& out);
    // Terminal row t erased in the pen's colours, single width and height again.
    void erase_row(Out& out, int t) const;
    // The terminal's rows above and below the screen's first rows erased.
    void erase_outside(Out& out, int rows) const;
    // The whole window erased, row by row as far as its second row, then to its end.
    void erase_window(Out& out) const;
    int solid(Cell cell) const;
    void set_pen(Out& out, Pen& pen, Cell cell, bool all) const;
    // The parameters that bring pen to these colours and blink, after a reset (SGR 0) or not.
    void pen_change(Out& out, Pen& pen, bool reset, bool need_fg, int fg, int bg, int blink) const;
    // With eight colours, bold_on: the pen is bold already, and a bright foreground needs no 1.
    void colour(Out& out, bool background, int vga, bool bold_on = false) const;
    // A glyph that a font may draw wide: the column is not exact after it.
    bool wide_glyph(Cell cell) const;
    // To (column, r) of the screen (from 1), or of the terminal when raw: by the shorter of an
    // absolute move and one relative to where the cursor is known to be (up or down, then a
    // carriage return, an absolute column, or left or right where only ASCII was written since
    // the last move). Into a real output (not a count), the cursor is then known to be there.
    void move(Out& out, int r, int column, bool same_row, bool raw = false) const;
    void glyph(Out& out, Cell cell, bool& shifted) const;
    void shift_in(Out& out, bool& shifted) const;
    void place_cursor(Out& out, const ConsoleState& model, bool wrote);
    bool looks_same(Cell a, Cell b) const;

    TerminalTraits traits_;
    int columns_ = screen_columns;
    int rows_ = screen_rows;
    int left_ = 0;  // columns and rows left free before the screen in a larger terminal
    int top_ = 0;
    bool anchor_top_left_ = false;
    bool notice_shown_ = false;
    State state_;
    State trial_state_;
    State paint_trial_;  // the state through a trial of a repaint
    State* st_ = &state_;
    // Left as they are, not zeroed: a frame writes before it reads, and of the encoder that the
    // terminal keeps in static storage only the pages that frames reach are ever touched (a
    // frame is about 2 KB, the arrays 320 KB).
    std::array<char, capacity> buffer_;
    std::array<char, capacity> trial_;
};

}  // namespace vsf
