// The screen encoder, its output interpreted by libvterm in-process: every frame of whole
// presenter runs must show exactly the model, in any terminal size, with the cursor and colours
// the terminal should have, and without relative moves that a wide glyph could throw off.
#include "console/vt/screen_encoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/presenter.h"
#include "console/cp437.h"
#include "console/headless/headless_console.h"
#include "console/live/live_console.h"
#include "console/posix/terminfo_entry.h"
#include "console/vt/terminal_family.h"
#include "tests/support/vterm_view.h"

namespace vsf {
namespace {

using headless::extended;
using headless::HeadlessConsole;
using headless::key;

// An emulated terminal fed with the encoder's bytes, after the shell left something behind in
// colours of its own.
struct Emulator : test::VtermView {
    Emulator(int columns, int rows) : VtermView(columns, rows) {
        feed("\x1b[1;31;44mleft over\r\n\x1b[0m$ ");
    }
    // The first cells that do not look as the model has them, or "".
    std::string mismatch(const ConsoleState& model, int rows, bool truecolor) const {
        return differences(model.screen, rows, 1, truecolor);
    }
    // The same in a terminal of these traits, the screen's (1, 1) at origin plus one.
    std::string mismatch(const ConsoleState& model, int rows, const TerminalTraits& traits,
                         Cursor origin) const {
        return differences(model.screen, rows, 1, traits, origin);
    }
};

std::vector<headless::Frame> presenter_frames(std::initializer_list<headless::ScriptedKey> keys,
                                              uint32_t stop_ms) {
    HeadlessConsole c;
    c.record_frames(true);
    c.script(keys);
    c.stop_at(stop_ms);
    headless::run_headless(c, [] { presenter_main(); });
    return c.frames();
}

// Intro, main menu, about screen, release information (a key ends its prompt), the credits
// into the roll-call, then the quit: nearly every kind of frame the presenter makes.
const std::vector<headless::Frame>& tour() {
    static const std::vector<headless::Frame> frames =
        presenter_frames({extended(77, 2600), extended(75, 2700), key(13, 2800), key(13, 2900),
                          key('x', 5000), extended(80, 5100), key(13, 5200)},
                         17000);
    return frames;
}

// Moves that count on the cursor's column after a glyph that a font may draw wide (anything
// beyond ASCII) would land in the wrong cell: left and right go only where nothing but ASCII
// was written since an absolute column (a cursor position, a column, a carriage return). Up
// and down keep to the row, which autowrap off makes exact (a line feed too, whose column the
// tour in newline mode checks); the other line controls and relative moves are never used.
// Column_exact carries from one frame's bytes to the next.
std::string relative_moves(std::string_view bytes, bool& column_exact) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            column_exact = true;
            continue;
        }
        if (c == '\b' || c == '\t') return "control " + std::to_string(c);
        if ((c & 0x80) != 0) column_exact = false;
        if (c != '\x1b' || i + 1 >= bytes.size() || bytes[i + 1] != '[') continue;
        std::size_t j = i + 2;
        while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7E)) ++j;
        if (j >= bytes.size()) return "unterminated sequence";
        const char final_byte = bytes[j];
        if (final_byte == 'H' || final_byte == 'G') column_exact = true;
        const bool sideways = final_byte == 'C' || final_byte == 'D';
        if ((sideways && !column_exact) ||
            std::string_view("EFabe").find(final_byte) != std::string_view::npos) {
            return "relative move " + std::string(bytes.substr(i + 1, j - i));
        }
        i = j;
    }
    return "";
}

// Where erasing does not fill with the pen's background, the only erase is that of each row a
// repaint makes single width (ESC # 5) before writing all its cells: no ECH, and no EL elsewhere.
std::string erases_without_background(std::string_view bytes, bool line_attributes = true) {
    for (std::size_t i = bytes.find("\x1b["); i != std::string_view::npos;
         i = bytes.find("\x1b[", i + 1)) {
        std::size_t j = i + 2;
        while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7E)) ++j;
        if (j >= bytes.size()) break;
        // Without DECSWL the row's erase follows the move to its column 1 itself.
        const bool after_width =
            (i >= 3 && bytes.substr(i - 3, 3) == "\x1b#5") ||
            (!line_attributes && i >= 1 && (bytes[i - 1] == '\n' || bytes[i - 1] == 'H'));
        if (bytes[j] == 'X' || (bytes[j] == 'K' && !after_width)) {
            return std::string(bytes.substr(i + 1, j - i));
        }
    }
    return "";
}

