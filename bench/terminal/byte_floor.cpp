#include "bench/terminal/byte_floor.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "console/cp437.h"

namespace vsf::bench {
namespace {

constexpr int inf = INT_MAX / 4;
constexpr int columns = screen_columns;

int digits(int n) {
    int d = 1;
    for (; n >= 10; n /= 10) ++d;
    return d;
}
// A count or position of 1 is left out of a sequence, as the terminal takes it by default.
int count(int n) {
    return n > 1 ? digits(n) : 0;
}

// The pen as far as the terminal is known to have it: colours -1 when unknown (or the
// terminal's default after a reset), and whether any other attribute may be set.
struct Pen {
    int fg = -1, bg = -1, blink = -1;
    bool clean = false;
    int id() const { return (((fg + 1) * 17 + (bg + 1)) * 3 + (blink + 1)) * 2 + (clean ? 1 : 0); }
    static Pen from(int id) {
        Pen p;
        p.clean = id % 2;
        id /= 2;
        p.blink = id % 3 - 1;
        id /= 3;
        p.bg = id % 17 - 1;
        p.fg = id / 17 - 1;
        return p;
    }
};
constexpr int pen_ids = 17 * 17 * 3 * 2;

// What a cell needs of the pen, and what its glyph costs.
struct Need {
    bool fg_matters = true;  // false for a cell of one colour: its background only
    int fg = 0, bg = 0, blink = 0;
    int bytes = 1;
    bool ascii = true;  // the column stays exact after it
    int solid = -1;     // the one colour it shows, or -1
};

Need need_of(Cell cell, bool bright_backgrounds) {
    Need n;
    n.solid = solid_colour(cell, bright_backgrounds);
    if (n.solid >= 0) {
        n.fg_matters = false;
        n.bg = n.solid;
        return n;
    }
    n.fg = cell.foreground();
    n.bg = cell.background();
    n.blink = cell.blink() ? 1 : 0;
    char bytes[4];
    n.bytes = static_cast<int>(encode_cp437_glyph(cell.glyph, bytes));
    n.ascii = cp437_to_unicode[cell.glyph] < 0x80;
    return n;
}

// The terminal's repertoire as the encoder writes to it (TerminalTraits): its colour forms,
// whether erasing fills with the pen's background, ECH, CHA, autowrap, ICH and DECSWL.
struct Rules {
    TerminalTraits traits;
    bool basic() const {
        return traits.colour == ColourMode::basic16 || traits.colour == ColourMode::basic8;
    }
    // The length of a background's parameters: 48;5;N, 48;2;R;G;B or 4N.
    int background_length(int vga) const {
        if (basic()) return 2;
        return 5 + extended_length(vga);
    }
    // A foreground's parameters added: 38;5;N, 38;2;R;G;B, 3N or 9N; with eight colours a
    // bright one is 3N with bold (1) where bold is not on yet.
    void add_foreground(int vga, bool bold_on, int& length, int& parameters) const {
        if (traits.colour == ColourMode::basic8 && vga >= 8 && !bold_on) {
            length += 1 + 2;
            parameters += 2;
            return;
        }
        length += basic() ? 2 : 5 + extended_length(vga);
        ++parameters;
    }
    bool bold_for_bright() const { return traits.colour == ColourMode::basic8; }

