// A terminal emulator (libvterm) fed with bytes and read back cell by cell, as a viewer sees the
// terminal: what the pty runs, the screen encoder's tests and the recording's replay compare with
// the model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/vt/screen_encoder.h"

struct VTerm;
struct VTermScreen;

namespace vsf::test {

// What the terminal shows in a cell.
struct ShownCell {
    char32_t glyph = ' ';
    uint32_t fg = 0, bg = 0;  // RGB
    bool blink = false;
    bool bold = false;
};

// The appearance of a model cell, with the RGB value of each VGA colour from rgb: a cell of one
// colour (a full block too) is a blank of that colour.
ShownCell expected_cell(Cell cell, const std::function<uint32_t(int)>& rgb);
// The same as a terminal of these traits shows it: without bright backgrounds a bright block
// stays a glyph, with eight colours the bright half is bold, without UTF-8 a glyph is its DEC
// graphics character or its ASCII stand-in.
ShownCell expected_cell(Cell cell, const std::function<uint32_t(int)>& rgb,
                        const TerminalTraits& traits);
// The character a terminal without UTF-8 shows for a glyph.
char32_t narrow_shown(uint8_t glyph);

class VtermView {
  public:
    VtermView(int columns, int rows);
    ~VtermView();
    VtermView(const VtermView&) = delete;
    VtermView& operator=(const VtermView&) = delete;

    void feed(std::string_view bytes);
    void resize(int columns, int rows);
    // Where the emulator's answers to the queries it is fed go; nowhere until set.
    void answer_to(std::function<void(const char*, std::size_t)> answer);
    // The emulator's own background (RGB), where nothing set one: a themed terminal's, to tell
    // cells left in the default colours from black ones.
    void set_default_background(uint32_t rgb);

    ShownCell cell(int column, int row) const;  // from 1
    std::string row_text(int row) const;        // the glyphs of a row, as UTF-8
    Cursor cursor() const;
    bool cursor_visible() const { return cursor_visible_; }
    // Whether a row (from 1) is shown double width or double height (ESC # 3, 4, 6).
    bool double_row(int row) const;

    // How the terminal shows a VGA colour: exactly in 24-bit colour, else the 256-colour entry
    // the encoder picks, in the emulator's own palette.
    uint32_t colour(int vga, bool truecolor) const;
    // In the basic modes, the emulator's own sixteen (with eight, the dark half in bold).
    uint32_t colour(int vga, ColourMode mode) const;
    ShownCell expected(Cell cell, bool truecolor) const;
    ShownCell expected(Cell cell, const TerminalTraits& traits) const;

    // Compares rows 1 to rows with the model's screen: a cell that shows only its background
    // matches any blank of the same background. Empty when equal, else the first differences
    // (at most limit described; 0: only whether any differ) and the rows shown.
    std::string differences(const Screen& expected, int rows, int limit, bool truecolor) const;
    // The same for a terminal of these traits, the screen's (1, 1) at origin plus one.
    std::string differences(const Screen& expected, int rows, int limit,
                            const TerminalTraits& traits, Cursor origin = {0, 0}) const;

  private:
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    bool cursor_visible_ = true;
    bool reverse_video_ = false;
    std::function<void(const char*, std::size_t)> answer_;
};

}  // namespace vsf::test