// The first sequence in bytes that a terminal of these traits lacks, or "": ECH, CHA, DECSWL,
// and with eight colours SGR 90-97.
std::string lacking_sequences(std::string_view bytes, const TerminalTraits& traits) {
    if (!traits.line_attributes && bytes.find("\x1b#5") != std::string_view::npos) return "ESC #5";
    for (std::size_t i = bytes.find("\x1b["); i != std::string_view::npos;
         i = bytes.find("\x1b[", i + 1)) {
        std::size_t j = i + 2;
        while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7E)) ++j;
        if (j >= bytes.size()) break;
        const std::string_view params = bytes.substr(i + 2, j - i - 2);
        const std::string sequence(bytes.substr(i + 1, j - i));
        if ((bytes[j] == 'X' && !traits.erase_characters) ||
            (bytes[j] == 'G' && !traits.column_absolute)) {
            return sequence;
        }
        if (bytes[j] == 'm' && traits.colour == ColourMode::basic8) {
            for (std::size_t p = 0; p < params.size();) {
                const std::size_t q = std::min(params.find(';', p), params.size());
                const std::string_view n = params.substr(p, q - p);
                if (n.size() == 2 && (n[0] == '9' || n.substr(0, 2) == "10")) return sequence;
                p = q + 1;
            }
        }
    }
    return "";
}

struct Geometry {
    const char* name;
    int columns, rows;
    TerminalTraits traits;
    bool newline_mode = false;  // a line feed returns the carriage too (LNM)
    friend void PrintTo(const Geometry& g, std::ostream* os) { *os << g.name; }
};

class EncoderTour : public testing::TestWithParam<Geometry> {};