  private:
    int extended_length(int vga) const {
        if (traits.colour == ColourMode::truecolor) {
            const uint32_t rgb = vga_palette[static_cast<std::size_t>(vga)];
            return digits(static_cast<int>(rgb >> 16)) + 1 +
                   digits(static_cast<int>((rgb >> 8) & 0xFF)) + 1 +
                   digits(static_cast<int>(rgb & 0xFF));
        }
        return digits(nearest_xterm_colour(vga_palette[static_cast<std::size_t>(vga)]));
    }
};

struct Change {
    int cost;
    Pen pen;
};

// The SGR that gives pen what n needs: the changed parameters alone (when the pen is clean) and
// a reset with what n needs after it; both, as they leave different pens. With eight colours a
// bright foreground is bold, which only a reset ends.
int sgr(const Rules& rules, Pen pen, const Need& n, Change out[2]) {
    int options = 0;
    auto finish = [](int length, int parameters) {
        return parameters == 0 ? 0 : 2 + length + (parameters - 1) + 1;
    };
    const bool bold_stays = rules.bold_for_bright() && n.fg_matters && pen.fg >= 8 && n.fg < 8;
    if (pen.clean && !bold_stays) {
        int length = 0, parameters = 0;
        Pen p = pen;
        if (n.fg_matters && p.fg != n.fg) {
            rules.add_foreground(n.fg, p.fg >= 8, length, parameters);
            p.fg = n.fg;
        }
        if (p.bg != n.bg) {
            length += rules.background_length(n.bg);
            ++parameters;
            p.bg = n.bg;
        }
        if (n.fg_matters && p.blink != n.blink) {
            length += n.blink ? 1 : 2;
            ++parameters;
            p.blink = n.blink;
        }
        out[options++] = {finish(length, parameters), p};
    }
    Pen p{-1, n.bg, 0, true};
    int length = 1 + rules.background_length(n.bg), parameters = 2;
    if (n.fg_matters) {
        p.fg = n.fg;
        rules.add_foreground(n.fg, false, length, parameters);
        if (n.blink) {
            p.blink = 1;
            length += 1;
            ++parameters;
        }
    }
    out[options++] = {finish(length, parameters), p};
    return options;
}

// Where the cursor is: row 0 when not known at all; column exact when a relative sideways move
// would land where it should (column 81: past the row's end, never exact).
struct Place {
    int row = 0, column = 1;
    bool exact = false;
};

// The shortest move from a place to (column q, row r); the column is exact after it. Without
// CHA a column other than the first is reached by CUP or a relative move.
int move_cost(const Rules& rules, Place from, int r, int q) {
    const int absolute = 3 + count(r) + (q > 1 ? 1 + digits(q) : 0);
    if (from.row == 0) return absolute;
    const int dr = r - from.row;
    const int absolute_column = q == 1 ? 1 : rules.traits.column_absolute ? 3 + count(q) : inf;
    int horizontal = absolute_column;
    if (from.exact) {
        if (q == from.column) {
            horizontal = 0;
        } else {
            const int dc = q > from.column ? q - from.column : from.column - q;
            horizontal = std::min(horizontal, 3 + count(dc));
        }
    }
    const int vertical = dr == 0 ? 0 : 3 + count(dr < 0 ? -dr : dr);
    int best = horizontal >= inf ? absolute : std::min(absolute, vertical + horizontal);
    if (dr == 1) {
        if (absolute_column < inf) best = std::min(best, 1 + absolute_column);
        if (from.exact && from.column == 1 && q == 1) best = 1;
    }
    return best;
}

// The states between rows: a place, a pen and the fewest bytes that reach them.
struct State {
    Place place;
    int pen;
    int cost;
};

// States gathered by place and pen, each at its fewest bytes.
class States {
  public:
    void keep(State s) {
        const uint64_t key = (static_cast<uint64_t>(s.place.row) << 24) |
                             (static_cast<uint64_t>(s.place.column) << 16) |
                             (static_cast<uint64_t>(s.place.exact) << 15) |
                             static_cast<uint64_t>(s.pen);
        auto [it, added] = map_.try_emplace(key, s.cost);
        if (!added) it->second = std::min(it->second, s.cost);
    }
    std::vector<State> list() const {
        std::vector<State> out;
        for (const auto& [key, cost] : map_) {
            out.push_back({Place{static_cast<int>(key >> 24), static_cast<int>((key >> 16) & 0xFF),
                                 ((key >> 15) & 1) != 0},
                           static_cast<int>(key & 0x7FFF), cost});
        }
        return out;
    }

  private:
    std::unordered_map<uint64_t, int> map_;
};

// The cells of row r (from 1) written from the states in, where fine[c] says column c (from
// 0) already looks right; the states where the row can be left.
class RowWalk {
  public:
    RowWalk(const Rules& rules, const std::array<Need, columns>& needs,
            const std::array<bool, columns>& fine, int r)
        : rules_(rules), needs_(needs), fine_(fine), r_(r) {
        // Where autowrap stays on, the terminal's last cell is written only by pushing it in
        // with ICH; without ICH it is left as it is.
        if (last_cell() && !rules.traits.insert_characters) fine_[columns - 1] = true;
    }

