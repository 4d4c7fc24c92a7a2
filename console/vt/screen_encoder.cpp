#include "console/vt/screen_encoder.h"

#include <algorithm>
#include <cstring>

#include "console/cp437.h"
#include "console/vt/decimal.h"
#include "console/vt/mode_resets.h"

namespace vsf {
namespace {

constexpr std::array<uint8_t, 16> make_cube_indices() {
    std::array<uint8_t, 16> indices{};
    for (int i = 0; i < 16; ++i) {
        indices[i] = static_cast<uint8_t>(nearest_xterm_colour(vga_palette[i]));
    }
    return indices;
}
constexpr std::array<uint8_t, 16> cube_index = make_cube_indices();

// A gap of unchanged cells longer than this is never cheaper to rewrite than to move over.
constexpr int max_bridge = 10;

}  // namespace

void ScreenEncoder::Out::number(int n) {
    char digits[decimal_room];
    const std::size_t count = put_decimal(digits, static_cast<unsigned>(n < 0 ? 0 : n));
    for (std::size_t i = 0; i < count; ++i) put(digits[i]);
}

void ScreenEncoder::set_traits(TerminalTraits traits) {
    traits_ = traits;
    forget();
}

void ScreenEncoder::resize(int columns, int rows) {
    if (columns == columns_ && rows == rows_) return;
    columns_ = columns;
    rows_ = rows;
    left_ = columns > screen_columns ? (columns - screen_columns) / 2 : 0;
    top_ = rows > screen_rows ? (rows - screen_rows) / 2 : 0;
    notice_shown_ = false;
    state_.all_unknown = true;
    // A terminal that changes its size may move its cursor too.
    state_.at_known = false;
}

void ScreenEncoder::anchor_top_left() {
    if (anchor_top_left_) return;
    anchor_top_left_ = true;
    state_.all_unknown = true;
}

void ScreenEncoder::forget() {
    state_ = State{};
    notice_shown_ = false;
}

int ScreenEncoder::solid(Cell cell) const {
    return solid_colour(
        cell, traits_.colour == ColourMode::cube256 || traits_.colour == ColourMode::truecolor);
}

bool ScreenEncoder::looks_same(Cell a, Cell b) const {
    const int sa = solid(a), sb = solid(b);
    if (sa >= 0 || sb >= 0) return sa == sb;
    return a == b;
}

void ScreenEncoder::colour(Out& out, bool background, int vga, bool bold_on) const {
    switch (traits_.colour) {
        case ColourMode::truecolor: {
            const uint32_t rgb = vga_palette[vga];
            out.put(background ? "48;2;" : "38;2;");
            out.number(static_cast<int>(rgb >> 16));
            out.put(';');
            out.number(static_cast<int>((rgb >> 8) & 0xFF));
            out.put(';');
            out.number(static_cast<int>(rgb & 0xFF));
            return;
        }
        case ColourMode::cube256:
            out.put(background ? "48;5;" : "38;5;");
            out.number(cube_index[vga]);
            return;
        case ColourMode::basic16:
            // 90-97 are the bright foregrounds; a bright background never comes (see solid()).
            out.number((background ? 40 : vga >= 8 ? 90 : 30) + vga_to_sgr(vga & 7));
            return;
        case ColourMode::basic8:
            // Bold makes the bright half; only a reset takes it away again (see set_pen()).
            if (!background && vga >= 8 && !bold_on) out.put("1;");
            out.number((background ? 40 : 30) + vga_to_sgr(vga & 7));
            return;
    }
}

void ScreenEncoder::set_pen(Out& out, Pen& pen, Cell cell, bool all) const {
    // A cell of one colour shows only its background; every other glyph shows all three.
    const int one = solid(cell);
    const bool need_fg = all || one < 0;
    const int fg = cell.foreground();
    const int bg = one >= 0 ? one : cell.background();
    const int blink = cell.blink() ? 1 : 0;
    // The changes alone, or a reset and what the cell needs after it, whichever is shorter: a
    // reset costs two bytes and saves the three of turning blink off. An unknown pen (other
    // attributes may be set) is always reset.
    bool reset = !pen.clean;
    // With eight colours a bright foreground is bold, which SGR 22 would end where a terminal
    // has it: a reset ends it everywhere.
    if (traits_.colour == ColourMode::basic8 && need_fg && pen.fg >= 8 && fg < 8) reset = true;
    if (!reset) {
        Out alone, after_reset;
        Pen a = pen, b = pen;
        pen_change(alone, a, false, need_fg, fg, bg, blink);
        pen_change(after_reset, b, true, need_fg, fg, bg, blink);
        reset = after_reset.length < alone.length;
    }
    pen_change(out, pen, reset, need_fg, fg, bg, blink);
}

void ScreenEncoder::pen_change(Out& out, Pen& pen, bool reset, bool need_fg, int fg, int bg,
                               int blink) const {
    bool first = true;
    auto part = [&] {
        if (first) {
            out.put("\x1b[");
            first = false;
        } else {
            out.put(';');
        }
    };
    if (reset) {
        part();
        out.put('0');
        pen = Pen{-1, -1, 0, true};
    }
    if (need_fg && pen.fg != fg) {
        part();
        colour(out, false, fg, pen.fg >= 8);
        pen.fg = fg;
    }
    if (pen.bg != bg) {
        part();
        colour(out, true, bg);
        pen.bg = bg;
    }
    if (need_fg && pen.blink != blink) {
        part();
        out.put(blink ? "5" : "25");
        pen.blink = blink;
    }
    if (!first) out.put('m');
}

void ScreenEncoder::move(Out& out, int r, int column, bool same_row, bool raw) const {
    if (!raw) {
        r += origin_row();
        column += origin_column();
    }
    const auto digits = [](int n) {
        int d = 1;
        for (; n >= 10; n /= 10) ++d;
        return d;
    };
    // A count of 1 is left out, as the terminal takes it by default.
    const auto count = [&](int n) { return n > 1 ? digits(n) : 0; };
    // Without CHA a column is reached by a cursor position or a relative move.
    const bool cha = traits_.column_absolute;
    constexpr int never = 1 << 20;
    if (!cha) same_row = false;
    const int absolute =
        same_row ? 3 + count(column) : 3 + count(r) + (column > 1 ? 1 + digits(column) : 0);
    // The row is always where the moves and cells put it (autowrap is off); the column only
    // while every glyph since the last move is ASCII, as a font may draw any other wide.
    const bool known = st_->at_known;
    const int dr = r - st_->at_row;
    const int dc = column - st_->at_column;
    int vertical = dr == 0 ? 0 : 3 + count(dr < 0 ? -dr : dr);
    char how = column == 1 ? '\r' : 'G';
    int horizontal = column == 1 ? 1 : cha ? 3 + count(column) : never;
    if (st_->column_exact && dc == 0) {
        how = 0;
        horizontal = 0;
    } else if (st_->column_exact && 3 + count(dc > 0 ? dc : -dc) < horizontal) {
        how = dc > 0 ? 'C' : 'D';
        horizontal = 3 + count(dc > 0 ? dc : -dc);
    }
    // One row down, a line feed (a byte instead of three) where the column after it does not
    // matter: set absolutely next, or column 1 already. A terminal in newline mode returns the
    // carriage with every line feed, so the column it leaves is either.
    if (dr == 1) {
        const bool stays_first = how == 0 && column == 1;
        const int absolute_column = column == 1 ? 1 : cha ? 3 + count(column) : never;
        if (how == '\r' || how == 'G' || stays_first) {
            vertical = 1;
        } else if (1 + absolute_column < vertical + horizontal) {
            how = column == 1 ? '\r' : 'G';
            horizontal = absolute_column;
            vertical = 1;
        }
    }
    if (known && vertical + horizontal < absolute) {
        if (dr == 1 && vertical == 1) {
            out.put('\n');
        } else if (dr != 0) {
            out.put("\x1b[");
            if ((dr < 0 ? -dr : dr) > 1) out.number(dr < 0 ? -dr : dr);
            out.put(dr < 0 ? 'A' : 'B');
        }
        if (how == '\r') {
            out.put('\r');
        } else if (how != 0) {
            const int n = how == 'G' ? column : (dc > 0 ? dc : -dc);
            out.put("\x1b[");
            if (n > 1) out.number(n);
            out.put(how);
        }
    } else if (same_row) {
        // On the row the cursor is known to be on: an absolute column.
        out.put("\x1b[");
        if (column > 1) out.number(column);
        out.put('G');
    } else {
        out.put("\x1b[");
        if (r > 1) out.number(r);
        if (column > 1) {
            out.put(';');
            out.number(column);
        }
        out.put('H');
    }
    if (out.data != nullptr) {
        st_->at_known = true;
        st_->column_exact = true;
        st_->at_row = r;
        st_->at_column = column;
    }
}

void ScreenEncoder::shift_in(Out& out, bool& shifted) const {
    if (!shifted) return;
    out.put('\x0f');
    shifted = false;
}

void ScreenEncoder::glyph(Out& out, Cell cell, bool& shifted) const {
    if (solid(cell) >= 0) {
        shift_in(out, shifted);
        out.put(' ');
        return;
    }
    if (traits_.charset == Charset::dec_graphics) {
        const NarrowGlyph g = narrow_glyph(cell.glyph);
        if (g.dec && !shifted) {
            out.put('\x0e');
            shifted = true;
        } else if (!g.dec) {
            shift_in(out, shifted);
        }
        out.put(g.byte);
        return;
    }
    char bytes[4];
    const std::size_t n = encode_cp437_glyph(cell.glyph, bytes);
    for (std::size_t i = 0; i < n; ++i) out.put(bytes[i]);
}

bool ScreenEncoder::wide_glyph(Cell cell) const {
    return traits_.charset == Charset::utf8 && solid(cell) < 0 &&
           cp437_to_unicode[cell.glyph] >= 0x80;
}

void ScreenEncoder::write_cell(Out& out, Cell cell, int r, int column) {
    st_->shown[r][column] = cell;
    if (!traits_.autowrap_off && column + 1 + origin_column() == columns_ &&
        r + 1 + origin_row() == rows_) {
        // Where autowrap stays on, a glyph in the window's last cell would scroll it. It is
        // written in the cell before, pushed on by a blank inserted there (ICH), and the cell
        // before written again; without ICH the last cell is left as it is.
        if (!traits_.insert_characters || column == 0) {
            st_->at_known = false;
            return;
        }
        const Cell before = st_->shown[r][column - 1];
        move(out, r + 1, column, false);
        set_pen(out, st_->pen, cell, false);
        glyph(out, cell, st_->shifted);
        ++st_->at_column;
        st_->column_exact = st_->column_exact && !wide_glyph(cell);
        move(out, r + 1, column, false);
        out.put("\x1b[@");
        set_pen(out, st_->pen, before, false);
        glyph(out, before, st_->shifted);
        st_->at_known = false;
        return;
    }
    set_pen(out, st_->pen, cell, false);
    glyph(out, cell, st_->shifted);
    // The cursor moves on past the cell; at the window's last column, with autowrap off, it
    // stays on the row, at a column that differs between terminals. With autowrap on the
    // terminal may already stand on the next row.
    if (++st_->at_column > columns_) {
        if (traits_.autowrap_off) {
            st_->column_exact = false;
        } else {
            st_->at_known = false;
        }
    }
    if (wide_glyph(cell)) st_->column_exact = false;
}

void ScreenEncoder::write_row(Out& out, const ScreenRow& cells, int r) {
    move(out, r + 1, 1, false);
    for (int c = 0; c < screen_columns; ++c) write_cell(out, cells[c], r, c);
}

void ScreenEncoder::diff_row(Out& out, const ScreenRow& cells, int r) {
    const auto& shown = st_->shown[r];
    int next = 0;      // where the search for the next changed cell starts
    int written = -1;  // column after the last written cell, or -1 before the first run
    for (;;) {
        int n = next;
        while (n < screen_columns && looks_same(shown[n], cells[n])) ++n;
        if (n >= screen_columns) return;
        if (written < 0) {
            move(out, r + 1, n + 1, false);
        } else if (n > written) {
            // Rewrite the unchanged gap when that costs no more than moving over it.
            bool bridge = n - written <= max_bridge;
            if (bridge) {
                Out count;
                Pen pen = st_->pen;
                bool shifted = st_->shifted;
                for (int k = written; k < n; ++k) {
                    set_pen(count, pen, cells[k], false);
                    glyph(count, cells[k], shifted);
                }
                set_pen(count, pen, cells[n], false);
                Out jump;
                move(jump, r + 1, n + 1, true);
                Pen direct = st_->pen;
                set_pen(jump, direct, cells[n], false);
                bridge = count.length <= jump.length;
            }
            if (bridge) {
                for (int k = written; k < n; ++k) write_cell(out, cells[k], r, k);
            } else {
                move(out, r + 1, n + 1, true);
            }
        }
        const int erased = erase_run(out, cells, r, n);
        if (erased > n) {
            // The cursor stays where the erase began: the next change is moved to.
            written = -1;
            next = erased;
            continue;
        }
        write_cell(out, cells[n], r, n);
        written = n + 1;
        next = n + 1;
    }
}

int ScreenEncoder::erase_run(Out& out, const ScreenRow& cells, int r, int n) {
    const int colour = solid(cells[n]);
    if (!traits_.erase_in_background || colour < 0) return n;
    int end = n + 1;
    while (end < screen_columns && solid(cells[end]) == colour) ++end;
    const ScreenRow& shown = st_->shown[r];
    int change = end;  // the next cell to write after the run
    while (change < screen_columns && looks_same(shown[change], cells[change])) ++change;
    // EL where the row's end is the terminal's, or the margin beside it black anyway.
    const bool to_end =
        end == screen_columns && (colour == 0 || origin_column() + screen_columns == columns_);
    if (!to_end && !traits_.erase_characters) return n;
    const int length = end - n;
    char digits[decimal_room];
    std::size_t erase =
        to_end ? 3 : 3 + (length > 1 ? put_decimal(digits, static_cast<unsigned>(length)) : 0);
    std::size_t write = static_cast<std::size_t>(length);
    if (change < screen_columns) {
        // The move to the next change: from where the erase leaves the cursor, or from past the
        // blanks written.
        Out from_here, from_past;
        move(from_here, r + 1, change + 1, true);
        // Written blanks leave the cursor on the next change when it follows them at once.
        if (change > end) {
            st_->at_column += length;
            move(from_past, r + 1, change + 1, true);
            st_->at_column -= length;
        }
        erase += from_here.length;
        write += from_past.length;
    }
    if (erase >= write) return n;
    set_pen(out, st_->pen, cells[n], false);
    out.put("\x1b[");
    if (!to_end && length > 1) out.number(length);
    out.put(to_end ? 'K' : 'X');
    for (int k = n; k < end; ++k) st_->shown[r][k] = cells[k];
    return end;
}

// Every row of the screen erased one by one in the common background, and made single width
// and height again: erasing a row leaves its line attributes. Erasing the whole screen at once
// would push it into the scrollback of terminals that keep cleared screens (tmux, VTE); erasing
// rows never does. Above and below the screen, in a taller terminal, the rest is erased in black
// from the rows next to it (never from the top left, which tmux also keeps), so that a frame
// is as long in a window of 25 rows as in one of 60,000.
void ScreenEncoder::erase_rows(Out& out, int common) {
    const int rows = shown_rows();
    const Cell black{' ', 0x00};
    const Cell inside{' ', static_cast<uint8_t>(common << 4)};
    const bool narrow_margins = columns_ > screen_columns;
    // Black only where something is erased in it: rows around the screen, or margins beside it.
    const bool outside = origin_row() > 0 || origin_row() + rows < rows_;
    if (outside || (narrow_margins && common != 0)) set_pen(out, st_->pen, black, false);
    erase_outside(out, rows);
    for (int r = 1; r <= rows; ++r) {
        if (!(narrow_margins && common != 0)) {
            set_pen(out, st_->pen, inside, false);
        } else {
            set_pen(out, st_->pen, black, false);
        }
        erase_row(out, r + origin_row());
        if (narrow_margins && common != 0) {
            set_pen(out, st_->pen, inside, false);
            move(out, r, 1, true);
            erase_screen_width(out);
        }
    }
    for (auto& row : st_->shown) row.fill(Cell{' ', static_cast<uint8_t>((common << 4) | 7)});
}

void ScreenEncoder::erase_screen_width(Out& out) {
    if (traits_.erase_characters) {
        out.put("\x1b[80X");
        return;
    }
    for (int c = 0; c < screen_columns; ++c) out.put(' ');
    if (out.data != nullptr) st_->at_column += screen_columns;
}

void ScreenEncoder::erase_row(Out& out, int t) const {
    move(out, t, 1, false, true);
    if (traits_.line_attributes) out.put(modes::single_width_line);
    out.put("\x1b[K");  // from column 1: the whole row
}

void ScreenEncoder::erase_outside(Out& out, int rows) const {
    const int first = origin_row() + 1;  // the terminal rows of the screen
    const int last = origin_row() + rows;
    if (first > 1) {
        erase_row(out, first - 1);
        out.put("\x1b[1J");
    }
    if (last < rows_) {
        erase_row(out, last + 1);
        out.put("\x1b[J");
    }
}

void ScreenEncoder::erase_window(Out& out) const {
    erase_row(out, 1);
    if (rows_ > 1) {
        erase_row(out, 2);
        out.put("\x1b[J");
    }
}

void ScreenEncoder::full_clear(Out& out, const ConsoleState& model) {
    const int rows = shown_rows();
    std::array<int, 16> count{};
    for (int r = 0; r < rows; ++r) {
        for (const Cell& cell : model.screen[r]) {
            const int one = solid(cell);
            ++count[one >= 0 && one < 8 ? one : cell.background()];
        }
    }
    const int common =
        static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
    st_->pen.clean = false;
    // The box lines' set in G1, designated again with every repaint: another program may have
    // changed it.
    if (traits_.charset == Charset::dec_graphics) out.put("\x1b)0");
    if (!traits_.erase_in_background) {
        // Erasing gives the terminal's own background: every cell is written out instead. A
        // row is erased (to that background, the pen reset first) only where some of the
        // terminal's row is not written: the margins of a wider window, or the window's last
        // cell where autowrap stays on without ICH.
        const auto whole = [&](int r) {
            return columns_ == screen_columns &&
                   (traits_.autowrap_off || traits_.insert_characters ||
                    r + 1 + origin_row() < rows_);
        };
        bool erases = origin_row() > 0 || origin_row() + rows < rows_;
        for (int r = 0; r < rows; ++r) erases = erases || !whole(r);
        if (erases) {
            out.put("\x1b[0m");
            st_->pen = Pen{-1, -1, 0, true};
        }
        erase_outside(out, rows);
        for (int r = 0; r < rows; ++r) {
            if (whole(r)) {
                move(out, r + 1 + origin_row(), 1, false, true);
                if (traits_.line_attributes) out.put(modes::single_width_line);
            } else {
                erase_row(out, r + 1 + origin_row());
            }
            write_row(out, model.screen[r], r);
        }
        return;
    }
    // Two ways to paint: every row erased first in one colour, then the cells (best for a screen
    // mostly of one background, where the pen stays), or each row erased in a colour of its own
    // just before its cells (best for blocks of colour, as the intro card's). Each is tried on
    // a copy of the state, the first with every colour that some cell shows alone (the most
    // common is not always the cheapest: a long SGR saved on every row of blocks can outweigh
    // erasing the plain rows again); the shortest is sent.
    State* const real = st_;
    st_ = &paint_trial_;
    paint_trial_ = *real;
    Out row_by_row = Out::trial();
    paint_row_by_row(row_by_row, model, common);
    std::size_t best_length = row_by_row.length;
    int best = -1;  // row by row
    for (int colour = 0; colour < 8; ++colour) {
        if (count[static_cast<std::size_t>(colour)] == 0) continue;
        paint_trial_ = *real;
        Out in_one = Out::trial();
        paint_in_one_colour(in_one, model, colour);
        if (in_one.length < best_length || (in_one.length == best_length && colour == common)) {
            best_length = in_one.length;
            best = colour;
        }
    }
    st_ = real;
    if (best < 0) {
        paint_row_by_row(out, model, common);
    } else {
        paint_in_one_colour(out, model, best);
    }
}

void ScreenEncoder::paint_in_one_colour(Out& out, const ConsoleState& model, int colour) {
    erase_rows(out, colour);
    for (int r = 0; r < shown_rows(); ++r) diff_row(out, model.screen[r], r);
}

void ScreenEncoder::paint_row_by_row(Out& out, const ConsoleState& model, int common) {
    const int rows = shown_rows();
    if (origin_row() > 0 || origin_row() + rows < rows_) {
        set_pen(out, st_->pen, Cell{' ', 0x00}, false);
    }
    erase_outside(out, rows);
    for (int r = 0; r < rows; ++r) {
        // Of the common colour and those the row shows alone, the erase that leaves the fewest
        // bytes for the row: the pen it leaves is not weighed against the rows after it.
        std::array<bool, 8> candidate{};
        candidate[static_cast<std::size_t>(common)] = true;
        int candidates = 1;
        for (const Cell& cell : model.screen[r]) {
            const int one = solid(cell);
            if (one < 0 || one >= 8 || candidate[static_cast<std::size_t>(one)]) continue;
            candidate[static_cast<std::size_t>(one)] = true;
            ++candidates;
        }
        int best = common;
        if (candidates > 1) {
            // Each tried on the state and undone: only the row and what is known besides the
            // cells change.
            const Knowledge known = *st_;
            const ScreenRow row = st_->shown[r];
            std::size_t best_length = 0;
            for (int colour = 0; colour < 8; ++colour) {
                if (!candidate[static_cast<std::size_t>(colour)]) continue;
                Out trial = Out::trial();
                erase_and_write_row(trial, model.screen[r], r, colour);
                static_cast<Knowledge&>(*st_) = known;
                st_->shown[r] = row;
                if (best_length == 0 || trial.length < best_length) {
                    best = colour;
                    best_length = trial.length;
                }
            }
        }
        erase_and_write_row(out, model.screen[r], r, best);
    }
}

void ScreenEncoder::erase_and_write_row(Out& out, const ScreenRow& cells, int r, int colour) {
    const Cell blank{' ', static_cast<uint8_t>(colour << 4)};
    // In a wider terminal the margins beside the screen stay black.
    const bool margins = columns_ > screen_columns && colour != 0;
    set_pen(out, st_->pen, margins ? Cell{' ', 0x00} : blank, false);
    erase_row(out, r + 1 + origin_row());
    if (margins) {
        set_pen(out, st_->pen, blank, false);
        move(out, r + 1, 1, true);
        erase_screen_width(out);
    }
    st_->shown[r].fill(Cell{' ', static_cast<uint8_t>((colour << 4) | 7)});
    diff_row(out, cells, r);
}

void ScreenEncoder::notice(Out& out) {
    const SizeNotice notice(columns_, rows_);
    out.put("\x1b[0m");
    st_->pen = Pen{-1, -1, 0, true};
    shift_in(out, st_->shifted);
    set_pen(out, st_->pen, Cell{'x', 0x07}, true);
    erase_window(out);
    for (int i = 0; i < notice.count(); ++i) {
        const SizeNotice::Line& line = notice.line(i);
        move(out, line.row, line.column, false, true);
        if (traits_.line_attributes) out.put(modes::single_width_line);
        out.put(line.text);
        st_->at_known = false;  // the line is written past the moves' knowledge
    }
    hide_cursor(out);
    st_->placed_known = false;
}

void ScreenEncoder::place_cursor(Out& out, const ConsoleState& model, bool wrote) {
    const Cursor c = model.cursor;
    const bool parked = c.column == screen_columns && c.row == screen_rows;
    const bool visible = !parked && c.row <= shown_rows();
    if (!visible) {
        hide_cursor(out);
        if (wrote) st_->placed_known = false;
        return;
    }
    if (wrote || !st_->placed_known || !(st_->placed == c)) move(out, c.row, c.column, false);
    st_->placed = c;
    st_->placed_known = true;
    if (st_->cursor_visible != 1) out.put("\x1b[?25h");
    st_->cursor_visible = 1;
}

void ScreenEncoder::hide_cursor(Out& out) {
    if (st_->cursor_visible != 0) out.put("\x1b[?25l");
    st_->cursor_visible = 0;
}

void ScreenEncoder::encode(Out& out, const ConsoleState& model) {
    const std::size_t before = out.length;
    if (st_->all_unknown) {
        st_->at_known = false;
        full_clear(out, model);
        st_->all_unknown = false;
    } else {
        const int rows = shown_rows();
        for (int r = 0; r < rows; ++r) diff_row(out, model.screen[r], r);
    }
    // Between frames the terminal stays in its own character set.
    shift_in(out, st_->shifted);
    place_cursor(out, model, out.length != before);
}

std::string_view ScreenEncoder::frame(const ConsoleState& model) {
    if (!fits()) {
        if (notice_shown_) return {};
        Out out{buffer_.data(), buffer_.size()};
        st_ = &state_;
        state_.at_known = false;
        notice(out);
        notice_shown_ = true;
        state_.all_unknown = true;
        state_.at_known = false;
        return {buffer_.data(), std::min(out.length, buffer_.size())};
    }
    notice_shown_ = false;
    // The difference first; when it is long, a full repaint may come out shorter.
    trial_state_ = state_;
    st_ = &trial_state_;
    Out diff{trial_.data(), trial_.size()};
    encode(diff, model);
    constexpr std::size_t worth_a_repaint = 1200;
    if (!state_.all_unknown && diff.length > worth_a_repaint) {
        st_ = &state_;
        state_.all_unknown = true;
        Out full{buffer_.data(), buffer_.size()};
        encode(full, model);
        if (full.length < diff.length) return {buffer_.data(), std::min(full.length, capacity)};
    }
    state_ = trial_state_;
    st_ = &state_;
    return {trial_.data(), std::min(diff.length, capacity)};
}

std::string_view ScreenEncoder::frame_written_out(const ConsoleState& model,
                                                  std::string_view trailer) {
    st_ = &state_;
    // Another program takes the terminal from its top left.
    const bool anchored = anchor_top_left_;
    anchor_top_left_ = true;
    Out out{buffer_.data(), buffer_.size()};
    state_.pen.clean = false;
    const int rows = shown_rows();
    if (rows == 0) {
        // Too small for the screen: the window erased in the pen's colours at least.
        set_pen(out, state_.pen, Cell{' ', model.pen}, true);
        erase_window(out);
    }
    for (int r = 0; r < rows; ++r) write_row(out, model.screen[r], r);
    shift_in(out, state_.shifted);
    if (rows > 0 && (columns_ > screen_columns || rows_ > rows)) {
        // A larger window is blank in the pen's colours beyond the screen too, as the model's
        // clear leaves every cell: nothing of the centred screen stays for the other program.
        set_pen(out, state_.pen, Cell{' ', model.pen}, true);
        if (columns_ > screen_columns) {
            for (int r = 1; r <= rows; ++r) {
                move(out, r, screen_columns + 1, false, true);
                out.put("\x1b[K");
            }
        }
        if (rows_ > rows) {
            move(out, rows + 1, 1, false, true);
            out.put("\x1b[J");
        }
    }
    state_.all_unknown = rows == 0 || !anchored;
    notice_shown_ = false;
    set_pen(out, state_.pen, Cell{' ', model.pen}, true);
    const int row = std::min(model.cursor.row, std::max(rows, 1));
    move(out, row, model.cursor.column, false);
    state_.placed = Cursor{model.cursor.column, row};
    state_.placed_known = true;
    out.put("\x1b[?25h");
    state_.cursor_visible = 1;
    out.put(trailer);
    // Another program writes next.
    state_.at_known = false;
    anchor_top_left_ = anchored;
    return {buffer_.data(), std::min(out.length, capacity)};
}

std::string_view ScreenEncoder::small_window_ending(const EndingLine& line, uint8_t pen) {
    st_ = &state_;
    Out out{buffer_.data(), buffer_.size()};
    out.put("\x1b[0m");
    state_.pen = Pen{-1, -1, 0, true};
    shift_in(out, state_.shifted);
    set_pen(out, state_.pen, Cell{' ', 0x00}, true);
    erase_window(out);
    move(out, 1, 1, false, true);
    if (line.kind == EndingLine::Kind::caret_c) {
        set_pen(out, state_.pen, Cell{'^', pen}, true);
        out.put("^C");
    } else if (line.kind == EndingLine::Kind::model_line) {
        for (int c = 0; c < std::min(columns_, screen_columns); ++c) {
            set_pen(out, state_.pen, line.cells[c], false);
            glyph(out, line.cells[c], state_.shifted);
        }
        shift_in(out, state_.shifted);
    }
    state_.at_known = false;  // the line is written past the moves' knowledge
    set_pen(out, state_.pen, Cell{' ', pen}, true);
    if (rows_ >= 2) move(out, 2, 1, false, true);
    out.put("\x1b[?25h");
    state_.cursor_visible = 1;
    state_.all_unknown = true;
    state_.at_known = false;
    notice_shown_ = false;
    return {buffer_.data(), std::min(out.length, capacity)};
}

}  // namespace vsf