TEST_P(EncoderTour, EveryFrameShowsTheModel) {
    const Geometry g = GetParam();
    ScreenEncoder encoder(g.traits);
    encoder.resize(g.columns, g.rows);
    Emulator term(g.columns, g.rows);
    if (g.newline_mode) term.feed("\x1b[20h");
    const int rows = g.rows >= 25 ? 25 : 24;
    // Centred in a larger terminal, black around.
    const Cursor origin{(g.columns - 80) / 2, g.rows > 25 ? (g.rows - 25) / 2 : 0};
    std::size_t index = 0;
    bool column_exact = false;
    for (const headless::Frame& f : tour()) {
        const std::string_view bytes = encoder.frame(f.state);
        term.feed(bytes);
        ConsoleState shown = f.state;
        if (!g.traits.autowrap_off && !g.traits.insert_characters && g.columns == 80 &&
            g.rows == rows) {
            // The window's last cell, never written, keeps the terminal's own background.
            shown.screen[rows - 1][79] = Cell{' ', 0x00};
        }
        ASSERT_EQ(term.mismatch(shown, rows, g.traits, origin), "") << "frame " << index;
        ASSERT_EQ(relative_moves(bytes, column_exact), "") << "frame " << index;
        if (!g.traits.erase_in_background) {
            ASSERT_EQ(erases_without_background(bytes, g.traits.line_attributes), "")
                << "frame " << index;
        }
        ASSERT_EQ(lacking_sequences(bytes, g.traits), "") << "frame " << index;
        const bool parked = f.state.cursor == Cursor{80, 25};
        ASSERT_EQ(term.cursor_visible(), !parked && f.state.cursor.row <= rows)
            << "frame " << index;
        if (!parked) {
            ASSERT_EQ(term.cursor(), (Cursor{f.state.cursor.column + origin.column,
                                             f.state.cursor.row + origin.row}))
                << "frame " << index;
        }
        for (int r = 1; r <= g.rows; ++r) {
            for (int c = 1; c <= g.columns; ++c) {
                const bool inside = r > origin.row && r <= origin.row + rows && c > origin.column &&
                                    c <= origin.column + 80;
                if (!inside) {
                    ASSERT_EQ(term.cell(c, r).bg, 0u) << c << "," << r;
                }
            }
        }
        if (g.traits.charset != Charset::utf8) {
            // Not one byte of UTF-8, nor any other byte above ASCII.
            ASSERT_EQ(std::count_if(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; }), 0)
                << "frame " << index;
        }
        // The same model again costs nothing.
        ASSERT_EQ(encoder.frame(f.state), "") << "frame " << index;
        ++index;
    }
    EXPECT_GT(index, 100u);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, EncoderTour,
    testing::Values(
        Geometry{"Exact256", 80, 25, {}},
        Geometry{"ExactTruecolor", 80, 25, {ColourMode::truecolor}},
        Geometry{"Short80x24", 80, 24, {}}, Geometry{"Wide120x40", 120, 40, {}},
        Geometry{"OddWide101x30", 101, 30, {ColourMode::truecolor}},
        Geometry{"NoEraseInBackground", 80, 25, {ColourMode::cube256, false}},
        Geometry{"Sixteen", 80, 25, {ColourMode::basic16}},
        Geometry{"SixteenWide", 100, 30, {ColourMode::basic16}},
        Geometry{"NoUtf8", 80, 25, {ColourMode::cube256, true, Charset::dec_graphics}},
        Geometry{"NoUtf8Sixteen", 90, 26, {ColourMode::basic16, true, Charset::dec_graphics}},
        Geometry{"NewlineMode", 80, 25, {}, true},
        // What a terminal's description may leave out, one at a time and all together.
        Geometry{"NoEch", 80, 25, {ColourMode::cube256, true, Charset::utf8, false}},
        Geometry{"NoEchWide", 100, 30, {ColourMode::cube256, true, Charset::utf8, false}},
        Geometry{"NoCha", 80, 25, {ColourMode::cube256, true, Charset::utf8, true, false}},
        Geometry{"NoChaWide", 120, 40, {ColourMode::truecolor, true, Charset::utf8, true, false}},
        Geometry{"Eight", 80, 25, {ColourMode::basic8}},
        Geometry{"EightWideNoUtf8", 90, 26, {ColourMode::basic8, true, Charset::dec_graphics}},
        Geometry{"BareVt102",
                 80,
                 24,
                 {ColourMode::basic8, true, Charset::dec_graphics, false, false, true}},
        Geometry{"EmacsTerm",
                 80,
                 25,
                 {ColourMode::basic8, false, Charset::utf8, false, false, false, true, false}},
        Geometry{"AutowrapStaysNoIch",
                 80,
                 24,
                 {ColourMode::cube256, false, Charset::utf8, true, true, false, false}},
        Geometry{"NewlineModeWide", 120, 40, {ColourMode::truecolor}, true}),
    [](const testing::TestParamInfo<Geometry>& info) { return std::string(info.param.name); });