    std::vector<State> run(const std::vector<State>& in) {
        cost_.assign(static_cast<std::size_t>(82 * 2 * pen_ids), inf);
        pens_.assign(82 * 2, {});
        States out;
        // Entry: straight on to the first column to be written, or the row left as it is.
        for (const State& s : in) {
            if (all_fine(0)) out.keep(s);
            for (int q = 1; q <= columns; ++q) {
                relax(q, true, s.pen, s.cost + move_cost(rules_, s.place, r_, q));
                if (!fine_[static_cast<std::size_t>(q - 1)]) break;
            }
        }
        for (int p = 1; p <= columns; ++p) {
            for (int exact = 0; exact < 2; ++exact) {
                for (const int pen : pens_[static_cast<std::size_t>(node(p, exact))]) {
                    const int c = cost_[static_cast<std::size_t>(index(p, exact, pen))];
                    step(out, Place{r_, p, exact == 1}, Pen::from(pen), c);
                }
            }
        }
        for (int exact = 0; exact < 2; ++exact) {
            for (const int pen : pens_[static_cast<std::size_t>(node(81, exact))]) {
                out.keep(
                    {past_the_end(), pen, cost_[static_cast<std::size_t>(index(81, exact, pen))]});
            }
        }
        return out.list();
    }

  private:
    bool last_cell() const { return !rules_.traits.autowrap_off && r_ == screen_rows; }
    // Where the cursor is after the row's last column: on the row with autowrap off, at a
    // column that differs between terminals; with autowrap on, not known at all.
    Place past_the_end() const {
        return rules_.traits.autowrap_off ? Place{r_, 81, false} : Place{};
    }
    static int node(int p, int exact) { return p * 2 + exact; }
    static int index(int p, int exact, int pen) { return node(p, exact) * pen_ids + pen; }
    bool all_fine(int from) const {
        for (int c = from; c < columns; ++c) {
            if (!fine_[static_cast<std::size_t>(c)]) return false;
        }
        return true;
    }
    void relax(int p, bool exact, int pen, int cost) {
        int& slot = cost_[static_cast<std::size_t>(index(p, exact, pen))];
        if (slot == inf) pens_[static_cast<std::size_t>(node(p, exact))].push_back(pen);
        slot = std::min(slot, cost);
    }
    // From the cursor at column p: on past the fine cells, the cell written, or a blank run
    // erased.
    void step(States& out, Place at, Pen pen, int cost) {
        const int p = at.column;
        const std::size_t i = static_cast<std::size_t>(p - 1);
        if (all_fine(p - 1)) out.keep({at, pen.id(), cost});
        if (fine_[i]) {
            for (int q = p + 1; q <= columns; ++q) {
                relax(q, true, pen.id(), cost + move_cost(rules_, at, r_, q));
                if (!fine_[static_cast<std::size_t>(q - 1)]) break;
            }
        }
        const Need& n = needs_[i];
        Change changes[2];
        if (p == columns && last_cell()) {
            if (!fine_[i]) push_last_cell(out, at, pen, cost);
        } else {
            const int options = sgr(rules_, pen, n, changes);
            for (int k = 0; k < options; ++k) {
                const bool exact = at.exact && n.ascii && p < columns;
                relax(p < columns ? p + 1 : 81, exact, changes[k].pen.id(),
                      cost + changes[k].cost + n.bytes);
            }
        }
        if (n.solid < 0 || !rules_.traits.erase_in_background) return;
        // A run of blanks of one colour: ECH (cursor left in place) then moved over, or EL.
        Need blank;
        blank.fg_matters = false;
        blank.bg = n.solid;
        const int options_blank = sgr(rules_, pen, blank, changes);
        for (int k = 0; k < options_blank; ++k) {
            const int pen_after = changes[k].pen.id();
            const int base = cost + changes[k].cost;
            int end = p;  // one past the run (from 1)
            while (end <= columns && needs_[static_cast<std::size_t>(end - 1)].solid == n.solid)
                ++end;
            if (end > columns) out.keep({at, pen_after, base + 3});
            if (!rules_.traits.erase_characters) continue;
            // ECH of the whole run: a shorter one leaves cells to write that it would cover.
            const int erase = base + 3 + count(end - p);
            if (end > columns || all_fine(end - 1)) out.keep({at, pen_after, erase});
            for (int q = end; q <= columns; ++q) {
                relax(q, true, pen_after, erase + move_cost(rules_, at, r_, q));
                if (!fine_[static_cast<std::size_t>(q - 1)]) break;
            }
        }
    }
    // The terminal's last cell with autowrap on: its glyph written in the cell before, moved
    // back there, a blank inserted (ICH, CSI @) and the cell before written again.
    void push_last_cell(States& out, Place at, Pen pen, int cost) {
        const Need& last = needs_[columns - 1];
        const Need& before = needs_[columns - 2];
        const int to_before = cost + move_cost(rules_, at, r_, columns - 1);
        Change first[2], second[2];
        const int options = sgr(rules_, pen, last, first);
        for (int k = 0; k < options; ++k) {
            const Place written{r_, columns, last.ascii};
            const int back = to_before + first[k].cost + last.bytes +
                             move_cost(rules_, written, r_, columns - 1) + 3;
            const int options_before = sgr(rules_, first[k].pen, before, second);
            for (int m = 0; m < options_before; ++m) {
                out.keep({Place{}, second[m].pen.id(), back + second[m].cost + before.bytes});
            }
        }
    }

