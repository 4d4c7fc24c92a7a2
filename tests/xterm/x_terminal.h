// vsf in a real terminal emulator on a virtual X display (Xvfb): xterm, VTE (xfce4-terminal),
// Konsole, kitty, alacritty or rxvt-unicode, its keys typed through a relay and the screen
// photographed with ImageMagick's import, so that tests can compare what the emulator draws,
// pixel by pixel, with the headless console's frames. Each emulator gets a configuration of the
// test's own (a fresh HOME), so that nothing of the user's applies.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/vt/screen_encoder.h"

namespace vsf::xterm {

enum class Emulator { xterm, vte, konsole, kitty, alacritty, urxvt, st };

// The emulator's name for messages and photographs: "xterm", "vte", ...
const char* name(Emulator emulator);

// Why the tests of an emulator cannot run here (a program missing), or empty.
std::string missing_programs(Emulator emulator = Emulator::xterm);

struct Options {
    Emulator emulator = Emulator::xterm;
    int columns = 80;
    int rows = 25;
    std::vector<std::string> environment;  // NAME=value for xterm and so for vsf
    // A font as xterm takes it: a fontconfig pattern for -fa, or an X font name for -fn.
    // DejaVu Sans Mono, antialiased as users have it: a glyph's edges blend into its
    // background, and a font's full block leaves a blended line between rows.
    std::string face = "DejaVu Sans Mono";
    std::string font;  // when set, -fn font instead of -fa face
    int size = 12;
    std::vector<std::string> resources;  // for xterm's -xrm
    // The sixteen colours of the emulator's palette set to the VGA ones, and whether bold text
    // is drawn in the bright colour (the emulator's setting, where it has one).
    bool vga_palette = false;
    bool bold_is_bright = true;
    // What the relay runs in the emulator instead of vsf alone, vsf's path last (GNU screen).
    std::vector<std::string> wrapper;
};

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
    }
};

class XTerminal {
  public:
    explicit XTerminal(Options options);
    ~XTerminal();
    XTerminal(const XTerminal&) = delete;
    XTerminal& operator=(const XTerminal&) = delete;

    // Empty when the emulator runs vsf, else what went wrong.
    const std::string& error() const { return error_; }
    const std::string& directory() const { return directory_; }

    void type(const std::string& bytes);
    void sleep_ms(int ms) const;
    // The emulator's grid of cells, cut out of a photograph of the screen.
    Image screenshot() const;
    // The grid as a PNG file, for people to look at.
    bool save_png(const std::string& path) const;
    // vsf's exit code once it has ended, nothing before.
    std::optional<int> exit_code() const;
    std::optional<int> wait_exit(int ms) const;

  private:
    std::string read_status() const;
    std::vector<std::string> command() const;
    // Finds the grid, filled by the relay with one colour, in a photograph of the screen.
    bool find_grid();

    Options options_;
    std::string error_;
    std::string directory_;
    std::string display_;
    pid_t xvfb_ = -1;
    pid_t emulator_ = -1;
    int keys_ = -1;
    int grid_x_ = 0, grid_y_ = 0, grid_width_ = 0, grid_height_ = 0;
};

// How a terminal of these traits shows VGA colour vga: in 24-bit colour exactly, in the basic
// sixteen as the palette the test set (vga_palette), else the 256-colour entry the encoder picks.
uint32_t xterm_rgb(int vga, ColourMode mode);

// Compares a photograph of the emulator's grid (cells of width x height pixels, the screen's (1, 1)
// at the top left) with a model screen. A cell of one colour must be exactly that colour at its
// centre and on its first and last pixel rows, where stripes between rows would show; any other
// cell may only hold its foreground, its background and blends of the two (antialiasing), and
// shows something besides its background unless it blinks. Empty when every cell matches, else
// the first cells that differ.
// The window has columns x rows cells; the screen's (1, 1) is at origin plus one. The cell
// under a visible cursor (any but the parked (80, 25)) is left out: the emulator draws the cursor
// there.
std::string compare(const Image& image, const ConsoleState& model, const TerminalTraits& traits,
                    int columns = screen_columns, int rows = screen_rows, Cursor origin = {0, 0},
                    int limit = 6);

}  // namespace vsf::xterm