// macOS' Terminal and iTerm2 from what they announce (and iTerm2's answer where nothing is
// announced, over ssh): their traits as start-up makes them, then the bytes of the first paint,
// a menu move and the ending, each showing the model, in the colours the family takes alone.
TEST(Encoder, EachMacFamilyGetsItsOwnBytes) {
    struct Family {
        const char* name;
        const char* colorterm;
        const char* program;
        const char* version;
        const char* answer;  // XTVERSION's text, or ""
        ColourMode colour;
    };
    const Family families[] = {
        // COLORTERM set in a shell profile reaches the old Terminal too.
        {"Terminal 455", "truecolor", "Apple_Terminal", "455.1", "", ColourMode::cube256},
        {"Terminal 466", "", "Apple_Terminal", "466", "", ColourMode::truecolor},
        {"iTerm2", "truecolor", "iTerm.app", "3.5.10", "iTerm2 3.5.10", ColourMode::truecolor},
        {"iTerm2 over ssh", "", "", "", "iTerm2 3.5.10", ColourMode::truecolor},
        // TERM_PROGRAM inherited by an xterm started from iTerm2: xterm's own answer wins.
        {"xterm inside iTerm2", "", "iTerm.app", "3.5.10", "XTerm(379)", ColourMode::cube256},
    };
    const std::vector<headless::Frame>& frames = tour();
    std::size_t move = 1;
    while (move < frames.size() && frames[move].at_ms < 2600) ++move;
    ASSERT_LT(move, frames.size());
    const TerminfoEntry entry = read_terminfo_entry("xterm-256color", STDOUT_FILENO);
    for (const Family& f : families) {
        const TerminalFamily guess = terminal_family("xterm-256color", f.colorterm, false, true,
                                                     false, f.program, f.version);
        TerminalTraits traits = apply_entry(guess, "xterm-256color", entry, false).traits;
        if (*f.answer != '\0') {
            const KnownTerminal* who = terminal_by_version(f.answer);
            ASSERT_NE(who, nullptr) << f.name;
            std::optional<ColourMode> without_program;
            if (guess.traits.colour != guess.colour_without_program) {
                without_program = guess.colour_without_program;
            }
            traits = apply_answer(traits, *who, "xterm-256color", without_program);
        }
        ASSERT_EQ(traits.colour, f.colour) << f.name;
        ScreenEncoder encoder(traits);
        encoder.resize(80, 25);
        Emulator term(80, 25);
        const bool truecolor = f.colour == ColourMode::truecolor;
        const std::string first(encoder.frame(frames[0].state));
        term.feed(first);
        EXPECT_EQ(term.mismatch(frames[0].state, 25, traits, Cursor{0, 0}), "") << f.name;
        EXPECT_NE(first.find(truecolor ? "8;2;" : "8;5;"), std::string::npos) << f.name;
        for (std::size_t i = 1; i < move; ++i) term.feed(encoder.frame(frames[i].state));
        const std::string moved(encoder.frame(frames[move].state));
        term.feed(moved);
        EXPECT_EQ(term.mismatch(frames[move].state, 25, traits, Cursor{0, 0}), "") << f.name;
        EXPECT_LT(moved.size() * 4, first.size()) << f.name;
        encoder.anchor_top_left();
        const std::string ending(encoder.frame(frames.back().state));
        term.feed(ending);
        EXPECT_EQ(term.mismatch(frames.back().state, 25, traits, Cursor{0, 0}), "") << f.name;
        for (const std::string* bytes : {&first, &moved, &ending}) {
            EXPECT_EQ(lacking_sequences(*bytes, traits), "") << f.name;
            // 24-bit colours only in the families that show them, the palette's never there.
            EXPECT_EQ(bytes->find(truecolor ? "8;5;" : "8;2;"), std::string::npos) << f.name;
        }
    }
}