    const Rules& rules_;
    const std::array<Need, columns>& needs_;
    std::array<bool, columns> fine_;
    int r_;
    std::vector<int> cost_;
    std::vector<std::vector<int>> pens_;
};

// Row r made single width (where DECSWL is known) at the column the cursor comes to, and
// unless erase < 0 erased there in that colour: EL from column 1, EL 2 from elsewhere.
std::vector<State> prepare_row(const Rules& rules, const std::vector<State>& in, int r, int erase,
                               int first_to_write) {
    const int decswl = rules.traits.line_attributes ? 3 : 0;
    if (erase < 0 && decswl == 0) return in;
    States out;
    for (const State& s : in) {
        // At column 1, at the row's first cell to write, or straight below the cursor: where
        // else would only add a move.
        for (const int q : {1, first_to_write, s.place.exact ? s.place.column : 1}) {
            if (q < 1 || q > columns || (erase < 0 && q != 1)) continue;
            const int reached = s.cost + move_cost(rules, s.place, r, q) + decswl;
            const Place at{r, q, true};
            if (erase < 0) {
                out.keep({at, s.pen, reached});
                continue;
            }
            Need blank;
            blank.fg_matters = false;
            blank.bg = erase;
            Change changes[2];
            const int options = sgr(rules, Pen::from(s.pen), blank, changes);
            for (int k = 0; k < options; ++k) {
                out.keep({at, changes[k].pen.id(), reached + changes[k].cost + (q == 1 ? 3 : 4)});
            }
        }
    }
    return out.list();
}

// Keeps, of states at the same place, only those within reach of the best there: one that
// costs more than the best plus twice the longest pen change (a reset and every parameter)
// cannot come out shorter.
void prune(std::vector<State>& states) {
    constexpr int longest_change = 2 + 1 + 2 * 16 + 1 + 3 + 1;
    std::unordered_map<uint64_t, int> best;
    auto key = [](const Place& p) {
        return (static_cast<uint64_t>(p.row) << 16) | (static_cast<uint64_t>(p.column) << 1) |
               (p.exact ? 1 : 0);
    };
    for (const State& s : states) {
        auto [it, added] = best.try_emplace(key(s.place), s.cost);
        if (!added) it->second = std::min(it->second, s.cost);
    }
    std::vector<State> kept;
    for (const State& s : states) {
        if (s.cost <= best[key(s.place)] + 2 * longest_change) kept.push_back(s);
    }
    states = kept;
}

using Needs = std::array<std::array<Need, columns>, screen_rows>;

// Bright backgrounds only in the extended colour forms: a bright block is a glyph elsewhere.
bool bright_backgrounds(const TerminalTraits& traits) {
    return traits.colour == ColourMode::cube256 || traits.colour == ColourMode::truecolor;
}

Needs needs_of(const ConsoleState& model, const TerminalTraits& traits) {
    Needs needs{};
    for (int r = 0; r < screen_rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            needs[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
                need_of(model.screen[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)],
                        bright_backgrounds(traits));
        }
    }
    return needs;
}

int best_of(const std::vector<State>& states) {
    int best = inf;
    for (const State& s : states) best = std::min(best, s.cost);
    return best;
}

}  // namespace

