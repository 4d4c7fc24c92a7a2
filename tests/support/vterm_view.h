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

struct VTerm;
struct VTermScreen;

namespace vsf::test {

// What the terminal shows in a cell.
struct ShownCell {
    char32_t glyph = ' ';
    uint32_t fg = 0, bg = 0;  // RGB
    bool blink = false;
};

// The appearance of a model cell, with the RGB value of each VGA colour from rgb.
ShownCell expected_cell(Cell cell, const std::function<uint32_t(int)>& rgb);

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

    ShownCell cell(int column, int row) const;  // from 1
    std::string row_text(int row) const;        // the glyphs of a row, as UTF-8
    Cursor cursor() const;
    bool cursor_visible() const { return cursor_visible_; }

    // How the terminal shows a VGA colour: exactly in 24-bit colour, else the 256-colour entry
    // the encoder picks, in the emulator's own palette.
    uint32_t colour(int vga, bool truecolor) const;
    ShownCell expected(Cell cell, bool truecolor) const;

    // Compares rows 1 to rows with the model's screen: a cell that shows only its background
    // matches any blank of the same background. Empty when equal, else the first differences
    // (at most limit described; 0: only whether any differ) and the rows shown.
    std::string differences(const Screen& expected, int rows, int limit, bool truecolor) const;

  private:
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    bool cursor_visible_ = true;
    bool reverse_video_ = false;
    std::function<void(const char*, std::size_t)> answer_;
};

}  // namespace vsf::test