// Where autowrap cannot be turned off, a glyph in the window's last cell would wrap and scroll
// the window: the bytes never print there, however the screen gets there. With ICH the glyph
// is pushed there from the cell before; without, the cell is left.
TEST(Encoder, WhereAutowrapStaysOnTheLastCellIsNeverWritten) {
    ConsoleState model = tour()[tour().size() / 2].state;
    for (ScreenRow& row : model.screen) {
        row[78] = Cell{'<', 0x1E};
        row[79] = Cell{'#', 0x1E};
    }
    for (const bool written_out : {false, true}) {
        for (const int rows : {25, 24}) {
            for (const bool ich : {true, false}) {
                ScreenEncoder encoder(
                    {ColourMode::basic8, false, Charset::utf8, false, false, false, ich});
                encoder.resize(80, rows);
                test::VtermView term(80, rows);
                const std::string bytes(written_out ? encoder.frame_written_out(model)
                                                    : encoder.frame(model));
                // Fed a byte at a time, each printable byte outside a sequence looked at where the
                // cursor stands when it comes.
                bool in_sequence = false;
                int printed_at_last = 0;
                for (std::size_t i = 0; i < bytes.size(); ++i) {
                    const unsigned char b = static_cast<unsigned char>(bytes[i]);
                    if (b == 0x1b) {
                        in_sequence = true;
                    } else if (in_sequence) {
                        in_sequence = !(b >= 0x40 && b <= 0x7E && bytes[i - 1] != '\x1b' &&
                                        !(bytes[i - 1] == '#' && bytes[i - 2] == '\x1b')) &&
                                      !(bytes[i - 1] == '\x1b' && b != '[' && b != '#' && b != ')');
                    } else if (b >= 0x20 && (b & 0xC0) != 0x80) {
                        if (term.cursor() == Cursor{80, rows}) ++printed_at_last;
                    }
                    term.feed(bytes.substr(i, 1));
                }
                const std::string name = std::to_string(rows) + " rows, written out " +
                                         std::to_string(written_out) + ", ICH " +
                                         std::to_string(ich);
                EXPECT_EQ(printed_at_last, 0) << name;
                for (int r = 1; r <= rows; ++r) {
                    EXPECT_EQ(term.cell(79, r).glyph, U'<') << name << ": row " << r;
                    if (r < rows || ich) {
                        EXPECT_EQ(term.cell(80, r).glyph, U'#') << name << ": row " << r;
                    }
                }
            }
        }
    }
}

TEST(Encoder, ResizesRepaintAndATooSmallTerminalGetsANotice) {
    ScreenEncoder encoder;
    Emulator term(80, 25);
    const auto& frames = tour();
    const ConsoleState& a = frames[frames.size() / 3].state;
    const ConsoleState& b = frames[frames.size() / 2].state;
    term.feed(encoder.frame(a));
    ASSERT_EQ(term.mismatch(a, 25, false), "");

    encoder.resize(50, 10);
    term.resize(50, 10);
    const std::string notice(encoder.frame(b));
    term.feed(notice);
    EXPECT_NE(notice.find("80 columns by 24 rows"), std::string::npos);
    EXPECT_NE(notice.find("50x10"), std::string::npos);
    EXPECT_FALSE(term.cursor_visible());
    // The presentation goes on underneath; the notice is not written again.
    EXPECT_EQ(encoder.frame(a), "");

    encoder.resize(81, 26);
    term.resize(81, 26);
    term.feed(encoder.frame(a));
    EXPECT_EQ(term.mismatch(a, 25, false), "");
}

// Rows left double width or double height by another program (ESC # 3, 4, 6) would show the
// screen's rows with their right half cut off: erasing a row keeps its line attributes, so every
// repaint, the size notice and an ending in a small window make their rows single again.
TEST(Encoder, EveryRepaintMakesTheRowsItDrawsSingleWidth) {
    struct Case {
        const char* name;
        int columns, rows;
        TerminalTraits traits;
        bool small_ending;
    };
    const Case cases[] = {
        {"80x25", 80, 25, {}, false},
        {"centred 100x31", 100, 31, {}, false},
        {"no erase in the background", 80, 25, {ColourMode::cube256, false}, false},
        {"the size notice", 60, 20, {}, false},
        {"an ending in a small window", 60, 20, {}, true},
    };
    const ConsoleState& model = tour()[tour().size() / 2].state;
    for (const Case& c : cases) {
        ScreenEncoder encoder(c.traits);
        encoder.resize(c.columns, c.rows);
        Emulator term(c.columns, c.rows);
        for (int r = 1; r <= c.rows; ++r) {
            term.feed("\x1b[" + std::to_string(r) + "H" + (r % 3 == 0 ? "\x1b#6" : "\x1b#3"));
        }
        ASSERT_TRUE(term.double_row(1)) << c.name;
        term.feed(c.small_ending ? encoder.small_window_ending(ending_line(255, model), model.pen)
                                 : encoder.frame(model));
        // The screen's rows, or in a small window those that hold text; around the screen in a
        // larger window nothing is drawn, so nothing is cut off there.
        const int top = c.rows > screen_rows ? (c.rows - screen_rows) / 2 : 0;
        const bool whole = c.columns >= screen_columns;
        for (int r = 1; r <= c.rows; ++r) {
            const std::string text = term.row_text(r);
            const bool drawn = whole ? r > top && r <= top + screen_rows
                                     : text.find_first_not_of(' ') != std::string::npos;
            if (drawn) {
                EXPECT_FALSE(term.double_row(r)) << c.name << ": row " << r;
            }
        }
    }
}