std::size_t change_floor(const Screen& shown, const ScreenEncoder::Known& known,
                         const ConsoleState& model, const TerminalTraits& traits) {
    const Rules rules{traits};
    const bool bright = bright_backgrounds(traits);
    const Needs needs = needs_of(model, traits);
    Pen pen;
    pen.fg = known.fg;
    pen.bg = known.bg;
    pen.blink = known.blink;
    pen.clean = known.clean;
    std::vector<State> states{
        {known.placed ? Place{known.row, known.column, known.exact} : Place{}, pen.id(), 0}};
    for (int r = 0; r < screen_rows; ++r) {
        std::array<bool, columns> fine{};
        for (int c = 0; c < columns; ++c) {
            const Cell a = shown[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            const Cell b = model.screen[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            const int sa = solid_colour(a, bright), sb = solid_colour(b, bright);
            fine[static_cast<std::size_t>(c)] = sa >= 0 || sb >= 0 ? sa == sb : a == b;
        }
        if (std::find(fine.begin(), fine.end(), false) == fine.end()) continue;
        states = RowWalk(rules, needs[static_cast<std::size_t>(r)], fine, r + 1).run(states);
        prune(states);
    }
    return static_cast<std::size_t>(best_of(states));
}

std::size_t first_paint_floor(const ConsoleState& model, const TerminalTraits& traits) {
    const Rules rules{traits};
    const Needs needs = needs_of(model, traits);
    // Without the background's erase an erase shows the terminal's own colour: none is made.
    const int last_erase = traits.erase_in_background ? 15 : -1;
    auto fine_after = [&](int r, int erase) {
        std::array<bool, columns> fine{};
        for (int c = 0; c < columns; ++c) {
            fine[static_cast<std::size_t>(c)] =
                erase >= 0 &&
                needs[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].solid == erase;
        }
        return fine;
    };
    const std::vector<State> start{{Place{}, Pen{}.id(), 0}};

    // The first column that an erase in that colour does not make right (from 1), or 0.
    auto first_to_write = [&](int r, int erase) {
        const std::array<bool, columns> fine = fine_after(r, erase);
        for (int c = 0; c < columns; ++c) {
            if (!fine[static_cast<std::size_t>(c)]) return c + 1;
        }
        return 0;
    };

    // Row by row: each row erased in a colour of its own (or not at all), then its cells.
    std::vector<State> states = start;
    for (int r = 0; r < screen_rows; ++r) {
        States next;
        for (int erase = -1; erase <= last_erase; ++erase) {
            const std::vector<State> prepared =
                prepare_row(rules, states, r + 1, erase, first_to_write(r, erase));
            for (const State& s :
                 RowWalk(rules, needs[static_cast<std::size_t>(r)], fine_after(r, erase), r + 1)
                     .run(prepared))
                next.keep(s);
        }
        states = next.list();
        prune(states);
    }
    int best = best_of(states);

    // Every row erased first in one colour, then the cells written.
    for (int erase = 0; erase <= last_erase; ++erase) {
        std::vector<State> pass = start;
        for (int r = 0; r < screen_rows; ++r) {
            pass = prepare_row(rules, pass, r + 1, erase, 1);
            prune(pass);
        }
        for (int r = 0; r < screen_rows; ++r) {
            pass = RowWalk(rules, needs[static_cast<std::size_t>(r)], fine_after(r, erase), r + 1)
                       .run(pass);
            prune(pass);
        }
        best = std::min(best, best_of(pass));
    }
    // The cursor hidden (ESC [ ? 25 l), as nothing is known of it.
    return static_cast<std::size_t>(best + 6);
}

}  // namespace vsf::bench