// However tall the window (a bogus "stty rows 30000"), a frame erases only the rows the screen
// uses one by one, so the worst frame fits the encoder's buffer and nothing is cut off.
TEST(Encoder, AFrameInAHugeWindowIsWholeAndFitsTheBuffer) {
    ConsoleState worst;
    for (int r = 0; r < screen_rows; ++r) {
        for (int c = 0; c < screen_columns; ++c) {
            // Every cell a glyph of its own colours, unlike its neighbours.
            worst.screen[r][c] =
                Cell{static_cast<uint8_t>(c % 2 ? 0xB3 : 'A' + r),
                     static_cast<uint8_t>(((c + r) % 8) << 4 | (15 - (c * 3 + r) % 8) | 0x80)};
        }
    }
    worst.cursor = Cursor{40, 12};
    const ConsoleState& menu = tour()[tour().size() / 3].state;
    for (const TerminalTraits traits :
         {TerminalTraits{ColourMode::truecolor}, TerminalTraits{ColourMode::cube256, false}}) {
        ScreenEncoder encoder(traits);
        encoder.resize(101, 14001);
        Emulator term(101, 14001);
        for (const ConsoleState* model : {&menu, static_cast<const ConsoleState*>(&worst)}) {
            encoder.forget();
            const std::string_view bytes = encoder.frame(*model);
            EXPECT_LT(bytes.size(), ScreenEncoder::capacity);
            term.feed(bytes);
            EXPECT_EQ(term.mismatch(*model, 25, traits, Cursor{10, 6988}), "");
        }
        // The notice in a window too narrow for the screen, and as tall.
        encoder.resize(79, 60000);
        EXPECT_LT(encoder.frame(menu).size(), 1000u);
    }
}

// Changes one row below one another, straight down, right and left of the column the cursor
// is left at: a line feed would do for each only where the terminal keeps the column, and a
// terminal in newline mode returns the carriage with it.
TEST(Encoder, MovesOneRowDownHoldWhereALineFeedReturnsTheCarriage) {
    ConsoleState before;
    before.cursor = Cursor{80, 25};
    ConsoleState after = before;
    const Cursor cells[] = {{10, 5}, {11, 6}, {13, 7}, {12, 8}, {1, 9}, {1, 10}, {30, 11}};
    for (const Cursor at : cells) after.screen[at.row - 1][at.column - 1] = Cell{'#', 0x1E};
    for (const bool newline_mode : {false, true}) {
        ScreenEncoder encoder;
        Emulator term(80, 25);
        if (newline_mode) term.feed("\x1b[20h");
        term.feed(encoder.frame(before));
        term.feed(encoder.frame(after));
        EXPECT_EQ(term.mismatch(after, 25, false), "") << "newline mode " << newline_mode;
    }
}

TEST(Encoder, EveryGlyphAndBlinkShowAsTheyShould) {
    ConsoleState model;
    for (int code = 0; code < 256; ++code) {
        // Foreground over 8 to keep every glyph visible on its background; blink on odd codes.
        const uint8_t attr =
            static_cast<uint8_t>(((code % 8) << 4) | (8 + code % 8) | (code % 2 ? 0x80 : 0));
        model.screen[code / 80][code % 80] = Cell{static_cast<uint8_t>(code), attr};
    }
    model.cursor = Cursor{80, 25};
    for (const bool truecolor : {false, true}) {
        ScreenEncoder encoder({truecolor ? ColourMode::truecolor : ColourMode::cube256, true});
        Emulator term(80, 25);
        term.feed(encoder.frame(model));
        EXPECT_EQ(term.mismatch(model, 25, truecolor), "");
    }
}

TEST(Encoder, ColoursAreNearTheVgaPaletteAndNeverTheThemesSixteen) {
    for (int vga = 0; vga < 16; ++vga) {
        const int index = nearest_xterm_colour(vga_palette[vga]);
        EXPECT_GE(index, 16) << vga;
        const uint32_t a = vga_palette[vga], b = xterm_colour(index);
        for (int shift = 0; shift <= 16; shift += 8) {
            const int d =
                static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
            EXPECT_LE(d < 0 ? -d : d, 10) << "colour " << vga;
        }
    }
    // In the bytes: no SGR 30-37, 40-47, 90-97 or 100-107.
    ScreenEncoder encoder;
    std::string all;
    for (const headless::Frame& f : tour()) all += encoder.frame(f.state);
    for (std::size_t i = all.find("\x1b["); i != std::string::npos; i = all.find("\x1b[", i + 1)) {
        const std::size_t end =
            all.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZ`abcdefghijklmnopqrstuvwxyz~", i + 2);
        if (end == std::string::npos || all[end] != 'm') continue;
        std::string params = all.substr(i + 2, end - i - 2);
        std::size_t p = 0;
        while (p <= params.size()) {
            const std::size_t q = std::min(params.find(';', p), params.size());
            const std::string n = params.substr(p, q - p);
            if (n == "38" || n == "48") {
                // Skip the colour's own numbers: 5;N or 2;R;G;B.
                const std::size_t kind = q + 1;
                const int skip = params.compare(kind, 1, "2") == 0 ? 4 : 2;
                std::size_t r = q;
                for (int k = 0; k < skip && r < params.size(); ++k) {
                    r = std::min(params.find(';', r + 1), params.size());
                }
                p = r + 1;
                continue;
            }
            const int v = n.empty() ? 0 : std::stoi(n);
            EXPECT_FALSE((v >= 30 && v <= 37) || (v >= 40 && v <= 47) || (v >= 90 && v <= 97) ||
                         (v >= 100 && v <= 107))
                << "theme colour " << v;
            p = q + 1;
        }
    }
}

TEST(Encoder, HandOverWritesEveryCellAndLeavesThePenAndCursor) {
    // The solver's screen: cleared yellow on black, the cursor at (1, 1).
    ConsoleState model;
    for (ScreenRow& row : model.screen) row.fill(Cell{' ', 0x0E});
    model.pen = 0x0E;
    model.cursor = Cursor{1, 1};
    ScreenEncoder encoder;
    Emulator term(80, 25);
    term.feed(encoder.frame(tour()[tour().size() / 2].state));
    const std::string bytes(encoder.frame_written_out(model, "\x1b[?7h"));
    term.feed(bytes);
    EXPECT_EQ(term.mismatch(model, 25, false), "");
    // No erase at all: 25 rows of 80 explicit blanks.
    EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(bytes.find("K"), std::string::npos);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), ' '), 25 * 80);
    EXPECT_TRUE(term.cursor_visible());
    EXPECT_EQ(term.cursor(), (Cursor{1, 1}));
    EXPECT_EQ(bytes.substr(bytes.size() - 5), "\x1b[?7h");
    // What the solver writes now comes out yellow on black.
    term.feed("A");
    const test::ShownCell a = term.cell(1, 1);
    EXPECT_EQ(a.glyph, U'A');
    EXPECT_EQ(a.fg, term.colour(14, false));
    EXPECT_EQ(a.bg, term.colour(0, false));
}

TEST(Encoder, ForgetRepaintsEverything) {
    ScreenEncoder encoder;
    Emulator term(80, 25);
    const ConsoleState& s = tour()[tour().size() / 2].state;
    term.feed(encoder.frame(s));
    term.feed("\x1b[0m\x1b[H\x1b[2Jgarbage");  // another program had the terminal
    encoder.forget();
    term.feed(encoder.frame(s));
    EXPECT_EQ(term.mismatch(s, 25, false), "");
}

}  // namespace
}  // namespace vsf
